// The real program on a real X display: start-up, the hidden window, single instance, failures.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using harness::Program;
using harness::Sandbox;
using harness::XServer;
using harness::XWindow;

constexpr const char* kTitle = "Glimmerdeep";
// The same start-up with a page that never asks for a layout: the window stays as start-up left it.
const std::string kBlankPage = GLIMMERDEEP_BLANK_PAGE_PROGRAM;
// The same with a page that takes its orders from save.json and answers there (command_page/).
const std::string kCommandPage = GLIMMERDEEP_COMMAND_PAGE_PROGRAM;

// The default icon's colours as ARGB cardinals, with their pixel counts.
const std::map<unsigned long, int> kIconColours = {
    {0x00000000, 436}, {0xFF183E52, 156}, {0xFF317486, 265}, {0xFFBD9E6B, 48},
    {0xFFE78D52, 32},  {0xFFF3B35E, 86},  {0xFF122B3D, 1},
};

// The program's save folder, which is also where its single-instance guard lives.
std::string save_folder(const Sandbox& home) { return home.data_home() + "/com.glimmerdeep.app"; }

class ProgramTest : public ::testing::Test {
 protected:
  // Colour counts of the first image in the window's _NET_WM_ICON (width, height, then ARGB pixels).
  std::map<unsigned long, int> icon_colours(XWindow window) {
    std::map<unsigned long, int> counts;
    const std::optional<std::string> out =
        harness::run(x.on_display("xprop -notype -id " + std::to_string(window) + " 32c _NET_WM_ICON"));
    if (!out || out->find('=') == std::string::npos) return counts;
    std::istringstream values(out->substr(out->find('=') + 1));
    std::vector<unsigned long> numbers;
    std::string item;
    while (std::getline(values, item, ',')) numbers.push_back(std::stoul(item));
    if (numbers.size() < 2 || numbers.size() < 2 + numbers[0] * numbers[1]) return counts;
    for (size_t i = 0; i < numbers[0] * numbers[1]; ++i) ++counts[numbers[2 + i]];
    return counts;
  }

  // A display of the suite's own: focus and stacking are shared by everything on a display, and
  // other suites' windows would take the focus these tests look for.
  XServer x = XServer::start();
  Sandbox home;

  // Waits for the one window of a first instance to exist; a program that ends first ends the wait.
  XWindow window_of(Program& program) {
    std::optional<XWindow> window;
    harness::wait_for([&] { return (window = x.find_window(kTitle)) || !program.running(); });
    EXPECT_TRUE(program.running()) << "exit code " << program.wait_exit(std::chrono::milliseconds(0)).value_or(-1)
                                   << "; stderr: " << program.error_output();
    if (!window) ADD_FAILURE() << "no single window named " << kTitle << "; stderr: " << program.error_output();
    return window.value_or(0);
  }
};

TEST_F(ProgramTest, FirstStartBuildsOneHiddenUndecoratedWindowWhateverItsArguments) {
  const std::vector<std::vector<std::string>> command_lines = {{}, {"--help", "--version", "extra", "-"}};
  for (const std::vector<std::string>& args : command_lines) {
    SCOPED_TRACE(args.size() ? "with arguments" : "without arguments");
    Program program(home, x, args, kBlankPage);
    const XWindow window = window_of(program);
    ASSERT_NE(window, 0u);
    EXPECT_FALSE(x.is_mapped(window)) << "the window stays hidden until the page lays it out";
    const std::optional<std::string> motif = x.property(window, "_MOTIF_WM_HINTS");
    ASSERT_TRUE(motif) << "no Motif hints: the window would get a frame";
    // flags, functions, decorations: the decorations flag (2) is set and no decoration is asked for.
    EXPECT_NE(motif->find("= 0x2, 0x0, 0x0"), std::string::npos) << *motif;
    EXPECT_EQ(icon_colours(window), kIconColours) << "the window does not carry the default icon";
    program.kill(SIGKILL);
    ASSERT_TRUE(program.wait_exit());
  }
}

