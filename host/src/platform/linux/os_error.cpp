#include "platform/os_error.h"

#include <cstring>

namespace platform {

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r: returns the message, which need not live in buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_message(int error_number) { return std::strerror(error_number); }

}  // namespace platform
