#pragma once
// A value behind a mutex that is poisoned when a holder fails (an exception leaves the guarded
// section). Once poisoned, every later taker gets the poisoned-lock text for the rest of the process.

#include <exception>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/result.h"

namespace shell {

inline constexpr const char* kPoisonedLock = "poisoned lock: another task failed inside";

template <class T>
class Guarded {
 public:
  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Runs fn(T&) under the lock and returns its result, or the poisoned-lock text. An exception
  // thrown by fn poisons the lock and propagates.
  template <class Fn>
  auto with(Fn&& fn) -> platform::Result<std::invoke_result_t<Fn, T&>>
    requires(!std::is_void_v<std::invoke_result_t<Fn, T&>>)
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (poisoned_) return platform::Result<std::invoke_result_t<Fn, T&>>::Error(kPoisonedLock);
    try {
      return fn(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
  }

  template <class Fn>
  platform::Status with(Fn&& fn)
    requires(std::is_void_v<std::invoke_result_t<Fn, T&>>)
  {
    std::lock_guard<std::mutex> hold(mutex_);
    if (poisoned_) return platform::Status::Error(kPoisonedLock);
    try {
      fn(value_);
    } catch (...) {
      poisoned_ = true;
      throw;
    }
    return platform::Status::Ok();
  }

  bool poisoned() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return poisoned_;
  }
  // For tests of the failure paths.
  void poison() {
    std::lock_guard<std::mutex> hold(mutex_);
    poisoned_ = true;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace shell