TEST_F(ProgramTest, SecondStartHandsOverAndTheFirstWindowIsShownAndFocused) {
  Program first(home, x, {}, kBlankPage);
  const XWindow window = window_of(first);
  ASSERT_NE(window, 0u);
  ASSERT_FALSE(x.is_mapped(window));

  Program second(home, x, {"--some", "argument"});
  EXPECT_EQ(second.wait_exit(), 0) << second.error_output();
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u) << "the later start made a window of its own";

  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << "the running instance did not show its window";
  EXPECT_TRUE(harness::wait_for([&] {
    const std::optional<XWindow> focus = x.focused_window();
    return focus && x.toplevel_of(*focus) == window;
  })) << "the running instance did not focus its window";
  const std::optional<std::string> state = x.property(window, "_NET_WM_STATE");
  ASSERT_TRUE(state);
  EXPECT_NE(state->find("_NET_WM_STATE_ABOVE"), std::string::npos) << *state;
  EXPECT_NE(state->find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << *state;
  EXPECT_NE(state->find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << *state;
  // Not laid out yet: the configured client size, at scale 1 on this display.
  const std::optional<std::vector<int>> geometry = x.geometry(window);
  ASSERT_TRUE(geometry);
  EXPECT_EQ((*geometry)[2], 320);
  EXPECT_EQ((*geometry)[3], 160);
  // Not resizable by the user: the window manager is told one size only.
  const std::optional<std::string> hints = x.property(window, "WM_NORMAL_HINTS");
  ASSERT_TRUE(hints);
  EXPECT_NE(hints->find("minimum size: 320 by 160"), std::string::npos) << *hints;
  EXPECT_NE(hints->find("maximum size: 320 by 160"), std::string::npos) << *hints;
  EXPECT_TRUE(first.running());

  // A start while the window is already shown: again no window, exit 0, still shown; one whose command line is
  // longer than a megabyte all the same, since its arguments change nothing. (Each argument may be 128 KiB.)
  std::vector<std::string> long_command_line;
  for (char letter = 'a'; letter < 'k'; ++letter) long_command_line.emplace_back(128 * 1024 - 1, letter);
  Program third(home, x, long_command_line);
  EXPECT_EQ(third.wait_exit(), 0) << third.error_output();
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u);
  EXPECT_TRUE(x.is_mapped(window));
}

TEST_F(ProgramTest, OneProgramPerUserWhateverTheDisplay) {
  // Another X server of the same user, as a second session or a remote desktop would be.
  const XServer other = XServer::start();
  Program first(home, x, {}, kBlankPage);
  const XWindow window = window_of(first);
  ASSERT_NE(window, 0u);
  // The same display under another name, then the other display: each later start hands over and ends.
  for (const std::string& display : {"unix" + x.display(), other.display()}) {
    SCOPED_TRACE(display);
    Program later(home, display);
    EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
  }
  EXPECT_TRUE(other.find_windows(kTitle).empty()) << "a second program ran on the other display";
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u);
  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << "the running instance did not show its window";
  EXPECT_TRUE(first.running());
}

TEST_F(ProgramTest, OneTankPerSaveFolderWhateverTheRuntimeFolder) {
  // Runtime folders a later start of the same user may be given besides none: another user's, and one of its
  // own that others may enter.
  const std::string others = home.root() + "/runtime-of-another-user", open_to_all = home.root() + "/runtime-open";
  std::filesystem::create_directory(others);
  ASSERT_EQ(chown(others.c_str(), 65534, 65534), 0);
  std::filesystem::create_directory(open_to_all);
  std::filesystem::permissions(open_to_all, std::filesystem::perms(0755), std::filesystem::perm_options::replace);
  Program first(home, x, {}, kBlankPage);
  const XWindow window = window_of(first);
  ASSERT_NE(window, 0u);
  const std::vector<std::vector<std::string>> environments = {
      {"-u", "XDG_RUNTIME_DIR"}, {"XDG_RUNTIME_DIR=" + others}, {"XDG_RUNTIME_DIR=" + open_to_all}};
  for (std::vector<std::string> environment : environments) {
    SCOPED_TRACE(environment.back());
    environment.push_back(harness::program_path());
    Program later(home, x, environment, "/usr/bin/env");
    EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
    EXPECT_EQ(x.find_windows(kTitle).size(), 1u) << "a second tank runs on the same save";
  }
  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << "the running instance did not show its window";
  EXPECT_TRUE(first.running());
}

// The inode of the save, or 0 while there is none: a write puts a new file in its place.
ino_t save_inode(const Sandbox& home) {
  struct stat st {};
  return stat((save_folder(home) + "/save.json").c_str(), &st) == 0 ? st.st_ino : 0;
}

// Started as the user nobody: without root's right to pass every permission, a folder or a socket closed to its
// own user shows.
TEST_F(ProgramTest, AStartUnderUmask0377LeavesFoldersThatLaterStartsCanUse) {
  if (getuid() != 0) GTEST_SKIP() << "starting the program as another user needs root";
  namespace fs = std::filesystem;
  const harness::OtherUser nobody(harness::program_path());
  nobody.take(home);
  ino_t first_save = 0;
  {
    Program tight(home, x, nobody, "0377");
    const XWindow window = window_of(tight);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << tight.error_output();
    first_save = harness::wait_for([&] { return save_inode(home); });
    EXPECT_NE(first_save, 0u) << "the page's first save was not written: " << tight.error_output();
    EXPECT_EQ(fs::status(save_folder(home)).permissions(), fs::perms(0700));
    EXPECT_EQ(fs::status(save_folder(home) + "/com.glimmerdeep.app.sock").permissions(), fs::perms(0600));

    Program later(home, x, nobody, "022");
    EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
    EXPECT_EQ(x.find_windows(kTitle).size(), 1u);
    tight.kill(SIGKILL);
    ASSERT_TRUE(tight.wait_exit());
  }
  ASSERT_TRUE(harness::wait_for([&] { return x.find_windows(kTitle).empty(); }));

  Program next(home, x, nobody, "022");
  const XWindow window = window_of(next);
  ASSERT_NE(window, 0u) << "the next start is the tank";
  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << next.error_output();
  EXPECT_TRUE(harness::wait_for([&] { return save_inode(home) != first_save; }))
      << "the next start did not save: " << next.error_output();
}

