#pragma once
// The file operations of the save store. Paths are UTF-8 text. A refused operation answers the
// system's message for the error, " (os error ", the error number and ")", as a command shows it.
// Implementation: linux/posix_files (POSIX). Tests wrap it to inject failures.

#include <string>
#include <string_view>

#include "platform/result.h"

namespace platform {

class Files {
 public:
  Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  virtual ~Files() = default;

  // The user's data folder for applications: $XDG_DATA_HOME when set to an absolute path, else
  // $HOME/.local/share. Read anew on every call. Fails with "unknown path" when neither resolves.
  virtual Result<std::string> app_data_dir() = 0;
  // Whether the file's metadata can be read (false when it is missing or the query fails).
  virtual bool exists(const std::string& path) = 0;
  // The whole content of the file, as bytes.
  virtual Result<std::string> read_file(const std::string& path) = 0;
  // Creates the directory and every missing parent; an existing directory is fine.
  virtual Status create_dirs(const std::string& path) = 0;
  // Creates or truncates the file, writes all of data and flushes it to the disk before closing.
  // On failure the file may hold none, part or all of data.
  virtual Status write_file_synced(const std::string& path, std::string_view data) = 0;
  // Copies the file's bytes onto target, replacing what target held.
  virtual Status copy_file(const std::string& source, const std::string& target) = 0;
  // Moves source onto target atomically, replacing an existing target, and returns only once the
  // move itself is on the disk: target is at every moment either its old or its new whole content.
  virtual Status replace_file(const std::string& source, const std::string& target) = 0;
};

// The real file system of this machine; lives for the whole process.
Files& default_files();

// "<system message> (os error N)" for the error number N.
std::string os_error_text(int error_number);

}  // namespace platform
