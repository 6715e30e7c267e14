/*
 * Reads facts about processes from /proc: this process's command line and working folder, whether
 * another process is stopped, and how long it has waited for a processor. Each function opens its
 * file anew on every call, and a failed read gives an empty string, false or none rather than an
 * error.
 */
#include "platform/processes.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace platform {

std::string own_command_line() {
  // The arguments come as read, each ended by a NUL byte.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string own_working_directory() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string();
}

bool is_stopped(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // "pid (name) S ...": the name may hold blanks and parentheses, so the state is found after the last ')'.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return false;
  // 'T' is a stop by a signal, 't' a stop under a tracer.
  return stat[name_end + 2] == 'T' || stat[name_end + 2] == 't';
}

std::optional<std::chrono::nanoseconds> processor_wait(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ran = 0, waited = 0;
  // The first number is the time spent running and the second the time spent waiting to run, both
  // in nanoseconds.
  if (!(in >> ran >> waited)) return std::nullopt;
  return std::chrono::nanoseconds(waited);
}

}  // namespace platform