// The last line of a program's standard error, without its line feed; Xlib and the engine may have written
// lines of their own before it.
std::string last_line(std::string err) {
  if (!err.empty() && err.back() == '\n') err.pop_back();
  return err.substr(err.rfind('\n') + 1);  // the whole text when it holds one line (npos + 1 is 0)
}

// A connection to the running program's hand-over socket, or -1. Reached through the save folder's descriptor,
// as the program does: the address stays short however deep the sandbox lies.
int connect_to_guard(const Sandbox& home) {
  const int folder = open(save_folder(home).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "/proc/self/fd/%d/com.glimmerdeep.app.sock", folder);
  const bool connected = folder >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (folder >= 0) close(folder);
  if (connected) return fd;
  close(fd);
  return -1;
}

TEST_F(ProgramTest, PeersThatNeverFinishAHandOverHoldNothingUpAndAreDropped) {
  Program first(home, x, {}, kBlankPage);
  const XWindow window = window_of(first);
  ASSERT_NE(window, 0u);
  // One peer says nothing; the other sends a byte every 200 ms for as long as it is let.
  const int silent = connect_to_guard(home);
  const int slow = connect_to_guard(home);
  ASSERT_GE(silent, 0);
  ASSERT_GE(slow, 0);
  std::atomic<bool> stop{false}, slow_dropped{false};
  std::thread trickle([&] {
    while (!stop) {
      if (send(slow, "x", 1, MSG_NOSIGNAL) != 1) {
        slow_dropped = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  // Meanwhile a later start is served: the running program shows its window.
  Program later(home, x);
  EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << "the event loop is held up by the peers";
  EXPECT_TRUE(harness::wait_for([&] {
    char byte;
    return recv(silent, &byte, 1, MSG_DONTWAIT) == 0;
  })) << "the silent peer was never dropped";
  EXPECT_TRUE(harness::wait_for([&] { return slow_dropped.load(); })) << "the trickling peer was never dropped";
  EXPECT_TRUE(first.running());
  stop = true;
  trickle.join();
  close(silent);
  close(slow);
}

TEST_F(ProgramTest, ALaterStartThatIsNotConfirmedFailsWith101AndSaysWhy) {
  Program first(home, x, {}, kBlankPage);
  const XWindow window = window_of(first);
  ASSERT_NE(window, 0u);
  // Stopped, the program still takes connections and bytes into its socket's queue, but confirms nothing.
  first.kill(SIGSTOP);
  Program later(home, x);
  EXPECT_EQ(later.wait_exit(), 101);
  EXPECT_EQ(last_line(later.error_output()),
            "Glimmerdeep could not start: the tank is already running and could not be reached: it is stopped (process " +
                std::to_string(first.pid()) + ") and did not confirm the hand-over within 2 s")
      << later.error_output();
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u) << "the later start made a window of its own";

  // Going on, the program serves the next start again.
  first.kill(SIGCONT);
  Program next(home, x);
  EXPECT_EQ(next.wait_exit(), 0) << next.error_output();
  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << "the running instance did not show its window";
}

// How many connections to its hand-over socket the program has taken in (accepted) and holds: sockets of its own
// bound to the socket's name, besides the listening one. A connection still waiting in the listening socket's
// queue is no socket of the program's yet.
int hand_overs_held(pid_t program) {
  std::set<std::string> own;
  std::error_code ended;  // the program is gone: it holds none
  for (const std::filesystem::directory_entry& fd :
       std::filesystem::directory_iterator("/proc/" + std::to_string(program) + "/fd", ended)) {
    std::error_code ignored;
    const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
    if (target.starts_with("socket:[")) own.insert(target.substr(8, target.size() - 9));
  }
  // Num RefCount Protocol Flags Type St Inode Path; St 03: connected.
  std::ifstream table("/proc/net/unix");
  std::string line;
  int held = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string num, refs, protocol, flags, type, state, inode, path;
    fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path;
    if (state == "03" && own.contains(inode) && path.ends_with("/com.glimmerdeep.app.sock")) ++held;
  }
  return held;
}

// Two processors loaded many times over, 8 busy threads on each: what starts pinned to them (the program, with
// every process it starts) gets about a ninth of a processor per thread, as on a machine with a load of 16 on two
// cores, however idle the rest of the machine is.
class LoadedProcessors {
 public:
  LoadedProcessors() {
    sched_getaffinity(0, sizeof all_, &all_);
    CPU_ZERO(&loaded_);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu) {
      if (CPU_ISSET(cpu, &all_)) {
        CPU_SET(cpu, &loaded_);
        ++taken;
      }
    }
    for (int i = 0; i < 8 * CPU_COUNT(&loaded_); ++i) {
      busy_.emplace_back([this] {
        sched_setaffinity(0, sizeof loaded_, &loaded_);
        while (!stop_.load(std::memory_order_relaxed)) {
        }
      });
    }
  }
  LoadedProcessors(const LoadedProcessors&) = delete;
  LoadedProcessors& operator=(const LoadedProcessors&) = delete;
  ~LoadedProcessors() {
    stop_ = true;
    for (std::thread& t : busy_) t.join();
  }

  // Runs fn on this thread pinned to the loaded processors: what it starts stays there.
  template <class Fn>
  void pinned(Fn fn) {
    sched_setaffinity(0, sizeof loaded_, &loaded_);
    fn();
    sched_setaffinity(0, sizeof all_, &all_);
  }

 private:
  cpu_set_t all_{}, loaded_{};
  std::atomic<bool> stop_{false};
  std::vector<std::thread> busy_;
};

TEST_F(ProgramTest, OnALoadedMachineEveryLaterStartHandsOverToTheOneTank) {
  LoadedProcessors load;
  std::vector<std::unique_ptr<Program>> starts;
  const auto start_six = [&] {
    load.pinned([&] {
      for (int i = 0; i < 6; ++i) starts.push_back(std::make_unique<Program>(home, x));
    });
  };
  // Six at once: whichever takes the save folder is the tank, still starting while the others hand over to it.
  start_six();
  ASSERT_TRUE(harness::wait_for([&] { return x.find_window(kTitle); })) << starts.front()->error_output();
  // Six more at once, while it runs.
  start_six();
  const auto running = [&] {
    return std::count_if(starts.begin(), starts.end(), [](const std::unique_ptr<Program>& p) { return p->running(); });
  };
  EXPECT_TRUE(harness::wait_for([&] { return running() <= 1; })) << running() << " of the starts still run";
  EXPECT_EQ(running(), 1) << "no tank runs";
  for (const std::unique_ptr<Program>& start : starts) {
    if (!start->running()) {
      EXPECT_EQ(start->wait_exit(), 0) << start->error_output();
    }
  }
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u);
}

