#include "platform/linux/path_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Result<PathWatch> PathWatch::open(const std::string& path) {
  UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (fd.get() < 0) return Result<PathWatch>::Error(os_error_text(errno));
  PathWatch watch(std::move(fd), path);
  watch.rearm();
  return watch;
}

void PathWatch::rearm() {
  // Large enough for any one event, whose name is at most NAME_MAX bytes.
  alignas(inotify_event) char events[4096];
  while (::read(fd_.get(), events, sizeof events) > 0) {
  }
  const std::string::size_type slash = path_.find_last_of('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path_.substr(0, slash);
  parent_ = watch(parent_, parent, IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF);
  folder_ = watch(folder_, path_, IN_DELETE_SELF | IN_MOVE_SELF);
}

int PathWatch::watch(int old, const std::string& target, unsigned mask) {
  // The same folder gives the same watch back; a new one a new watch, and the old one goes.
  const int now = ::inotify_add_watch(fd_.get(), target.c_str(), mask | IN_ONLYDIR);
  if (old >= 0 && old != now) ::inotify_rm_watch(fd_.get(), old);
  return now;
}

}  // namespace platform
