// Later starts while the program quits, on a desktop with a window manager. The program's page here (quit_page/)
// answers the window manager's close as the tank's page does, refusing it to save first and then quitting, but
// comes to its quitting save only once the test lets it: the test starts the later start in between, and may make
// that save fail.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "window_x11.h"

namespace {

using window_x11::json;

// Whether the process has a connected Unix socket. A later start has one once it has connected to the running
// program's hand-over socket, and no other before it either ends or is the program that runs.
bool has_connected_unix_socket(pid_t pid) {
  namespace fs = std::filesystem;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::set<std::string> inodes;
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator(proc + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (target.starts_with("socket:[")) inodes.insert(target.substr(8, target.size() - 9));
  }
  // Num RefCount Protocol Flags Type St Inode [Path]; St 03 is a connected socket.
  std::ifstream table(proc + "/net/unix");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, inode;
    fields >> num >> refs >> protocol >> flags >> type >> state >> inode;
    if (state == "03" && inodes.count(inode)) return true;
  }
  return false;
}

class Quitting : public ::testing::Test {
 protected:
  harness::XServer x = window_x11::desktop();
  harness::Sandbox home;
  harness::Program tank{home, x};

  // The tank's window once shown, then closed by the window manager: the page has heard the close request and
  // saved, and waits to quit.
  void close_the_tank() {
    const auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
    ASSERT_TRUE(window) << tank.error_output();
    ASSERT_TRUE(harness::wait_for([&] { return x.is_mapped(*window); })) << tank.error_output();
    ASSERT_TRUE(window_x11::request_close(x.display(), *window));
    ASSERT_TRUE(harness::wait_for([&] {
      const std::optional<json> save = window_x11::read_save(home);
      return save && save->value("closing", 0) == heard + 1;
    })) << "the page heard no close request: " << tank.error_output();
    ++heard;
  }

  // The later start has reached the tank and still waits for it.
  static ::testing::AssertionResult waits_for_the_tank(harness::Program& later) {
    if (harness::wait_for([&] { return has_connected_unix_socket(later.pid()) || !later.running(); }) &&
        later.running()) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the quitting tank took the hand-over: " << later.error_output();
  }

  // The page comes to its quitting save.
  void let_the_page_quit() { window_x11::write_save(home, {{"version", 1}, {"quit", true}}); }

  // The page is let quit: the tank ends, and the later start takes the save folder and shows its own window (the X
  // server may give it the number the tank's had).
  void expect_the_next_tank(harness::Program& later) {
    let_the_page_quit();
    EXPECT_EQ(tank.wait_exit(), 0) << tank.error_output();
    const std::string later_pid = "_NET_WM_PID(CARDINAL) = " + std::to_string(later.pid()) + "\n";
    const auto window = harness::wait_for([&]() -> std::optional<harness::XWindow> {
      const std::optional<harness::XWindow> found = x.find_window("Glimmerdeep");
      return found && x.property(*found, "_NET_WM_PID") == later_pid ? found : std::nullopt;
    });
    ASSERT_TRUE(window) << "no tank runs: " << later.error_output();
    EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(*window); })) << later.error_output();
    EXPECT_TRUE(later.running()) << later.error_output();
  }

  int heard = 0;  // close requests the page has heard
};

TEST_F(Quitting, AStartMadeWhileTheTankQuitsIsTheNextTank) {
  ASSERT_NO_FATAL_FAILURE(close_the_tank());
  harness::Program later(home, x);
  ASSERT_TRUE(waits_for_the_tank(later));
  expect_the_next_tank(later);
}

// A quit that takes longer than any fixed patience (its save slow) still keeps the start made meanwhile for the next
// tank; one whose save fails lets it in at once, and the tank runs on and holds later starts back at its next quit.
TEST_F(Quitting, ASlowQuitKeepsItsLaterStartsAndAFailedOneLetsThemIn) {
  ASSERT_NO_FATAL_FAILURE(close_the_tank());
  // Far longer than a quit takes: a tank that let later starts in after a fixed time, quit or not, would have by then.
  const auto slow_until = std::chrono::steady_clock::now() + std::chrono::seconds(11);
  harness::Program first(home, x);
  ASSERT_TRUE(waits_for_the_tank(first));
  const auto slow = std::chrono::ceil<std::chrono::milliseconds>(slow_until - std::chrono::steady_clock::now());
  EXPECT_FALSE(harness::wait_for([&] { return !first.running(); }, slow))
      << "the quitting tank took the hand-over: " << first.error_output();

  // The quitting save fails: "save.bak" cannot be replaced by a file.
  const std::string folder = home.data_home() + "/com.glimmerdeep.app";
  std::filesystem::create_directory(folder + "/save.bak");
  let_the_page_quit();
  EXPECT_EQ(first.wait_exit(), 0) << first.error_output();
  EXPECT_TRUE(tank.running()) << tank.error_output();
  EXPECT_EQ(x.find_windows("Glimmerdeep").size(), 1u);

  std::filesystem::remove(folder + "/save.bak");
  ASSERT_NO_FATAL_FAILURE(close_the_tank());
  harness::Program second(home, x);
  ASSERT_TRUE(waits_for_the_tank(second));
  expect_the_next_tank(second);
}

}  // namespace
