/*
 * Closes the held descriptor, returning the system's error text on failure or discarding it
 * silently.
 */
#include "platform/unique_fd.h"

#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace platform {

Status UniqueFd::close() { return ::close(release()) == 0 ? Status::Ok() : Status::Error(os_error_text(errno)); }

void UniqueFd::discard() {
  // Leaving -1 behind makes a repeated discard close nothing.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace platform
