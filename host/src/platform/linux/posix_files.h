#pragma once
// platform::Files over POSIX calls. Writes are made durable with fsync, and a replace is a rename
// followed by an fsync of the folder that holds the target, so the rename itself survives a crash.

#include "platform/files.h"

namespace platform {

class PosixFiles final : public Files {
 public:
  Result<std::string> app_data_dir() override;
  bool exists(const std::string& path) override;
  Result<std::string> read_file(const std::string& path) override;
  Status create_dirs(const std::string& path) override;
  Status write_file_synced(const std::string& path, std::string_view data) override;
  Status copy_file(const std::string& source, const std::string& target) override;
  Status replace_file(const std::string& source, const std::string& target) override;
};

}  // namespace platform