TEST_F(ProgramTest, PeersThatSayNothingLockNoLaterStartOut) {
  Program first(home, x, {}, kBlankPage);
  const XWindow window = window_of(first);
  ASSERT_NE(window, 0u);
  // Eight peers that connect and say nothing, each connected again soon after the program drops it: every place
  // the program keeps for hand-overs in progress stays taken by a silent peer.
  std::atomic<bool> stop{false};
  std::thread squatters([&] {
    std::vector<pollfd> peers(8);
    for (pollfd& p : peers) p = {connect_to_guard(home), POLLIN, 0};
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      poll(peers.data(), peers.size(), 0);
      for (pollfd& p : peers) {
        char byte;
        if (p.revents != 0 && recv(p.fd, &byte, 1, MSG_DONTWAIT) == 0) {
          close(p.fd);
          p.fd = connect_to_guard(home);
        }
        p.revents = 0;
      }
    }
    for (const pollfd& p : peers) close(p.fd);
  });

  // Every place taken before the later start comes.
  const bool all_held = harness::wait_for([&] { return hand_overs_held(first.pid()) == 8; });
  EXPECT_TRUE(all_held) << "the program holds " << hand_overs_held(first.pid()) << " of the eight silent peers";
  if (all_held) {
    Program later(home, x);
    EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
    EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << "the later start's hand-over was lost";
  }
  stop = true;
  squatters.join();
  EXPECT_TRUE(first.running());
}

TEST_F(ProgramTest, AfterTheFirstInstanceIsKilledTheNextStartIsFirst) {
  {
    Program killed(home, x, {}, kBlankPage);
    ASSERT_NE(window_of(killed), 0u);
    killed.kill(SIGKILL);
    ASSERT_EQ(killed.wait_exit(), 128 + SIGKILL);
  }
  ASSERT_TRUE(harness::wait_for([&] { return x.find_windows(kTitle).empty(); }));
  Program next(home, x, {}, kBlankPage);
  const XWindow window = window_of(next);
  ASSERT_NE(window, 0u) << "the next start handed over to a dead instance";
  EXPECT_FALSE(x.is_mapped(window));
}

// The inode of the folder at path, or 0 while there is none.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits until the folder is another than the one of inode `before` (any folder, for 0) and the running tank
// listens in it.
bool made_again(const std::string& folder, ino_t before) {
  return harness::wait_for([&] {
    const ino_t now = inode_of(folder);
    return now != 0 && now != before && std::filesystem::is_socket(folder + "/com.glimmerdeep.app.sock");
  });
}
bool made_again(const Sandbox& home, ino_t before) { return made_again(save_folder(home), before); }

