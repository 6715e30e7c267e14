#pragma once
// The user's base directories as the XDG base-directory rules give them: the variable's value when it
// is an absolute path (relative values are to be ignored), else the folder under the home directory,
// $HOME when it is absolute, else the account's home from the password database. Read anew on every
// call; "unknown path" when neither resolves. Implementation: linux/xdg_dirs.cpp.

#include <string>

#include "platform/result.h"

namespace platform {

// $XDG_DATA_HOME, else ~/.local/share.
Result<std::string> xdg_data_home();
// $XDG_CONFIG_HOME, else ~/.config.
Result<std::string> xdg_config_home();
// $XDG_CACHE_HOME, else ~/.cache.
Result<std::string> xdg_cache_home();

}  // namespace platform
