#pragma once
// Start at login as an XDG autostart entry: "GlimmerDeep.desktop" in the user's autostart folder,
// which runs this program's own executable. Written and removed through platform::Files.

#include <memory>
#include <string>
#include <string_view>

#include "platform/autostart_entry.h"
#include "platform/files.h"

namespace platform {

inline constexpr const char* kAutostartEntryName = "GlimmerDeep.desktop";

// The autostart folder: <XDG config home>/autostart.
Result<std::string> autostart_dir();

// The Exec value that runs the executable: the path in double quotes, escaped as desktop entries require.
std::string exec_value(std::string_view executable_path);

// The whole entry for the executable, shown under the name `name`.
std::string desktop_entry(std::string_view executable_path, std::string_view name);

class XdgAutostartEntry final : public AutostartEntry {
 public:
  // `name` is what session managers show for the entry.
  XdgAutostartEntry(std::shared_ptr<Files> files, std::string name);

  // Makes the folder when missing and puts the entry in place through a fresh staging file and a
  // rename, so that a reader never sees half an entry.
  Status enable() override;
  // Makes the folder when missing (as enabling would) and removes the entry.
  Status disable() override;

 private:
  std::shared_ptr<Files> files_;
  std::string name_;
};

}  // namespace platform
