#include "platform/linux/xdg_autostart.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

#include "platform/linux/xdg_dirs.h"
#include "platform/utf8_text.h"

namespace platform {
namespace {

Result<std::string> own_executable() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n < 0) return Result<std::string>::Error(os_error_text(errno));
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

}  // namespace

Result<std::string> autostart_dir() {
  Result<std::string> config = xdg_config_home();
  if (!config) return config;
  return *config + "/autostart";
}

std::string exec_value(std::string_view executable_path) {
  // Quoting first (", `, $ and \ take a backslash), "%" doubled against field codes; then the escapes
  // of a string value, which readers undo before the quoting: so a literal backslash ends up as four.
  std::string quoted = "\"";
  for (char c : executable_path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value += c;
    }
  }
  return value;
}

std::string desktop_entry(std::string_view executable_path, std::string_view name) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" +
         std::string(name) + "\n" + "Exec=" + exec_value(valid_utf8(executable_path)) + "\n";
}

XdgAutostartEntry::XdgAutostartEntry(std::shared_ptr<Files> files, std::string name)
    : files_(std::move(files)), name_(std::move(name)) {}

Status XdgAutostartEntry::enable() {
  Result<std::string> dir = autostart_dir();
  if (!dir) return dir.status();
  if (Status made = files_->create_dirs(*dir); !made) return made;
  Result<std::string> executable = own_executable();
  if (!executable) return executable.status();
  const std::string entry = *dir + "/" + kAutostartEntryName;
  Result<std::string> staged = files_->write_new_file_synced(entry, desktop_entry(*executable, name_));
  if (!staged) return staged.status();
  if (Status moved = files_->replace_file(*staged, entry); !moved) {
    (void)files_->remove_file(*staged);
    return moved;
  }
  return Status::Ok();
}

Status XdgAutostartEntry::disable() {
  Result<std::string> dir = autostart_dir();
  if (!dir) return dir.status();
  if (Status made = files_->create_dirs(*dir); !made) return made;
  const std::string entry = *dir + "/" + kAutostartEntryName;
  Status removed = files_->remove_file(entry);
  // Refused because nothing is there: that is what disabling asks for.
  if (!removed && !files_->exists(entry)) return Status::Ok();
  return removed;
}

}  // namespace platform