// Orders the command page's save number `step` through save.json in the folder, once the tank holds a folder there,
// and waits until the page has saved it there.
bool saves_in(const std::string& folder, int step) {
  if (!made_again(folder, 0)) return false;
  std::ofstream(folder + "/order") << R"({"version":1,"step":)" << step << R"(,"commands":[]})";
  std::error_code error;
  std::filesystem::rename(folder + "/order", folder + "/save.json", error);
  return !error && harness::wait_for([&] {
    std::ifstream in(folder + "/save.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.find(R"("done":)" + std::to_string(step)) != std::string::npos;
  });
}

// A start with its environment changed first by env's words ("NAME=value", "-u NAME").
std::unique_ptr<Program> start_with(const Sandbox& home, const XServer& x, std::vector<std::string> environment,
                                    const std::string& program = harness::program_path()) {
  environment.push_back(program);
  return std::make_unique<Program>(home, x, environment, "/usr/bin/env");
}

// A player who resets the game by hand, with the tank running.
TEST_F(ProgramTest, ASaveFolderEmptiedDeletedOrMovedAwayIsHeldAgainByTheRunningTank) {
  namespace fs = std::filesystem;
  Program first(home, x, {}, kBlankPage);
  const XWindow window = window_of(first);
  ASSERT_NE(window, 0u);
  const std::string folder = save_folder(home), moved = home.data_home() + "/moved-away";
  struct Change {
    const char* what;
    bool replaces_the_folder;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"emptied", false,
       [&] {
         std::vector<fs::path> entries;
         for (const fs::directory_entry& entry : fs::directory_iterator(folder)) entries.push_back(entry.path());
         for (const fs::path& entry : entries) fs::remove_all(entry);
       }},
      {"deleted", true, [&] { fs::remove_all(folder); }},
      {"moved away", true, [&] { fs::rename(folder, moved); }},
  };
  for (const auto& [what, replaces_the_folder, change] : changes) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(made_again(home, 0)) << first.error_output();
    const ino_t before = inode_of(folder);
    change();
    // A page that never saves: only the tank's own watch can see it. An emptied folder stays the one held.
    ASSERT_TRUE(made_again(home, replaces_the_folder ? before : 0)) << first.error_output();
    Program later(home, x);
    EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
    EXPECT_EQ(x.find_windows(kTitle).size(), 1u) << "a second tank runs";
  }
  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << "the running tank was not reached";
  // The folder moved away is let go: nothing holds its lock, and it keeps no socket.
  const int lock = open(moved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0) << "the tank still holds the folder moved away";
  close(lock);
  EXPECT_FALSE(fs::exists(moved + "/com.glimmerdeep.app.sock"));
  EXPECT_TRUE(first.running());
}

TEST_F(ProgramTest, TheNextSaveAfterTheFolderIsDeletedLandsInTheFolderMadeAgain) {
  Program first(home, x, {}, kCommandPage);
  ASSERT_NE(window_of(first), 0u);
  const std::string folder = save_folder(home);
  ASSERT_TRUE(made_again(home, 0)) << first.error_output();
  const ino_t before = inode_of(folder);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(made_again(home, before)) << first.error_output();

  EXPECT_TRUE(saves_in(folder, 1)) << "the page's save did not land in the folder made again: " << first.error_output();
  Program later(home, x);
  EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u) << "a second tank runs";
}

// The save folder's path names another folder, or none, faster than the tank looks: a folder two levels above
// renamed, the folder deleted over and over while later starts come, the tank stopped while the folder goes and a
// later start comes. Every later start hands over to the one tank, which saves in the folder at the path.
TEST_F(ProgramTest, OneTankForTheSavePathHoweverFastThePathChanges) {
  namespace fs = std::filesystem;
  const std::string above = home.data_home() + "/deep", folder = above + "/share/com.glimmerdeep.app";
  fs::create_directories(above + "/share");
  const std::vector<std::string> environment = {"XDG_DATA_HOME=" + above + "/share"};
  const std::unique_ptr<Program> tank = start_with(home, x, environment, kCommandPage);
  ASSERT_NE(window_of(*tank), 0u);
  int step = 0;
  ASSERT_TRUE(saves_in(folder, ++step)) << tank->error_output();
  // A later start that ends, or a second tank, whichever comes first.
  const auto hand_over = [&](Program& later) {
    harness::wait_for([&] { return !later.running() || x.find_windows(kTitle).size() > 1; });
    EXPECT_EQ(x.find_windows(kTitle).size(), 1u) << "a second tank runs";
    EXPECT_EQ(later.wait_exit(std::chrono::milliseconds(0)), 0) << later.error_output();
  };
  const auto start_later = [&] { return start_with(home, x, environment); };
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"a folder two levels above renamed",
       [&] {
         fs::rename(above, above + "-" + std::to_string(step));
         hand_over(*start_later());
       }},
      {"deleted over and over while later starts come",
       [&] {
         std::atomic<bool> stop{false};
         std::thread deleting([&] {
           while (!stop) {
             std::error_code ignored;
             fs::remove_all(folder, ignored);
           }
         });
         for (int i = 0; i < 20 && !HasFailure(); ++i) hand_over(*start_later());
         stop = true;
         deleting.join();
       }},
      {"deleted while the tank is stopped",
       [&] {
         tank->kill(SIGSTOP);
         fs::remove_all(folder);
         const std::unique_ptr<Program> later = start_later();
         // For a second, the stop's length, unless a second tank makes the folder again first.
         harness::wait_for([&] { return fs::exists(folder); }, std::chrono::milliseconds(1000));
         tank->kill(SIGCONT);
         hand_over(*later);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    EXPECT_TRUE(saves_in(folder, ++step)) << "the tank's save did not land at the path: " << tank->error_output();
    EXPECT_TRUE(tank->running());
  }
  EXPECT_EQ(tank->error_output().find("cannot be held again"), std::string::npos) << tank->error_output();
}

