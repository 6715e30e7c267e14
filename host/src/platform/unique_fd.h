#pragma once
// A file descriptor that is closed on every path unless it is released. Implementation: linux/unique_fd.cpp.

#include <utility>

#include "platform/result.h"

namespace platform {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      discard();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { discard(); }

  // The descriptor, or -1 when there is none (the open failed, or it was closed or released).
  int get() const { return fd_; }
  // Hands the descriptor over; this object no longer closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes now; the close's own failure counts, since it can report a lost write: the system's text then
  // (os_error_text).
  Status close();

 private:
  void discard();
  int fd_ = -1;
};

}  // namespace platform
