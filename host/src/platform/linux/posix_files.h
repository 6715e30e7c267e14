#pragma once
// platform::Files over POSIX calls. Writes are made durable with fsync, a folder's entries with an
// fsync of the folder; folders and their lock are folders.h's.

#include "platform/files.h"

namespace platform {

class PosixFiles final : public Files {
 public:
  Result<std::string> app_data_dir() override;
  bool exists(const std::string& path) override;
  Result<std::string> read_file(const std::string& path, std::size_t limit) override;
  Result<std::vector<std::string>> list_dir(const std::string& path) override;
  Status create_dirs(const std::string& path) override;
  Result<std::unique_ptr<FolderLock>> lock_folder(const std::string& path,
                                                  std::chrono::milliseconds patience) override;
  Result<std::string> write_new_file_synced(const std::string& prefix, std::string_view data) override;
  Status replace_file(const std::string& source, const std::string& target) override;
  Status sync_folder(const std::string& path) override;
  Status remove_file(const std::string& path) override;
};

}  // namespace platform
