/*
 * Tests PosixFiles against the real file system, giving each fixture test a fresh temporary folder
 * that is removed afterwards. The tests cover how the data folder is found from XDG_DATA_HOME and
 * HOME, error texts, and the cycle of writing a new file, replacing the target and syncing. They
 * also cover the folder lock shared within the process and seen from outside through flock,
 * keepers of kept paths, private folders under a restrictive umask, read limits, and the refusal
 * of paths that other users could change, which needs root.
 */
#include "platform/linux/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/linux/posix_folders.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// An absent value unsets the variable, because an empty value is a case of its own in the table
// below.
void set_env(const char* name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

TEST(PosixFiles, DataFolderFollowsTheBaseDirectoryRules) {
  // The expected result when HOME is unset or relative: the home that the account database gives
  // this user.
  const std::string account_home = ::getpwuid(::getuid())->pw_dir;
  struct Case {
    std::optional<std::string> data_home, home;
    std::string expected;
  };
  // A relative or empty XDG_DATA_HOME gives way to HOME/.local/share, and a HOME that is unset or
  // not absolute gives way to the account's home. The variables stay changed for the rest of the
  // process.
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
  // The expected texts are the C library's message followed by the number, as they read with
  // glibc's English messages and Linux error numbers.
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, giving each test a new folder that TearDown removes
    // along with everything in it.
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
  EXPECT_EQ(files_.read_file(b, 100).error(), os_error_text(ENOENT));

  // The string is built with its length so that the embedded NUL is kept, and the write and the
  // read must carry all five bytes.
  Result<std::string> first = files_.write_new_file_synced(b, std::string("sh\0rt", 5));
  Result<std::string> second = files_.write_new_file_synced(b, "new");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second) << "every new file has a name of its own";
  EXPECT_EQ(*files_.read_file(*first, 100), std::string("sh\0rt", 5));
  EXPECT_EQ(fs::path(*second).parent_path(), fs::path(folder));
  EXPECT_TRUE(fs::path(*second).filename().string().starts_with("b-"));
  // A missing parent folder makes the exclusive open fail with ENOENT, which is returned at once
  // rather than retried.
  EXPECT_EQ(files_.write_new_file_synced(at("missing/b"), "x").error(), os_error_text(ENOENT));

  ASSERT_TRUE(files_.replace_file(*first, b).ok());
  ASSERT_TRUE(files_.replace_file(*second, b).ok());
  EXPECT_TRUE(files_.sync_folder(folder).ok());
  EXPECT_EQ(*files_.read_file(b, 100), "new");
  // The second file was already renamed onto b, so its name no longer exists and this rename
  // fails.
  EXPECT_EQ(files_.replace_file(*second, b).error(), os_error_text(ENOENT));
  EXPECT_EQ(*files_.read_file(b, 100), "new") << "a failed replace leaves the target";
  EXPECT_EQ(*files_.list_dir(folder), std::vector<std::string>{"b"});
  EXPECT_EQ(files_.list_dir(b).error(), os_error_text(ENOTDIR));

  EXPECT_EQ(files_.remove_file(folder).error(), os_error_text(EISDIR));
  EXPECT_TRUE(files_.remove_file(b).ok());
  EXPECT_FALSE(files_.exists(b));
  EXPECT_EQ(files_.remove_file(b).error(), os_error_text(ENOENT));
}

