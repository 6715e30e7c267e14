#pragma once
// Start at login: an XDG autostart entry, GlimmerDeep.desktop in the user's autostart folder, that
// runs this program's own executable.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace startup {

inline constexpr const char* kEntryName = "GlimmerDeep.desktop";

// The autostart folder: $XDG_CONFIG_HOME/autostart (an absolute value only), else ~/.config/autostart.
platform::Result<std::string> autostart_dir();

// The Exec value that runs the executable: the path in double quotes, escaped as desktop entries require.
std::string exec_value(std::string_view executable_path);

// The whole entry for the executable.
std::string desktop_entry(std::string_view executable_path);

// Command `set_startup`: enabled writes (or rewrites) the entry through a temporary file and a rename,
// disabled removes it; a missing entry counts as removed. Failures answer "<message> (os error N)".
platform::Status set_startup(bool enabled);

}  // namespace startup