// A folder made at the socket's name keeps later starts that find the tank by its folder from it while it is there,
// and no longer.
TEST_F(ProgramTest, AFolderAtTheSocketsNameShutsTheTankOffOnlyWhileItIsThere) {
  namespace fs = std::filesystem;
  Program first(home, x, {}, kBlankPage);
  ASSERT_NE(window_of(first), 0u);
  const std::string socket = save_folder(home) + "/com.glimmerdeep.app.sock";
  ASSERT_TRUE(made_again(home, 0)) << first.error_output();
  fs::remove(socket);
  fs::create_directory(socket);
  ASSERT_TRUE(harness::wait_for([&] { return first.error_output().find("Is a directory") != std::string::npos; }))
      << "the tank did not find its socket's name taken: " << first.error_output();
  fs::remove(socket);
  const int connection = harness::wait_for([&] { return connect_to_guard(home) + 1; }) - 1;
  EXPECT_GE(connection, 0) << "the tank did not bind its socket again: " << first.error_output();
  close(connection);
  // Through another spelling of the folder's path, a later start finds the tank by the folder's lock and its socket.
  fs::create_directory_symlink(home.data_home(), home.root() + "/data-link");
  const std::unique_ptr<Program> later = start_with(home, x, {"XDG_DATA_HOME=" + home.root() + "/data-link"});
  EXPECT_EQ(later->wait_exit(), 0) << later->error_output();
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u) << "a second tank runs";
}

// The user deletes the data folder, or ~/.local, with the tank running: the deletion succeeds, as the tank makes its
// folder again only once the deletion has settled, and it then holds the folder again.
TEST_F(ProgramTest, AFolderAboveTheSaveFolderIsDeletedWholeWhileTheTankRuns) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
    std::string folder, deleted;
  };
  const Case cases[] = {
      {"XDG_DATA_HOME", {}, save_folder(home), home.data_home()},
      {"~/.local", {"-u", "XDG_DATA_HOME"}, home.home_dir() + "/.local/share/com.glimmerdeep.app",
       home.home_dir() + "/.local"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<Program> tank = start_with(home, x, c.environment, kBlankPage);
    ASSERT_NE(window_of(*tank), 0u);
    for (int round = 1; round <= 5; ++round) {
      ASSERT_TRUE(made_again(c.folder, 0)) << "round " << round << ": " << tank->error_output();
      EXPECT_TRUE(harness::run("rm -rf " + harness::shell_quoted(c.deleted)))
          << "round " << round << " did not delete it";
    }
    ASSERT_TRUE(made_again(c.folder, 0)) << tank->error_output();
    tank->kill(SIGKILL);
    ASSERT_TRUE(tank->wait_exit());
    ASSERT_TRUE(harness::wait_for([&] { return x.find_windows(kTitle).empty(); }));
  }
}

