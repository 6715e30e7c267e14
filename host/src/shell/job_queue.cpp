#include "shell/job_queue.h"

#include <utility>

namespace shell {

bool JobQueue::post(std::function<void()> job) {
  bool was_empty;
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (closed_) return false;
    was_empty = jobs_.empty();
    jobs_.push_back(std::move(job));
  }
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
  job();
  std::lock_guard<std::mutex> hold(mutex_);
  return !jobs_.empty();
}

void JobQueue::close() {
  std::deque<std::function<void()>> dropped;
  std::lock_guard<std::mutex> hold(mutex_);
  closed_ = true;
  dropped.swap(jobs_);
}

}  // namespace shell
