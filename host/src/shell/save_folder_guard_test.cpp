// The folder guard: what is left behind, the folder it guards, a folder that cannot hold the socket, a folder
// moved away or emptied while the instance runs, and a folder path longer than a socket's address.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/guard_test_support.h"
#include "shell/handover_client.h"

namespace shell {
namespace {

int unix_socket_at(const std::string& path, bool listening) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || (listening && listen(fd, 1) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleInstance, WhatIsLeftBehindNeverStopsTheNextStart) {
  const TempFolder folder;
  const std::string path = folder.path + "/app.sock";
  // A socket file whose owner is gone, and a name bound by a process that does not listen.
  const int stale = unix_socket_at(path, false);
  ASSERT_GE(stale, 0);
  close(stale);
  EXPECT_TRUE(is_first(InstanceGuard::acquire(folder.path, "app", Handover{}))) << "stale socket file";
  unlink(path.c_str());
  const int squatter = unix_socket_at(path, false);
  ASSERT_GE(squatter, 0);
  EXPECT_TRUE(is_first(InstanceGuard::acquire(folder.path, "app", Handover{}))) << "name bound, not listening";
  close(squatter);

  // A killed holder: its lock goes with it.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    auto held = InstanceGuard::acquire(folder.path, "app", Handover{});
    const char c = is_first(held) ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(is_first(InstanceGuard::acquire(folder.path, "app", Handover{}))) << "killed holder";

  // A holder of the folder's lock that never answers is reported, not handed over to.
  const int lock = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  unlink(path.c_str());
  auto blocked = InstanceGuard::acquire(folder.path, "app", Handover{});
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error(),
            std::string(kAlreadyRunning) + "it holds " + folder.path + " but does not answer on " + path);
  close(lock);
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder.path)) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{}) << "the guard keeps no file but its socket";
}

TEST(SingleInstance, TheGuardFolderIsTheDataFolderWhateverTheRuntimeFolder) {
  const std::string id = "test.glimmerdeep.shell";
  const TempFolder home, other_runtime;
  std::filesystem::permissions(other_runtime.path, std::filesystem::perms(0755), std::filesystem::perm_options::replace);
  const std::string data = home.path + "/deep/share", expected = data + "/" + id;
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  const std::vector<std::optional<std::string>> runtimes = {std::nullopt, other_runtime.path, std::string("run")};
  for (const std::optional<std::string>& runtime : runtimes) {
    SCOPED_TRACE(runtime.value_or("XDG_RUNTIME_DIR unset"));
    runtime ? setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");
    auto folder = guard_folder(id);
    ASSERT_TRUE(folder.ok()) << folder.error();
    EXPECT_EQ(*folder, expected);
  }
  unsetenv("XDG_RUNTIME_DIR");
  // The first instance makes the folders, under a umask that would leave them closed to their own user.
  const mode_t umask_before = umask(0377);
  EXPECT_TRUE(is_first(InstanceGuard::acquire(expected, id, Handover{})));
  umask(umask_before);
  for (const std::string& made : {home.path + "/deep", data, expected}) {
    EXPECT_EQ(std::filesystem::status(made).permissions(), std::filesystem::perms(0700)) << made;
  }

  std::filesystem::remove_all(home.path + "/deep");
  std::filesystem::create_directory_symlink(home.path + "/nowhere", home.path + "/deep");
  const auto unmade = InstanceGuard::acquire(expected, id, Handover{});
  ASSERT_FALSE(unmade.ok());
  EXPECT_EQ(unmade.error(), "cannot make the folder " + expected + ": " + home.path + "/deep: a link to nothing");
  unsetenv("XDG_DATA_HOME");
}