// Whether anyone holds the folder's lock, asked of the kernel through a description of its own, as another
// program would ask.
bool lock_is_held(const std::string& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A fresh open gives a description of its own, so this try conflicts with any other holder,
  // including one in this process. If the try succeeds, the lock goes when fd closes at the
  // return.
  return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

TEST_F(PosixFilesTest, FolderLockIsOneHolderPerProcessThatTheGuardTakesAndTheStoreJoins) {
  const std::string folder = at("save");
  fs::create_directory(folder);
  const auto no_wait = std::chrono::milliseconds(0);

  Result<std::unique_ptr<FolderLock>> first = files_.lock_folder(folder, no_wait);
  ASSERT_TRUE(first.ok() && *first) << (first.ok() ? "no folder" : first.error());
  EXPECT_TRUE(lock_is_held(folder));
  // A trailing slash names the same folder. Holders are looked up by device and inode, so this
  // call joins the first holder instead of locking a second description.
  Result<std::unique_ptr<FolderLock>> joined = files_.lock_folder(at("save/"), no_wait);
  ASSERT_TRUE(joined.ok() && *joined) << "a second holder in this process joins without waiting";
  first->reset();
  // Both holders share one locked description, which closes only when the last of them lets go.
  EXPECT_TRUE(lock_is_held(folder)) << "held while any holder of this process keeps it";
  joined->reset();
  EXPECT_FALSE(lock_is_held(folder)) << "free once every holder let go";
  EXPECT_EQ(fs::directory_iterator(folder), fs::directory_iterator()) << "no file is made for the lock";

  // The guard's take is alone: a second guard in this process finds it held; the store's take joins it.
  UniqueFd opened = std::move(*open_folder(folder));
  Result<std::unique_ptr<PosixFolderLock>> guard = PosixFolderLock::take_alone(opened.get());
  ASSERT_TRUE(guard.ok() && *guard);
  // take_alone never looks at the table. Its new description conflicts with the first guard's, so
  // the second try finds the folder held and gives no lock.
  Result<std::unique_ptr<PosixFolderLock>> second_guard = PosixFolderLock::take_alone(opened.get());
  ASSERT_TRUE(second_guard.ok());
  EXPECT_EQ(*second_guard, nullptr);
  fs::create_symlink(folder, at("link"));
  // With no keeper, lock_folder joins or takes. The link resolves to the guard's folder, whose
  // device and inode are in the table, so it joins the guard's lock.
  Result<std::unique_ptr<FolderLock>> store = files_.lock_folder(at("link"), no_wait);
  EXPECT_TRUE(store.ok() && *store) << "the same folder through a link is the same lock";
  guard->reset();
  store->reset();
  EXPECT_FALSE(lock_is_held(folder));
}

TEST_F(PosixFilesTest, AKeptFolderIsOnlyJoinedAndOnlyOnceItsKeeperHoldsWhatThePathNames) {
  const std::string folder = at("save");
  fs::create_directory(folder);
  const auto no_wait = std::chrono::milliseconds(0);
  UniqueFd opened = std::move(*open_folder(folder));
  Result<std::unique_ptr<PosixFolderLock>> guard = PosixFolderLock::take_alone(opened.get());
  ASSERT_TRUE(guard.ok() && *guard);
  int asked = 0;
  Status keeper_says = Status::Ok();
  // The keeper is registered under the normal spelling, so "root//save/" matches folder. The
  // lambda counts each time it is asked and answers with keeper_says.
  const KeptPath kept(root_.string() + "//save/", [&] {
    ++asked;
    return keeper_says;
  });

  Result<std::unique_ptr<FolderLock>> joined = files_.lock_folder(folder, no_wait);
  EXPECT_TRUE(joined.ok() && *joined) << "the path names the folder kept: the take joins it";
  EXPECT_EQ(asked, 1) << "the keeper looks before every take";
  joined->reset();

  // The folder kept moved away, and a new one in its place.
  fs::rename(folder, at("moved"));
  fs::create_directory(folder);
  keeper_says = Status::Error("another program holds it now");
  Result<std::unique_ptr<FolderLock>> refused = files_.lock_folder(folder, no_wait);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "another program holds it now");
  EXPECT_FALSE(lock_is_held(folder)) << "a folder the keeper does not hold is never locked";
  // A keeper that says all is well without holding the folder there now.
  keeper_says = Status::Ok();
  // The keeper answers Ok, but join finds no holder for the new folder's device and inode, so the
  // take is refused with the text for kept paths.
  refused = files_.lock_folder(folder, no_wait);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "not the folder this program holds");
  EXPECT_FALSE(lock_is_held(folder));
}

TEST_F(PosixFilesTest, FolderLockNeedsAFolderAndSaysWhatIsThereInstead) {
  const auto no_wait = std::chrono::milliseconds(0);
  // Nothing at the path gives an empty lock rather than an error, and so does a path whose parent
  // is missing as well.
  Result<std::unique_ptr<FolderLock>> nothing = files_.lock_folder(at("missing"), no_wait);
  ASSERT_TRUE(nothing.ok()) << nothing.error();
  EXPECT_EQ(*nothing, nullptr);
  EXPECT_EQ(*files_.lock_folder(at("missing/deeper"), no_wait), nullptr);

  fs::create_symlink(at("nowhere"), at("dangling"));
  EXPECT_EQ(files_.lock_folder(at("dangling"), no_wait).error(), "a link to nothing");
  EXPECT_EQ(files_.create_dirs(at("dangling")).error(), "a link to nothing");
  // Creating below the dangling link names the link at fault by its path, while the folder asked
  // for is named without one.
  EXPECT_EQ(files_.create_dirs(at("dangling/inside")).error(), at("dangling") + ": a link to nothing");
  EXPECT_FALSE(fs::exists(at("nowhere"))) << "nothing is made at the link's target";

  std::ofstream(at("file")) << "x";
  EXPECT_EQ(files_.lock_folder(at("file"), no_wait).error(), os_error_text(ENOTDIR));
  EXPECT_EQ(files_.create_dirs(at("file")).error(), os_error_text(ENOTDIR));
}

TEST_F(PosixFilesTest, FoldersAreMadePrivateWhateverTheUmask) {
  fs::create_directory(at("open"));
  fs::permissions(at("open"), fs::perms(0755), fs::perm_options::replace);
  // A umask of 0377 would leave new folders without owner write or search permission, but the
  // chmod after each mkdir gives 0700 anyway. The old umask is restored before any assertion can
  // end the test.
  const mode_t before = ::umask(0377);
  Status made = files_.create_dirs(at("open/a/b/c"));
  ::umask(before);
  ASSERT_TRUE(made.ok()) << made.error();
  for (const char* folder : {"open/a", "open/a/b", "open/a/b/c"}) {
    EXPECT_EQ(fs::status(at(folder)).permissions(), fs::perms(0700)) << folder;
  }
  EXPECT_EQ(fs::status(at("open")).permissions(), fs::perms(0755)) << "an existing folder keeps its mode";
}

