#include "platform/threads.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace platform {
namespace {

// What a thread sees of itself.
struct Seen {
  size_t stack_bytes = 0;
  int detach_state = -1;
  std::string name;
};

Seen look_at_this_thread() {
  Seen seen;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstacksize(&attr, &seen.stack_bytes);
    pthread_attr_getdetachstate(&attr, &seen.detach_state);
    pthread_attr_destroy(&attr);
  }
  char name[16] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  seen.name = name;
  return seen;
}

TEST(Threads, AThreadRunToItsEndHasItsStackAndName) {
  // The smaller after the larger: a stack the C library keeps from an ended thread is not handed on.
  for (const size_t stack : {size_t{8} << 20, size_t{2} << 20}) {
    SCOPED_TRACE(stack);
    Seen seen;
    ASSERT_TRUE(run_on_thread(stack, "stack-probe", [&] { seen = look_at_this_thread(); }).ok());
    // Filled in by the time the call returns: it waited for the thread.
    EXPECT_EQ(seen.stack_bytes, stack);
    EXPECT_EQ(seen.detach_state, PTHREAD_CREATE_JOINABLE);
    EXPECT_EQ(seen.name, "stack-probe");
  }
}

// Polls `done` until it holds or a generous deadline passes.
template <class Done>
bool within_patience(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

TEST(Threads, ADetachedThreadHasItsStackAndRunsOnItsOwn) {
  // Shared with the thread, which may outlive a failed test.
  struct Shared {
    std::atomic<bool> go{false}, done{false};
    Seen seen;
  };
  const auto shared = std::make_shared<Shared>();
  // The thread waits for a go given only once the start has returned. The start is made from a thread of the
  // test's own, so that a start that waits for its thread fails the test instead of hanging it.
  std::optional<Status> started;
  std::atomic<bool> returned{false};
  std::thread starter([&] {
    started = start_detached_thread(size_t{2} << 20, [shared] {
      while (!shared->go) std::this_thread::yield();
      shared->seen = look_at_this_thread();
      shared->done = true;
    });
    returned = true;
  });
  const bool on_its_own = within_patience([&] { return returned.load(); });
  shared->go = true;
  starter.join();
  ASSERT_TRUE(on_its_own) << "the start waited for the thread";
  ASSERT_TRUE(started->ok()) << started->error();
  ASSERT_TRUE(within_patience([&] { return shared->done.load(); })) << "the thread did not run";
  EXPECT_EQ(shared->seen.stack_bytes, size_t{2} << 20);
  EXPECT_EQ(shared->seen.detach_state, PTHREAD_CREATE_DETACHED);
}

TEST(Threads, AStackTooSmallForAThreadIsRefusedWithTheSystemsText) {
  bool ran = false;
  const Status joined = run_on_thread(1024, "too-small", [&] { ran = true; });
  ASSERT_FALSE(joined.ok());
  EXPECT_EQ(joined.error(), "Invalid argument (os error 22)");
  const Status detached = start_detached_thread(1024, [&] { ran = true; });
  ASSERT_FALSE(detached.ok());
  EXPECT_EQ(detached.error(), "Invalid argument (os error 22)");
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace platform