// A process of the user nobody that runs `body` (with only calls that are safe after a fork) and then waits until
// the object ends.
class AsNobody {
 public:
  explicit AsNobody(std::function<bool()> body) {
    int ready[2], end[2];
    if (pipe(ready) != 0 || pipe(end) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(end[1]);
      const bool done = setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0 && body();
      if (write(ready[1], done ? "y" : "n", 1) != 1) _exit(1);
      char byte;
      (void)!read(end[0], &byte, 1);
      _exit(0);
    }
    close(ready[1]);
    close(end[0]);
    end_ = end[1];
    char byte = 'n';
    done_ = read(ready[0], &byte, 1) == 1 && byte == 'y';
    close(ready[0]);
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  ~AsNobody() {
    if (end_ >= 0) close(end_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }
  // Whether the body ran as nobody and succeeded.
  bool done() const { return done_; }

 private:
  pid_t pid_ = -1;
  int end_ = -1;
  bool done_ = false;
};

// A descriptor of the save folder that another user opened while the folder was open to others (as an earlier
// version left it) names, once the tank has started, a folder no longer at the path: its lock keeps no tank out.
TEST_F(ProgramTest, ADescriptorAnotherUserOpenedOfTheSaveFolderNamesAFolderNoLongerAtThePath) {
  if (getuid() != 0) GTEST_SKIP() << "a process of another user needs root to start";
  namespace fs = std::filesystem;
  fs::permissions(home.root(), fs::perms(0755), fs::perm_options::replace);
  const std::string folder = save_folder(home);
  fs::create_directory(folder);
  fs::permissions(folder, fs::perms(0755), fs::perm_options::replace);
  std::ofstream(folder + "/save.json") << R"({"version":1,"kept":true})";
  const ino_t before = inode_of(folder);
  const char* path = folder.c_str();
  const AsNobody holder([path] {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
  });
  ASSERT_TRUE(holder.done()) << "nobody could not open and lock the folder";

  Program first(home, x, {}, kBlankPage);
  ASSERT_NE(window_of(first), 0u);
  EXPECT_NE(inode_of(folder), before) << "the tank took the folder another user has open";
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms(0700));
  std::ifstream in(folder + "/save.json");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            R"({"version":1,"kept":true})")
      << "the save did not move into the tank's folder";
  Program later(home, x);
  EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u) << "a second tank runs";
}

// Another user creating and deleting files as fast as it can in the folder that holds the save folder, a folder
// shared with others: it costs the tank next to nothing.
TEST_F(ProgramTest, AnotherUsersFilesBesideTheSaveFolderCostTheTankNextToNothing) {
  if (getuid() != 0) GTEST_SKIP() << "a process of another user needs root to start";
  namespace fs = std::filesystem;
  fs::permissions(home.root(), fs::perms(0755), fs::perm_options::replace);
  const std::string shared = home.root() + "/shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms(01777), fs::perm_options::replace);
  const std::unique_ptr<Program> tank = start_with(home, x, {"XDG_DATA_HOME=" + shared}, kBlankPage);
  ASSERT_NE(window_of(*tank), 0u);
  ASSERT_TRUE(made_again(shared + "/com.glimmerdeep.app", 0)) << tank->error_output();
  // The processor time the tank has had, in clock ticks (utime and stime of /proc/<pid>/stat).
  const auto processor_time = [&] {
    std::ifstream in("/proc/" + std::to_string(tank->pid()) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14) utime = std::stoll(field);
      if (i == 15) stime = std::stoll(field);
    }
    return utime + stime;
  };
  constexpr int kPairs = 200000;
  const std::string file = shared + "/churn";
  const char* churn = file.c_str();
  const long long before = processor_time();
  const auto began = std::chrono::steady_clock::now();
  const AsNobody churning([churn] {
    for (int i = 0; i < kPairs; ++i) {
      const int fd = open(churn, O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd < 0 || close(fd) != 0 || unlink(churn) != 0) return false;
    }
    return true;
  });
  ASSERT_TRUE(churning.done()) << "nobody could not make and delete files in " << shared;
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  const double cost = static_cast<double>(processor_time() - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
  // An idle tank has a few hundredths of a processor; one that looked at each of the churn's files, all it got.
  EXPECT_LT(cost, 0.1 * took) << kPairs << " files made and deleted in " << took << " s cost the tank " << cost << " s";
  EXPECT_TRUE(tank->running());
}

TEST_F(ProgramTest, ASaveFolderOthersMayEnterIsClosedToThemAndUsed) {
  namespace fs = std::filesystem;
  // Made by an earlier version under the usual umask, or restored from a backup; the last one read-only.
  struct Mode {
    const char* what;
    fs::perms before, after;
  };
  const Mode modes[] = {{"0755", fs::perms(0755), fs::perms(0700)},
                        {"0770", fs::perms(0770), fs::perms(0700)},
                        {"0555", fs::perms(0555), fs::perms(0500)}};
  for (const auto& [what, before, after] : modes) {
    SCOPED_TRACE(what);
    fs::create_directories(save_folder(home));
    fs::permissions(save_folder(home), before, fs::perm_options::replace);
    Program first(home, x, {}, kBlankPage);
    ASSERT_NE(window_of(first), 0u);
    EXPECT_EQ(fs::status(save_folder(home)).permissions(), after);
    Program later(home, x);
    EXPECT_EQ(later.wait_exit(), 0) << later.error_output();
    first.kill(SIGKILL);
    ASSERT_TRUE(first.wait_exit());
    ASSERT_TRUE(harness::wait_for([&] { return x.find_windows(kTitle).empty(); }));
    fs::remove_all(save_folder(home));
  }
}

