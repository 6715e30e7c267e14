#pragma once
// The file operations of the save store and the autostart entry. Paths are UTF-8 text. A refused
// operation answers the system's message for the error, " (os error ", the error number and ")", as a
// command shows it (os_error.h), or a text of its own below; neither names the path it was given (the
// caller names it), and a folder operation that fails at a parent begins with that parent's path and ": ".
// Implementation: linux/posix_files (POSIX), which start-up makes once and registers as managed state
// for the commands. Tests wrap it to inject failures.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os_error.h"
#include "platform/result.h"

namespace platform {

// A lock taken by Files::lock_folder, held until this object is destroyed.
class FolderLock {
 public:
  FolderLock() = default;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  virtual ~FolderLock() = default;
};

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
  // The content of the file as bytes, at most its first `limit` bytes. Only a regular file (or a link to one) is
  // read: a folder fails as reading one does, anything else (a FIFO, a device, a socket) with "not a regular
  // file", without waiting in its open.
  virtual Result<std::string> read_file(const std::string& path, std::size_t limit) = 0;
  // The names of the folder's entries, without "." and "..".
  virtual Result<std::vector<std::string>> list_dir(const std::string& path) = 0;
  // Creates the directory and every missing parent, each with mode 0700 whatever the umask; an existing
  // directory is fine. A link to nothing in the way fails with "a link to nothing".
  virtual Status create_dirs(const std::string& path) = 0;
  // Takes the lock of the folder at path (a link to a folder is followed), which keeps every other process out
  // until the returned object is destroyed or the process ends; holders in this process share it. It is a lock
  // on the folder itself: no file is made or opened, a folder its user cannot write is locked all the same, and
  // no name can be deleted to break it. Waits at most `patience` while another process holds it, then fails
  // with "held by another program". Null when nothing is at path; a link to nothing fails with "a link to
  // nothing". A folder this process keeps at path (folders.h, KeptPath) is only ever joined, never taken
  // anew: the take fails with the keeper's text when the path no longer names, and cannot again be made to
  // name, the folder the keeper holds.
  virtual Result<std::unique_ptr<FolderLock>> lock_folder(const std::string& path,
                                                          std::chrono::milliseconds patience) = 0;
  // Writes data to a file that did not exist before, named prefix, "-" and six random letters or
  // digits: created exclusively, so never an existing file and never through a link, then flushed
  // to the disk and closed. Answers its path. On failure no such file is left behind.
  virtual Result<std::string> write_new_file_synced(const std::string& prefix, std::string_view data) = 0;
  // Moves source onto target atomically, replacing an existing target (a link there is replaced
  // itself, not followed): target is at every moment either its old or its new whole content. Fails
  // only when nothing moved. The move is on the disk once sync_folder of the folder succeeds.
  virtual Status replace_file(const std::string& source, const std::string& target) = 0;
  // Flushes the folder's entries to the disk, so that the moves made in it survive a crash.
  virtual Status sync_folder(const std::string& path) = 0;
  // Removes the file, or the link itself when it is one; a folder is refused.
  virtual Status remove_file(const std::string& path) = 0;
};

}  // namespace platform
