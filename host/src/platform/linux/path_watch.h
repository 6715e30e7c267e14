#pragma once
// A watch, over inotify, on what a path names: its descriptor turns readable when an entry of that name comes or
// goes in the path's parent folder, when that parent is deleted or moved, or when the folder the path names (the one
// a link leads to, when it is one) is. It says only that the path may name something else now; the reader looks
// again. A rename of a folder further up goes unseen.

#include <string>
#include <utility>

#include "platform/linux/unique_fd.h"
#include "platform/result.h"

namespace platform {

class PathWatch {
 public:
  // Watches path from now on. Fails when the system gives no inotify instance.
  static Result<PathWatch> open(const std::string& path);

  // Non-blocking; readable when something may have changed.
  int fd() const { return fd_.get(); }
  // Takes what has arrived, and watches the path's parent and the folder it names now, either of which may be new
  // since the last call. What is not there is not watched, until a later call finds it.
  void rearm();

 private:
  PathWatch(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}
  // The watch for target with mask, in place of `old`; -1 when target cannot be watched.
  int watch(int old, const std::string& target, unsigned mask);

  UniqueFd fd_;
  std::string path_;
  int parent_ = -1;
  int folder_ = -1;
};

}  // namespace platform