TEST_F(ProgramTest, ASaveFolderOfAnotherUserEndsTheStartWith101AndSaysWhoseItIs) {
  if (getuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  namespace fs = std::filesystem;
  const std::string folder = save_folder(home), elsewhere = home.root() + "/of-nobody", mine = home.root() + "/mine";
  fs::create_directory(elsewhere);
  ASSERT_EQ(chown(elsewhere.c_str(), 65534, 65534), 0);
  fs::create_directory(mine);
  const std::string whose = "belongs to nobody (uid 65534), not to root (uid 0)";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string said;
  };
  // Also where another user could put a folder or a link of its own on the path: a data folder that every user may
  // write, and a link of another user's in one that every user may write with the sticky bit, as /tmp.
  const Case cases[] = {
      {"its own", [&] { fs::create_directory(folder); ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0); }, whose},
      {"a link to one", [&] { fs::create_directory_symlink(elsewhere, folder); },
       "leads to " + fs::canonical(elsewhere).string() + ", which " + whose},
      {"in a folder every user may write", [&] { fs::permissions(home.data_home(), fs::perms(0777)); },
       "lies in " + home.data_home() + ", which belongs to root (uid 0) but every user may write to (mode 0777)"},
      {"a link of another user's in a shared folder",
       [&] {
         fs::permissions(home.data_home(), fs::perms(01777));
         fs::create_directory_symlink(mine, folder);
         ASSERT_EQ(lchown(folder.c_str(), 65534, 65534), 0);
       },
       "is a link that " + whose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder);
    fs::permissions(home.data_home(), fs::perms(0755));
    c.arrange();
    Program start(home, x, {}, kBlankPage);
    ASSERT_TRUE(harness::wait_for([&] { return !start.running() || x.find_window(kTitle).has_value(); }));
    EXPECT_EQ(start.wait_exit(std::chrono::milliseconds(0)), 101) << "it runs as a tank";
    EXPECT_EQ(last_line(start.error_output()), "Glimmerdeep could not start: the data folder " + folder + " " + c.said)
        << start.error_output();
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "the start left something in another user's folder";
    EXPECT_TRUE(fs::is_empty(mine)) << "the start followed another user's link";
    EXPECT_EQ(fs::status(mine).permissions(), fs::perms(0755)) << "the start followed another user's link";
  }
}

TEST_F(ProgramTest, TheRealPageLaysTheWindowOutAndShowsIt) {
  Program program(home, x);
  const XWindow window = window_of(program);
  ASSERT_NE(window, 0u);
  EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(window); })) << program.error_output();
  EXPECT_EQ(x.find_windows(kTitle).size(), 1u);
}

TEST_F(ProgramTest, TheEngineKeepsItsDataAndCacheBesideTheSaveFolderNeverInIt) {
  namespace fs = std::filesystem;
  Program program(home, x);
  const std::string save_folder = home.data_home() + "/com.glimmerdeep.app";
  ASSERT_TRUE(harness::wait_for([&] { return fs::exists(save_folder + "/save.json"); })) << program.error_output();
  for (const std::string& folder :
       {home.data_home() + "/com.glimmerdeep.app.webkit", home.cache_home() + "/com.glimmerdeep.app.webkit"})
    EXPECT_TRUE(harness::wait_for([&] { return fs::is_directory(folder); })) << "no folder " << folder;
  // The save's files and the hand-over socket of the tank that holds the folder.
  for (const fs::directory_entry& e : fs::directory_iterator(save_folder)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name.starts_with("save.") || name == "com.glimmerdeep.app.sock") << "not a file of the save: " << e.path();
  }
  EXPECT_TRUE(fs::is_empty(home.home_dir())) << "something was written to HOME itself";
}

TEST_F(ProgramTest, WithoutAUsableDisplayStartFailsWith101AndTouchesNoFile) {
  // DISPLAY unset; a display no server answers on; a server that refuses a client without its cookie.
  const XServer refusing = XServer::start({.require_authority = true});
  const std::vector<std::optional<std::string>> displays = {std::nullopt, std::string(":97"), refusing.display()};
  for (const std::optional<std::string>& display : displays) {
    SCOPED_TRACE(display.value_or("DISPLAY unset"));
    Program program(home, display, {"--ignored"});
    EXPECT_EQ(program.wait_exit(), 101);
    // The last line is the program's; Xlib may have said something of its own before it.
    const std::string err = program.error_output();
    ASSERT_FALSE(err.empty());
    ASSERT_EQ(err.back(), '\n') << err;
    const std::string last = err.substr(err.rfind('\n', err.size() - 2) + 1);
    EXPECT_EQ(last.rfind("Glimmerdeep could not start: ", 0), 0u) << err;
    EXPECT_GT(last.size(), std::string("Glimmerdeep could not start: \n").size()) << "no reason given";
    EXPECT_EQ(err.find("Glimmerdeep"), err.size() - last.size()) << "said more than once: " << err;
    EXPECT_EQ(home.files(), std::vector<std::string>{});
  }
}

}  // namespace