TEST_F(PosixFilesTest, ReadingTakesOnlyRegularFilesAndNoMoreThanTheLimit) {
  std::ofstream(at("file")) << "0123456789";
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  fs::create_symlink(at("fifo"), at("link-to-fifo"));
  // A character device with no end, refused before any read, as the fifo is, so no case hangs.
  fs::create_symlink("/dev/zero", at("zero"));
  fs::create_directory(at("folder"));
  struct Case {
    const char* name;
    std::size_t limit;
    std::optional<std::string> content;  // none: fails with `error`
    std::string error;
  };
  const Case cases[] = {
      {"file", 100, "0123456789", ""},
      {"file", 10, "0123456789", ""},
      {"file", 4, "0123", ""},
      {"fifo", 100, std::nullopt, "not a regular file"},
      {"link-to-fifo", 100, std::nullopt, "not a regular file"},
      {"zero", 100, std::nullopt, "not a regular file"},
      {"folder", 100, std::nullopt, os_error_text(EISDIR)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " with a limit of " + std::to_string(c.limit));
    Result<std::string> read = files_.read_file(at(c.name), c.limit);
    if (c.content) {
      ASSERT_TRUE(read.ok()) << read.error();
      EXPECT_EQ(*read, *c.content);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

TEST_F(PosixFilesTest, RemovingALinkLeavesItsTarget) {
  std::ofstream(at("target")) << "kept";
  fs::create_symlink(at("target"), at("link"));
  EXPECT_TRUE(files_.remove_file(at("link")).ok());
  EXPECT_FALSE(fs::is_symlink(at("link")));
  EXPECT_EQ(*files_.read_file(at("target"), 100), "kept");
}


// Where another user could put a folder or a link of theirs on the path, the path is refused, saying where and whose.
TEST_F(PosixFilesTest, APathAnotherUserCouldChangeIsRefusedSayingWhereAndWhose) {
  if (::getuid() != 0) GTEST_SKIP() << "folders and links of another user need root to make";
  // The expected texts assume the account database names uid 65534 nobody and gid 65534 nogroup,
  // and that the test runs as root.
  const std::string nobody = "nobody (uid 65534), not to root (uid 0)";
  const auto folder = [&](const char* name, fs::perms mode, gid_t group = 0, uid_t owner = 0) {
    fs::create_directory(at(name));
    fs::permissions(at(name), mode, fs::perm_options::replace);
    EXPECT_EQ(::chown(at(name).c_str(), owner, group), 0);
    return at(name);
  };
  const auto link_of_nobody = [&](const std::string& target, const char* name) {
    fs::create_directory_symlink(target, at(name));
    EXPECT_EQ(::lchown(at(name).c_str(), 65534, 65534), 0);
    return at(name);
  };
  // The sticky bit stops anyone but an entry's owner from moving it. So the sticky folder that
  // everyone may write is accepted, while the plain 0777 folder is not.
  const std::string open_to_all = folder("open", fs::perms(0777)), shared = folder("shared", fs::perms(01777));
  const std::string of_nobody = folder("of-nobody", fs::perms(0755), 65534, 65534);
  // The group of nobody, whose own group it is; root's, whose only member is root.
  const std::string group_shared = folder("group-shared", fs::perms(0775), 65534);
  const std::string group_own = folder("group-own", fs::perms(0775), 0);
  const std::string links = folder("links", fs::perms(0755));
  const std::string nobodys_link = link_of_nobody(group_own, "links/to-own");
  struct Case {
    std::string path, refused;  // empty: taken
  };
  const auto lies_in = [](const std::string& where, const std::string& whose) {
    return "lies in " + where + ", which belongs to " + whose;
  };
  const std::string everyone = "root (uid 0) but every user may write to (mode 0777)";
  // Each case pairs a path with the expected refusal, which is empty when the path is accepted.
  // "links/../open/app" is refused in open because ".." steps back from the folder reached so far.
  // nobody's link is refused with one text as the path's last name, and with another text naming
  // the link when the path goes through it.
  const Case cases[] = {
      {open_to_all + "/app", lies_in(open_to_all, everyone)},
      {open_to_all + "/below/app", lies_in(open_to_all, everyone)},
      {links + "/../open/app", lies_in(open_to_all, everyone)},
      {shared + "/app", ""},
      {of_nobody + "/app", lies_in(of_nobody, nobody)},
      {group_shared + "/app",
       lies_in(group_shared, "root (uid 0) but the group nogroup (gid 65534) may write to (mode 0775)")},
      {group_own + "/app", ""},
      {nobodys_link, "is a link that belongs to " + nobody},
      {nobodys_link + "/app", "goes through the link " + nobodys_link + ", which belongs to " + nobody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Status checked = check_path_of_own(c.path);
    EXPECT_EQ(checked.ok() ? "" : checked.error(), c.refused);
  }
}

}  // namespace
}  // namespace platform
