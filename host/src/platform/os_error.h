#pragma once
// The text of a refused system call, in the form every command answers it.

#include <string>

namespace platform {

// "<the system's message> (os error N)" for the error number N.
std::string os_error_text(int error_number);
// The system's message alone for the error number N, as the single-instance guard's texts give it after what failed.
std::string os_message(int error_number);

}  // namespace platform
