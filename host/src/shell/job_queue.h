#pragma once
// Jobs for the main thread, posted from any thread and run one at a time in the order posted.

#include <deque>
#include <functional>
#include <mutex>
#include <string_view>

namespace shell {

// Runs fn; an exception it throws goes no further than a line "<what> failed: <text>" on standard error, so that
// it never unwinds into the event loop's C callbacks (which would end the process). False when fn threw.
bool run_contained(std::string_view what, const std::function<void()>& fn);

class JobQueue {
 public:
  // wake is called (on the posting thread, outside the lock) when the queue turns non-empty, so
  // that the loop comes back to run_one().
  explicit JobQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  // False once the queue is closed (the loop has ended); the job is then dropped.
  bool post(std::function<void()> job);
  // Runs the oldest job, if any, on the calling thread; true when more jobs wait. A job that throws is
  // reported (run_contained) and the queue goes on.
  bool run_one();
  // Refuses every later post and drops the jobs still waiting.
  void close();

 private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<std::function<void()>> jobs_;
  bool closed_ = false;
};

}  // namespace shell