TEST(SingleInstance, AFolderThatCannotHoldTheSocketStillKeepsOneInstance) {
  const TempFolder folder;
  // The folder read-only, as on read-only media, in a mount namespace of this process's own.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(folder.path.c_str(), folder.path.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, folder.path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    GTEST_SKIP() << "a read-only folder needs the right to mount (root): " << std::strerror(errno);
  }
  struct Unmount {
    const std::string& at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{folder.path};

  auto first = InstanceGuard::acquire(folder.path, "app", Handover{});
  ASSERT_TRUE(is_first(first)) << (first.ok() ? "handed over" : first.error());
  InstanceGuard& guard = std::get<InstanceGuard>(*first);
  EXPECT_EQ(guard.fd(), -1) << "no socket where none can be made";
  // Reached by its claim on the path all the same.
  std::optional<Handover> received;
  std::thread server([&] { received = serve_one(guard); });
  auto second = InstanceGuard::acquire(folder.path, "app", Handover{{"later"}, "/"});
  server.join();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*second)) << "a later start went on as a second instance";
  EXPECT_TRUE(received.has_value());
}

TEST(SingleInstance, AFolderMovedAwayIsMadeAgainAndHeldUnlessAnotherProgramHoldsTheNewOne) {
  const TempFolder base;
  const std::string folder = base.path + "/data", moved = base.path + "/moved";
  std::filesystem::create_directory(folder);
  auto first = InstanceGuard::acquire(folder, "app", Handover{});
  ASSERT_TRUE(is_first(first));
  InstanceGuard& guard = std::get<InstanceGuard>(*first);
  platform::Result<bool> still = guard.hold_again();
  ASSERT_TRUE(still.ok()) << still.error();
  EXPECT_FALSE(*still) << "nothing changed";

  std::filesystem::rename(folder, moved);
  // Another program made the folder again, closed to others, and holds it.
  std::filesystem::create_directory(folder);
  std::filesystem::permissions(folder, std::filesystem::perms(0700), std::filesystem::perm_options::replace);
  const int other = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
  const platform::Result<bool> refused = guard.hold_again();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(),
            "deleted or moved while this tank ran, and another program holds the folder made in its place");
  EXPECT_TRUE(std::filesystem::is_socket(moved + "/app.sock")) << "what it held, it still holds";
  close(other);

  platform::Result<bool> again = guard.hold_again();
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(*again);
  EXPECT_FALSE(std::filesystem::exists(moved + "/app.sock"));
  const int old = open(moved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_EQ(flock(old, LOCK_EX | LOCK_NB), 0) << "the folder moved away is let go";
  close(old);
  std::optional<Handover> received;
  std::thread server([&] { received = serve_one(guard); });
  auto later = InstanceGuard::acquire(folder, "app", Handover{{"later"}, "/"});
  server.join();
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*later)) << "a later start is handed to the folder made again";
  EXPECT_TRUE(received.has_value());
}

// The first instance in a folder made for it at `below` in a folder of the test's own, and its looks as the serving
// timer makes them.
struct FirstInstance {
  TempFolder base;
  std::string folder;
  std::optional<InstanceGuard> guard;
  explicit FirstInstance(const std::string& below) : folder(base.path + "/" + below) {
    std::filesystem::create_directories(folder);
    auto first = InstanceGuard::acquire(folder, "app", Handover{});
    if (is_first(first)) guard.emplace(std::move(std::get<InstanceGuard>(*first)));
  }
  // Whether the look changed what the instance listens on.
  bool looked() {
    platform::Result<bool> changed = guard->look();
    EXPECT_TRUE(changed.ok()) << changed.error();
    return changed.ok() && *changed;
  }
};

