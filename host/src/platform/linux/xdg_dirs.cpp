/*
 * Finds the user's data, config and cache folders the same way: the variable's value when it is an
 * absolute path, else HOME joined with the folder under it, else the account's home from the
 * password database, so a relative or empty setting is passed over.
 */
#include "platform/user_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace platform {
namespace {

// Null and empty both count as not absolute.
bool absolute(const char* path) { return path != nullptr && path[0] == '/'; }

Result<std::string> base_dir(const char* variable, const char* under_home) {
  if (const char* value = std::getenv(variable); absolute(value)) return std::string(value);
  const char* home = std::getenv("HOME");
  if (!absolute(home)) {
    const passwd* entry = ::getpwuid(::getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  // Reached when getpwuid has no entry or gives a relative home.
  if (!absolute(home)) return Result<std::string>::Error("unknown path");
  return (std::filesystem::path(home) / under_home).string();
}

}  // namespace

Result<std::string> xdg_data_home() { return base_dir("XDG_DATA_HOME", ".local/share"); }

Result<std::string> xdg_config_home() { return base_dir("XDG_CONFIG_HOME", ".config"); }

Result<std::string> xdg_cache_home() { return base_dir("XDG_CACHE_HOME", ".cache"); }

}  // namespace platform
