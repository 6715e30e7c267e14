/*
 * Queue of main-thread jobs guarded by one mutex. post appends from any thread and calls the wake
 * hook only when the queue turns non-empty. run_one takes the front job and runs it outside the
 * lock. close refuses every later post.
 */
#include "shell/job_queue.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

namespace shell {

bool run_contained(std::string_view what, const std::function<void()>& fn) {
  std::string fault;
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    fault = e.what();
  } catch (...) {
    fault = "an exception that is not a std::exception";
  }
  // Printed with %.*s because a string_view need not end in a NUL.
  std::fprintf(stderr, "%.*s failed: %s\n", static_cast<int>(what.size()), what.data(), fault.c_str());
  std::fflush(stderr);
  return false;
}

bool JobQueue::post(std::function<void()> job) {
  bool was_empty;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_) return false;
    was_empty = jobs_.empty();
    jobs_.push_back(std::move(job));
  }
  // Waking only on the empty-to-non-empty change is enough because run_one returns true while jobs
  // remain.
  if (was_empty && wake_) wake_();
  return true;
}

bool JobQueue::run_one() {
  std::function<void()> job;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (jobs_.empty()) return false;
    job = std::move(jobs_.front());
    jobs_.pop_front();
  }
  // Running the job without the lock lets it post further jobs without deadlocking on mutex_.
  run_contained("a job on the main thread", job);
  std::lock_guard<std::mutex> hold(mutex_);
  return !jobs_.empty();
}

void JobQueue::close() {
  // dropped is declared before the lock, so it is destroyed after the lock is released; the
  // dropped jobs are therefore destroyed outside it.
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> hold(mutex_);
  closed_ = true;
  dropped.swap(jobs_);
}

}  // namespace shell
