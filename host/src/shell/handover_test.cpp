// The hand-over between a later start and the running instance: what counts as handed over, how long a later
// start waits and for whom, and the running instance's reading of peers that do not finish.

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "shell/guard_test_support.h"
#include "shell/handover_client.h"

namespace shell {
namespace {

int connect_to(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleInstance, HandsOverToTheHolderOfTheLock) {
  const TempFolder folder;
  const Handover later{{"glimmerdeep", "--flag", "with space", "", "ünï"}, "/tmp/some dir"};
  auto first = InstanceGuard::acquire(folder.path, "app", Handover{});
  ASSERT_TRUE(is_first(first)) << (first.ok() ? "handed over" : first.error());

  std::optional<Handover> received;
  std::thread server([&] { received = serve_one(std::get<InstanceGuard>(*first)); });
  auto second = InstanceGuard::acquire(folder.path, "app", later);
  server.join();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*second));
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->argv, later.argv);
  EXPECT_EQ(received->cwd, later.cwd);
}

TEST(SingleInstance, OnlyAConfirmedHandOverCounts) {
  const TempFolder folder;
  auto first = InstanceGuard::acquire(folder.path, "app", Handover{});
  ASSERT_TRUE(is_first(first));
  InstanceGuard& guard = std::get<InstanceGuard>(*first);
  // Turned away once (no place just then), the later start tries again and is confirmed.
  std::optional<Handover> received;
  std::thread busy([&] {
    accept_within(guard);  // closed unread
    received = serve_one(guard);
  });
  auto second = InstanceGuard::acquire(folder.path, "app", Handover{{"again"}, "/"});
  busy.join();
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*second));
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(received->argv, std::vector<std::string>{"again"});

  // A holder that reads every hand-over and never confirms one: the later start says so once its patience is spent.
  std::atomic<bool> stop{false};
  std::thread mute([&] {
    while (!stop) {
      if (std::optional<HandoverConnection> c = guard.accept_one()) {
        while (c->read_available() == HandoverConnection::Progress::kPending) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  });
  auto unconfirmed = InstanceGuard::acquire(folder.path, "app", Handover{});
  stop = true;
  mute.join();
  ASSERT_FALSE(unconfirmed.ok());
  EXPECT_EQ(unconfirmed.error(),
            std::string(kAlreadyRunning) + "it closed the connection without confirming the hand-over");
}

TEST(SingleInstance, LaterStartsWaitForAHolderThatRunsAndGiveUpOnOneThatNeverConfirms) {
  const TempFolder folder;
  auto first = InstanceGuard::acquire(folder.path, "app", Handover{});
  ASSERT_TRUE(is_first(first));
  InstanceGuard& guard = std::get<InstanceGuard>(*first);
  // A holder that runs but comes to its socket only after longer than the patience, as one still starting or busy
  // on a loaded machine does, and a dozen later starts at once, more than a short queue of connections holds.
  constexpr int kStarts = 12;
  std::vector<std::string> received;
  std::thread slow([&] {
    std::this_thread::sleep_for(kHandoverPatience + std::chrono::milliseconds(500));
    for (int i = 0; i < kStarts; ++i) {
      if (std::optional<Handover> h = serve_one(guard)) received.push_back(h->argv.at(0));
    }
  });
  std::vector<std::string> outcomes(kStarts);
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i) {
    starts.emplace_back([&folder, &outcomes, i] {
      auto later = InstanceGuard::acquire(folder.path, "app", Handover{{std::to_string(i)}, "/"});
      outcomes[i] = !later.ok() ? later.error() : is_first(later) ? "first" : "handed over";
    });
  }
  for (std::thread& t : starts) t.join();
  slow.join();
  EXPECT_EQ(outcomes, std::vector<std::string>(kStarts, "handed over"));
  EXPECT_EQ(received.size(), size_t{kStarts});

  // One whose socket is never served again, as one whose main loop never comes back.
  auto never = InstanceGuard::acquire(folder.path, "app", Handover{});
  ASSERT_FALSE(never.ok());
  EXPECT_EQ(never.error(), std::string(kAlreadyRunning) +
                               "it did not confirm the hand-over within 30 s of its own time (time it waited for a "
                               "processor not counted)");
}

// A holder that takes the hand-over and never confirms it, seen through a clock that moves on 20 s at each look at
// the holder's process, whose state the test gives: the later start gives up at the bound it meets first, and says
// which.
TEST(SingleInstance, ALaterStartGivesUpOnAHolderThatNeverConfirmsWithinItsOwnTimeOrInAll) {
  const TempFolder folder;
  auto first = InstanceGuard::acquire(folder.path, "app", Handover{});
  ASSERT_TRUE(is_first(first));
  struct Case {
    const char* what;
    double share;  // of the time, that the holder's main thread has a processor
    bool stopped;
    std::string says;
  };
  const Case cases[] = {
      {"it runs", 1.0, false,
       "it did not confirm the hand-over within 30 s of its own time (time it waited for a processor not counted)"},
      {"it runs, but has a processor a hundredth of the time (busy at the lowest priority on a loaded machine)", 0.01,
       false,
       "it did not confirm the hand-over within 180 s in all, though it runs (it waited for a processor most of that "
       "time)"},
      {"it is stopped", 1.0, true,
       "it is stopped (process " + std::to_string(getpid()) + ") and did not confirm the hand-over within 2 s"},
  };
  using Clock = std::chrono::steady_clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    HolderWatch watch;
    watch.now = [&] { return now; };
    watch.is_stopped = [&](pid_t) { return c.stopped; };
    watch.processor_wait = [&](pid_t) -> std::optional<std::chrono::nanoseconds> {
      now += std::chrono::seconds(20);
      return std::chrono::duration_cast<std::chrono::nanoseconds>((now - start) * (1 - c.share));
    };
    auto later = InstanceGuard::acquire(folder.path, "app", Handover{}, watch);
    ASSERT_FALSE(later.ok());
    EXPECT_EQ(later.error(), kAlreadyRunning + c.says);
  }
}

