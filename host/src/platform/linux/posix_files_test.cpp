#include "platform/linux/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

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

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glimmerdeep-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string at(const char* name) const { return (root_ / name).string(); }

  fs::path root_;
  PosixFiles files_;
};

TEST_F(PosixFilesTest, OperationsDoWhatTheySayAndReportRefusals) {
  const std::string folder = at("x/y"), b = at("x/y/b");

  ASSERT_TRUE(files_.create_dirs(folder).ok());
  EXPECT_TRUE(files_.create_dirs(folder).ok()) << "an existing folder is fine";
  EXPECT_FALSE(files_.exists(b));
  EXPECT_EQ(files_.read_file(b).error(), os_error_text(ENOENT));

  Result<std::string> first = files_.write_new_file_synced(b, std::string("sh\0rt", 5));
  Result<std::string> second = files_.write_new_file_synced(b, "new");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second) << "every new file has a name of its own";
  EXPECT_EQ(*files_.read_file(*first), std::string("sh\0rt", 5));
  EXPECT_EQ(fs::path(*second).parent_path(), fs::path(folder));
  EXPECT_TRUE(fs::path(*second).filename().string().starts_with("b-"));
  EXPECT_EQ(files_.write_new_file_synced(at("missing/b"), "x").error(), os_error_text(ENOENT));

  ASSERT_TRUE(files_.replace_file(*first, b).ok());
  ASSERT_TRUE(files_.replace_file(*second, b).ok());
  EXPECT_TRUE(files_.sync_folder(folder).ok());
  EXPECT_EQ(*files_.read_file(b), "new");
  EXPECT_EQ(files_.replace_file(*second, b).error(), os_error_text(ENOENT));
  EXPECT_EQ(*files_.read_file(b), "new") << "a failed replace leaves the target";
  EXPECT_EQ(*files_.list_dir(folder), std::vector<std::string>{"b"});
  EXPECT_EQ(files_.list_dir(b).error(), os_error_text(ENOTDIR));

  EXPECT_EQ(files_.remove_file(folder).error(), os_error_text(EISDIR));
  EXPECT_TRUE(files_.remove_file(b).ok());
  EXPECT_FALSE(files_.exists(b));
  EXPECT_EQ(files_.remove_file(b).error(), os_error_text(ENOENT));
}

TEST_F(PosixFilesTest, LockKeepsEveryOtherOpenerWaitingUntilReleased) {
  const std::string path = at("lock");
  // Asked of the kernel through an open file of its own, as another program would open it.
  auto held = [&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
  };
  Result<std::unique_ptr<FileLock>> first = files_.lock_file(path);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(held());

  bool second_taken = false;
  std::thread waiter([&] {
    Result<std::unique_ptr<FileLock>> second = files_.lock_file(path);
    second_taken = second.ok();
  });
  first->reset();
  waiter.join();  // returns only once the waiter has had the lock
  EXPECT_TRUE(second_taken);
  EXPECT_FALSE(held()) << "free again once every holder let go";
}

TEST_F(PosixFilesTest, LockRefusesALinkAndRemovingALinkLeavesItsTarget) {
  fs::create_symlink(at("nowhere"), at("lock"));
  EXPECT_EQ(files_.lock_file(at("lock")).error(), os_error_text(ELOOP));
  EXPECT_FALSE(fs::exists(at("nowhere"))) << "nothing is created at the link's target";

  std::ofstream(at("target")) << "kept";
  fs::create_symlink(at("target"), at("link"));
  EXPECT_TRUE(files_.remove_file(at("link")).ok());
  EXPECT_FALSE(fs::is_symlink(at("link")));
  EXPECT_EQ(*files_.read_file(at("target")), "kept");
}

}  // namespace
}  // namespace platform