// The folder emptied by hand, or its socket's name taken by another file or by a folder: the folder held stays, and
// its socket is bound again once its name is free, though not at the first look that finds it gone, which may come
// while the folder is being deleted whole.
TEST(SingleInstance, ASocketTakenFromTheFolderHeldIsBoundAgainOnceItsNameIsFree) {
  namespace fs = std::filesystem;
  FirstInstance first("data");
  ASSERT_TRUE(first.guard);
  InstanceGuard& guard = *first.guard;
  const std::string& folder = first.folder;
  const std::string socket = folder + "/app.sock";
  const auto looked = [&] { return first.looked(); };
  EXPECT_FALSE(looked()) << "the socket is in place";
  EXPECT_FALSE(looked()) << "the socket is in place";
  struct Change {
    const char* what;
    std::function<void()> take, free;
  };
  const Change changes[] = {
      {"deleted", [&] { fs::remove(socket); }, nullptr},
      {"replaced by a file",
       [&] {
         std::ofstream(folder + "/file") << "not a socket";
         fs::rename(folder + "/file", socket);
       },
       nullptr},
      {"replaced by a folder",
       [&] {
         fs::remove(socket);
         fs::create_directory(socket);
       },
       [&] { fs::remove(socket); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.take();
    EXPECT_FALSE(looked()) << "bound again at the first look";
    EXPECT_FALSE(fs::is_socket(socket));
    if (change.free) {
      // Tried again at every second look, in vain while the folder is there.
      for (int i = 0; i < 3; ++i) looked();
      EXPECT_TRUE(fs::is_directory(socket)) << "a folder at the socket's name was removed";
      EXPECT_EQ(guard.fd(), -1);
      change.free();
      EXPECT_FALSE(looked()) << "bound again at the first look after the name is free";
    }
    EXPECT_TRUE(looked()) << "not bound again at the second look";
    EXPECT_TRUE(fs::is_socket(socket));
    EXPECT_TRUE(hands_over_by_folder(guard, socket)) << "no later start is taken on the socket bound again";
    EXPECT_FALSE(looked()) << "the socket bound again is in place";
  }
}

// The path names no folder, or another one, while the instance runs: the folder deleted, or a folder above it moved
// away. A later start hands over to the instance that claims the path, whatever the path names, and makes no folder;
// the instance holds the folder again at the second look in a row that finds the same there, so that a deletion
// going on is not filled again before it ends.
TEST(SingleInstance, ThePathIsHeldAgainOnceItHasSettledAndItsClaimIsFoundMeanwhile) {
  namespace fs = std::filesystem;
  FirstInstance first("above/data");
  ASSERT_TRUE(first.guard);
  InstanceGuard& guard = *first.guard;
  const std::string& folder = first.folder;
  const std::string above = first.base.path + "/above";
  const auto looked = [&] { return first.looked(); };
  struct Change {
    const char* what;
    std::function<void()> make;
    std::string still_there;  // a folder that a deletion going on would change
  };
  const Change changes[] = {
      {"deleted", [&] { fs::remove_all(folder); }, above},
      {"a folder above moved away", [&] { fs::rename(above, first.base.path + "/moved"); }, first.base.path},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.make();
    std::optional<Handover> received;
    std::thread server([&] { received = serve_one(guard); });
    auto later = InstanceGuard::acquire(folder, "app", Handover{{"later"}, "/"});
    server.join();
    ASSERT_TRUE(later.ok()) << later.error();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(*later)) << "a later start went on as a second instance";
    EXPECT_TRUE(received.has_value());
    EXPECT_FALSE(fs::exists(folder)) << "the later start made the folder";

    EXPECT_FALSE(looked()) << "held again at the first look";
    std::ofstream(change.still_there + "/being-deleted") << "";
    EXPECT_FALSE(looked()) << "held again while the deletion above goes on";
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(looked()) << "not held again once settled";
    EXPECT_TRUE(fs::is_socket(folder + "/app.sock"));
    EXPECT_FALSE(looked()) << "the folder held again is the one held";
  }
}

TEST(SingleInstance, AFolderPathLongerThanASocketAddressStillHandsOver) {
  const TempFolder base;
  std::string folder = base.path;
  while (folder.size() <= sizeof(sockaddr_un::sun_path)) folder += "/a-rather-long-folder-name";
  std::filesystem::create_directories(folder);
  const Handover later{{"glimmerdeep", "--later"}, "/"};
  auto first = InstanceGuard::acquire(folder, "com.glimmerdeep.app", Handover{});
  ASSERT_TRUE(is_first(first)) << (first.ok() ? "handed over" : first.error());
  EXPECT_TRUE(std::filesystem::is_socket(folder + "/com.glimmerdeep.app.sock"));

  std::optional<Handover> received;
  std::thread server([&] { received = serve_one(std::get<InstanceGuard>(*first)); });
  auto second = InstanceGuard::acquire(folder, "com.glimmerdeep.app", later);
  server.join();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*second));
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->argv, later.argv);
}

}  // namespace
}  // namespace shell