// A holder that runs, never sleeping, for longer than the patience, but on one processor at the lowest priority
// beside a busy process, so that it gets the processor only now and then (as a tank starting on a machine loaded many
// times over), and then serves its socket: the time it waited for the processor is not held against it.
TEST(SingleInstance, ALaterStartWaitsForAHolderThatRunsButWaitsForAProcessor) {
  const TempFolder folder;
  cpu_set_t all{}, one{};
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int cpu = 0;
  while (!CPU_ISSET(cpu, &all)) ++cpu;
  CPU_SET(cpu, &one);
  const pid_t busy = fork();
  if (busy == 0) {
    sched_setaffinity(0, sizeof one, &one);
    while (true) {
    }
  }
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    sched_setaffinity(0, sizeof one, &one);
    setpriority(PRIO_PROCESS, 0, 19);
    auto held = InstanceGuard::acquire(folder.path, "app", Handover{});
    const char c = is_first(held) ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    if (!is_first(held)) _exit(1);
    const auto until = std::chrono::steady_clock::now() + kRunningHolderPatience + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
    }
    _exit(serve_one(std::get<InstanceGuard>(*held)) ? 0 : 1);
  }
  char c = 0;
  const bool holds = read(ready[0], &c, 1) == 1 && c == '1';
  auto later = holds ? InstanceGuard::acquire(folder.path, "app", Handover{{"later"}, "/"})
                     : platform::Result<std::variant<InstanceGuard, std::monostate>>::Error("no holder");
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
  int status = 0;
  waitpid(holder, &status, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_TRUE(later.ok()) << later.error();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*later));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder did not serve the later start";
}

TEST(SingleInstance, AHolderThatEndsWithoutConfirmingLeavesItsLockToTheLaterStart) {
  const TempFolder folder;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // A holder that takes the hand-over, keeps it for longer than the patience, as a quitting tank does until it
  // ends, and ends.
  const pid_t holder = fork();
  if (holder == 0) {
    auto held = InstanceGuard::acquire(folder.path, "app", Handover{});
    const char c = is_first(held) ? '1' : '0';
    (void)!write(ready[1], &c, 1);
    if (is_first(held) && accept_within(std::get<InstanceGuard>(*held))) {
      std::this_thread::sleep_for(kHandoverPatience + std::chrono::milliseconds(500));
    }
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, '1');
  auto next = InstanceGuard::acquire(folder.path, "app", Handover{});
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_TRUE(is_first(next)) << (next.ok() ? "handed over" : next.error());
}

TEST(SingleInstance, PeersThatDoNotFinishAreNeverWaitedFor) {
  const TempFolder folder;
  auto first = InstanceGuard::acquire(folder.path, "app", Handover{});
  ASSERT_TRUE(is_first(first));
  InstanceGuard& guard = std::get<InstanceGuard>(*first);
  const std::string path = folder.path + "/app.sock";
  struct Case {
    const char* what;
    std::string sent;
    bool closes;
    HandoverConnection::Progress expected;
  };
  const std::vector<Case> cases = {
      {"silent", "", false, HandoverConnection::Progress::kPending},
      {"part of a hand-over, still open", std::string("/cwd\0arg", 8), false, HandoverConnection::Progress::kPending},
      {"gone after a part", std::string("/cwd\0arg", 8), true, HandoverConnection::Progress::kFailed},
      {"gone without a word", "", true, HandoverConnection::Progress::kFailed},
      {"too long", std::string(kMaxHandoverBytes + 1, 'x'), false, HandoverConnection::Progress::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int peer = connect_to(path);
    ASSERT_GE(peer, 0);
    // From a thread: a long hand-over fills the socket's buffer before the other end reads.
    std::thread writer([&] {
      (void)!send(peer, c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
      if (c.closes) shutdown(peer, SHUT_WR);
    });
    std::optional<HandoverConnection> connection;
    for (int i = 0; i < 500 && !connection; ++i) {
      connection = guard.accept_one();
      if (!connection) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(connection.has_value());
    // Each read takes what is there and returns: a peer that holds back only stays pending.
    HandoverConnection::Progress progress = HandoverConnection::Progress::kPending;
    for (int i = 0; i < 50 && progress == HandoverConnection::Progress::kPending; ++i) {
      pollfd p{connection->fd(), POLLIN, 0};
      poll(&p, 1, 10);
      progress = connection->read_available();
    }
    EXPECT_EQ(progress, c.expected);
    connection.reset();
    writer.join();
    close(peer);
  }
}

}  // namespace
}  // namespace shell
