#pragma once
// The text of a refused system call, in the form every command answers it.

#include <string>

namespace platform {

// "<the system's message> (os error N)" for the error number N.
std::string os_error_text(int error_number);
// "<what>: <the system's message>" for the call refused last (errno), as the single-instance guard's texts give it.
std::string last_error_text(const std::string& what);

}  // namespace platform
