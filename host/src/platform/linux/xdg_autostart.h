#pragma once
// Start at login as an XDG autostart entry: "GlimmerDeep.desktop" in the user's autostart folder,
// which runs this program's own executable. Written and removed through platform::Files.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/autostart_entry.h"
#include "platform/files.h"

namespace platform {

inline constexpr const char* kAutostartEntryName = "GlimmerDeep.desktop";

// The autostart folder: <XDG config home>/autostart.
Result<std::string> autostart_dir();

// The program a process runs, named by its link (/proc/self/exe for this one): the path it was started from. When
// that file has been replaced or removed since (a rebuild or an upgrade while it runs), the link's text carries the
// kernel's " (deleted)" mark, which is no part of the path: the answer is then what is at that path now. Fails with
// the system's text when the link cannot be read, "File name too long (os error 36)" when its text does not fit
// in `capacity` bytes (never a cut path), and a text that says so when no program is at that path any more.
Result<std::string> program_path(const std::string& link, std::size_t capacity);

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
