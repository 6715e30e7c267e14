#include "platform/linux/posix_files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace platform {
namespace {

namespace fs = std::filesystem;

void set_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(PosixFiles, DataFolderFollowsTheBaseDirectoryRules) {
  const std::string account_home = ::getpwuid(::getuid())->pw_dir;
  struct Case {
    std::optional<std::string> data_home, home;
    std::string expected;
  };
  const Case cases[] = {
      {"/data/here", "/home/fish", "/data/here"},
      {"relative/ignored", "/home/fish", "/home/fish/.local/share"},
      {"", "/home/fish", "/home/fish/.local/share"},
      {std::nullopt, "/home/fish", "/home/fish/.local/share"},
      {std::nullopt, std::nullopt, account_home + "/.local/share"},
      {std::nullopt, "not/absolute", account_home + "/.local/share"},
  };
  PosixFiles files;
  for (const Case& c : cases) {
    set_env("XDG_DATA_HOME", c.data_home);
    set_env("HOME", c.home);
    Result<std::string> dir = files.app_data_dir();
    ASSERT_TRUE(dir.ok()) << dir.error();
    EXPECT_EQ(*dir, c.expected);
  }
}

TEST(PosixFiles, ErrorTextIsTheSystemMessageAndNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(PosixFiles, OperationsDoWhatTheySayAndReportRefusals) {
  std::string pattern = (fs::temp_directory_path() / "glimmerdeep-files-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path root = pattern;
  const std::string a = (root / "x/y/a").string(), b = (root / "x/y/b").string();
  PosixFiles files;

  ASSERT_TRUE(files.create_dirs((root / "x/y").string()).ok());
  EXPECT_TRUE(files.create_dirs((root / "x/y").string()).ok()) << "an existing folder is fine";
  EXPECT_FALSE(files.exists(a));
  EXPECT_EQ(files.read_file(a).error(), os_error_text(ENOENT));

  ASSERT_TRUE(files.write_file_synced(a, "long first text").ok());
  ASSERT_TRUE(files.write_file_synced(a, std::string("sh\0rt", 5)).ok());
  EXPECT_EQ(*files.read_file(a), std::string("sh\0rt", 5)) << "a write truncates";

  ASSERT_TRUE(files.write_file_synced(b, "old").ok());
  ASSERT_TRUE(files.copy_file(a, b).ok());
  EXPECT_EQ(*files.read_file(b), std::string("sh\0rt", 5));

  ASSERT_TRUE(files.write_file_synced(a, "new").ok());
  ASSERT_TRUE(files.replace_file(a, b).ok());
  EXPECT_FALSE(files.exists(a));
  EXPECT_EQ(*files.read_file(b), "new");
  EXPECT_EQ(files.replace_file(a, b).error(), os_error_text(ENOENT));
  EXPECT_EQ(*files.read_file(b), "new") << "a failed replace leaves the target";

  fs::remove_all(root);
}

}  // namespace
}  // namespace platform
