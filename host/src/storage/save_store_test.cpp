/*
 * Checks the save store against real files under a fresh temporary XDG_DATA_HOME, with one fixture
 * per test. Table-driven tests set up "save.json", "save.bak" and the bare "save.tmp", run one
 * command, then compare both the answer and the files left behind. FailingFiles passes each call
 * through to PosixFiles, except for one chosen operation that it makes fail, which covers failures
 * a real folder cannot produce. Forked helpers hold the folder lock or run commands as another
 * user. Some tests need root and skip without it.
 */
#include "storage/save_store.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "platform/linux/posix_files.h"
#include "shell/guarded.h"

namespace storage {
namespace {

namespace fs = std::filesystem;

// The store's answer texts are written out here as literals, because the store keeps its own
// copies in an anonymous namespace. A change to the store's wording therefore shows up as a
// failing comparison.
constexpr const char* kCorrupt = "Save corrompido; arquivo preservado para recuperação.";
constexpr const char* kBothBad = "Save e backup inválidos; arquivos preservados.";
constexpr const char* kInvalid = "Invalid save payload";
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";

// A save text of exactly `size` bytes.
std::string save_of_size(std::size_t size) {
  // The head is 20 bytes and the tail 2, so size must be at least 22; a smaller size would wrap
  // the unsigned subtraction. For example, save_of_size(30) pads with 8 'x' bytes.
  const std::string head = "{\"version\":1,\"pad\":\"";
  const std::string tail = "\"}";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// An object `depth` levels deep: the save object itself, then arrays or objects inside it.
std::string nested(int depth, bool objects) {
  // The loop runs depth - 1 times because the save object itself is the first level. For example,
  // nested(3, false) gives {"version":1,"n":[[0]]}: the object plus two arrays. nested(1, ...)
  // gives {"version":1,"n":0}.
  std::string open, close;
  for (int i = 1; i < depth; ++i) {
    open += objects ? "{\"a\":" : "[";
    close += objects ? "}" : "]";
  }
  return "{\"version\":1,\"n\":" + open + "0" + close + "}";
}

// Each case pins one rule of is_valid_save. Duplicate "version" keys and an underflowing 1e-400
// are accepted, while an overflowing 1e400, a vertical tab (which is not JSON white space) and a
// lone surrogate escape are refused.
TEST(IsValidSave, AcceptsOnlyStrictJsonObjectsWithVersion) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The NUL cases build std::string with an explicit length so the NUL survives. For example,
  // {"version":1} is 13 bytes, and the length 14 keeps the NUL after it.
  const Case cases[] = {
      {R"({"version":1})", true},
      {" \t\r\n{\"version\":null}\n ", true},
      {R"({"version":"1","tank":{"fish":[1,2.5e3,-0,true,false,null]}})", true},
      {R"({"vers\u0069on":1})", true},
      {R"({"version":1,"version":2})", true},
      {R"({"version":1e-400})", true},
      {R"({"a":1,"version":{}})", true},
      {R"({"a":{"version":1}})", false},
      {"{}", false},
      {R"([{"version":1}])", false},
      {"null", false},
      {"1", false},
      {R"("version")", false},
      {"", false},
      {"   ", false},
      {R"({"version":1} {})", false},
      {R"({"version":1}x)", false},
      {std::string("{\"version\":1}\0", 14), false},
      {std::string("{\"version\":1}\0 trailing", 23), false},
      {std::string("{\"version\":\"a\0b\"}", 17), false},
      {R"({"version":1,})", false},
      {R"({"version":[1,2,]})", false},
      {R"({"version":1}// note)", false},
      {R"(/* note */{"version":1})", false},
      {"\xEF\xBB\xBF{\"version\":1}", false},
      {"\v{\"version\":1}", false},
      {R"({'version':1})", false},
      {R"({version:1})", false},
      {R"({"version":01})", false},
      {R"({"version":1.})", false},
      {R"({"version":+1})", false},
      {R"({"version":NaN})", false},
      {R"({"version":Infinity})", false},
      {R"({"version":1e400})", false},
      {R"({"version":-1e400})", false},
      {R"({"version":"\x41"})", false},
      {"{\"version\":\"tab\there\"}", false},
      {R"({"version":"\ud800"})", false},
      {"{\"version\":\"\xC3\x28\"}", false},
      {"{\"version\":1", false},
      {nested(127, false), true},
      {nested(128, false), false},
      {nested(127, true), true},
      {nested(128, true), false},
      {save_of_size(MAX_SAVE_BYTES), true},
  };
  for (const Case& c : cases) {
    // The message is cut at 80 bytes so that the 2,000,000-byte case cannot flood the output.
    EXPECT_EQ(is_valid_save(c.text), c.valid) << c.text.substr(0, 80);
  }
}

// One file of the save folder as a test sets it up or finds it.
struct Entry {
  // A folder and a missing name are distinct kinds, so a case can tell a read error (a folder in
  // the file's place) from an absent file.
  enum Kind { kAbsent, kFile, kFolder } kind = kAbsent;
  std::string bytes;
  // The defaulted equality compares both kind and bytes, which lets one EXPECT_EQ on a Disk check
  // all three names at once.
  bool operator==(const Entry&) const = default;
};
Entry absent() { return {}; }
Entry file(std::string bytes) { return {Entry::kFile, std::move(bytes)}; }
Entry folder() { return {Entry::kFolder, {}}; }

// gtest prints Entry with this operator when an expectation fails. File contents are cut at 60
// bytes so the largest save stays readable in the output.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
  if (e.kind == Entry::kAbsent) return out << "absent";
  if (e.kind == Entry::kFolder) return out << "a folder";
  return out << "file \"" << e.bytes.substr(0, 60) << (e.bytes.size() > 60 ? "...\"" : "\"");
}

// tmp is the bare "save.tmp" name. The suffixed staging files that write_save creates are checked
// separately through staged().
struct Disk {
  Entry json, bak, tmp;
  bool operator==(const Disk&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Disk& d) {
  return out << "{json: " << d.json << ", bak: " << d.bak << ", tmp: " << d.tmp << "}";
}

class SaveStoreTest : public ::testing::Test {
 protected:
  // mkdtemp makes a unique folder per test, and XDG_DATA_HOME points save_dir at it. dir_ is only
  // a path at this point, so every test starts with no save folder.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "glimmerdeep-store-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    data_ = pattern;
    ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
    dir_ = data_ / "com.glimmerdeep.app";
  }
  void TearDown() override { fs::remove_all(data_); }

  // An absent entry writes nothing and does not create the folder, so a case of all absent entries
  // leaves dir_ missing. A folder entry is given a child so that it is not empty.
  void put(const char* name, const Entry& e) {
    const fs::path path = dir_ / name;
    if (e.kind == Entry::kAbsent) return;
    fs::create_directories(dir_);
    if (e.kind == Entry::kFolder) {
      fs::create_directories(path / "inside");
      return;
    }
    // The stream is opened in binary mode so that NUL bytes and invalid UTF-8 reach the disk
    // unchanged.
    std::ofstream(path, std::ios::binary) << e.bytes;
  }
  void arrange(const Disk& d) {
    put(kSaveFileName, d.json);
    put(kBackupFileName, d.bak);
    put(kStagingFileName, d.tmp);
  }
  // is_directory is tested first so that a folder reports as a folder. Both checks follow links,
  // so a dangling link reads as absent and a link to a file reads as that file's bytes.
  Entry look(const char* name) const {
    const fs::path path = dir_ / name;
    if (fs::is_directory(path)) return folder();
    if (!fs::exists(path)) return absent();
    std::ifstream in(path, std::ios::binary);
    return file(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  Disk disk() const { return {look(kSaveFileName), look(kBackupFileName), look(kStagingFileName)}; }
  // Every name in the save folder, in order.
  std::set<std::string> names() const {
    // A set ignores directory order, and a missing folder gives an empty set, so the load cases
    // can compare names before and after even when there is no folder.
    std::set<std::string> found;
    if (!fs::is_directory(dir_)) return found;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) found.insert(e.path().filename().string());
    return found;
  }
  // The staging files of this version ("save.tmp-" and a suffix) in the folder.
  std::vector<std::string> staged() const {
    // Only names with the "-" suffix are counted, so a folder named exactly "save.tmp" does not
    // count as staging left behind.
    std::vector<std::string> names;
    if (!fs::is_directory(dir_)) return names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(std::string(kStagingFileName) + "-")) names.push_back(name);
    }
    return names;
  }

  fs::path data_, dir_;
  // One StorageLock serves every command in a test, as a single program would use it. Tests that
  // fork make their own lock in the child.
  StorageLock lock_;
  platform::PosixFiles files_;
};

// A and B differ only in coins, which is enough to tell which text a file or answer holds.
const std::string A = R"({"version":1,"coins":10})";
const std::string B = R"({"version":1,"coins":20})";
// The 0xFF byte is outside every lead-byte range that is_utf8 accepts, so reading this text fails
// before its validity is ever checked.
const std::string kNotUtf8Bytes = "{\"version\":1,\"name\":\"\xFF\xFE\"}";

// save_dir only joins paths, so this data folder does not need to exist. The variable stays set
// for later tests, and each fixture's SetUp overrides it.
TEST(SaveDir, IsTheDataFolderJoinedWithTheIdentifier) {
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  platform::PosixFiles files;
  platform::Result<std::string> dir = save_dir(files);
  ASSERT_TRUE(dir.ok());
  EXPECT_EQ(*dir, "/srv/data/com.glimmerdeep.app");
}

TEST_F(SaveStoreTest, LoadAnswersTheCurrentTheBackupNothingOrTheRightFailure) {
  struct Case {
    const char* name;
    Disk before;
    std::optional<std::string> text;   // the answer when it is not an error
    std::optional<std::string> error;  // the error text otherwise
  };
  // A load answers the bytes exactly as stored, so the surrounding white space must come back
  // unchanged.
  const std::string spaced = "\n  " + A + "  \n";
  const std::string version_text = R"({"version":"one"})";
  // Failures of "save.json" carry its path and ": " in front, as failed_at builds them. The
  // store's own damage texts carry no path.
  const std::string current = (dir_ / kSaveFileName).string() + ": ";
  // Some traces: for "not UTF-8 skips the backup", read_save_file fails on "save.json" and load
  // returns that error before it reads "save.bak". For "too long a backup", the read stops at
  // MAX_SAVE_BYTES + 1 bytes and skips the UTF-8 check; the read succeeds but the text is not
  // storable, so both files count as invalid and the answer is kBothBad.
  const Case cases[] = {
      {"no files", {}, std::nullopt, std::nullopt},
      {"valid current", {file(A), file(B), absent()}, A, std::nullopt},
      {"white space kept", {file(spaced), absent(), absent()}, spaced, std::nullopt},
      {"string version passes", {file(version_text), absent(), absent()}, version_text, std::nullopt},
      {"empty object falls back", {file("{}"), file(B), absent()}, B, std::nullopt},
      {"list falls back", {file("[1]"), file(B), absent()}, B, std::nullopt},
      {"null falls back", {file("null"), file(B), absent()}, B, std::nullopt},
      {"number falls back", {file("7"), file(B), absent()}, B, std::nullopt},
      {"trailing text falls back", {file(A + "x"), file(B), absent()}, B, std::nullopt},
      {"empty file falls back", {file(""), file(B), absent()}, B, std::nullopt},
      {"a staging file is never read", {file("{}"), file(B), file(A)}, B, std::nullopt},
      {"not UTF-8 skips the backup", {file(kNotUtf8Bytes), file(B), absent()}, std::nullopt, current + kNotUtf8},
      {"unreadable current", {folder(), file(B), absent()}, std::nullopt, current + platform::os_error_text(EISDIR)},
      {"invalid, no backup", {file("{}"), absent(), absent()}, std::nullopt, kCorrupt},
      {"invalid, backup not UTF-8", {file("{}"), file(kNotUtf8Bytes), absent()}, std::nullopt, kCorrupt},
      {"invalid, backup unreadable", {file("{}"), folder(), absent()}, std::nullopt, kCorrupt},
      {"both invalid", {file("{}"), file("[]"), absent()}, std::nullopt, kBothBad},
      {"only a backup", {absent(), file(B), absent()}, B, std::nullopt},
      // With no save there is nothing to recover: a new game starts beside the backup, which stays.
      {"only an invalid backup", {absent(), file("[]"), absent()}, std::nullopt, std::nullopt},
      {"only an empty object as backup", {absent(), file("{}"), absent()}, std::nullopt, std::nullopt},
      {"only a backup not UTF-8", {absent(), file(kNotUtf8Bytes), absent()}, std::nullopt, std::nullopt},
      {"only an unreadable backup", {absent(), folder(), absent()}, std::nullopt, std::nullopt},
      {"too long a save falls back", {file(save_of_size(MAX_SAVE_BYTES + 1)), file(B), absent()}, B, std::nullopt},
      {"too long a backup", {file("{}"), file(save_of_size(MAX_SAVE_BYTES + 1)), absent()}, std::nullopt, kBothBad},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one fixture, so the folder is wiped and rebuilt before each case.
    fs::remove_all(dir_);
    arrange(c.before);
    const bool had_folder = fs::exists(dir_);
    const std::set<std::string> names_before = names();

    platform::Result<std::optional<std::string>> got = load_save(lock_, files_);

    if (c.error) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), *c.error);
    } else {
      ASSERT_TRUE(got.ok()) << got.error();
      EXPECT_EQ(*got, c.text);
    }
    // These three checks hold load_save to the rule that a load creates, changes and removes
    // nothing.
    EXPECT_EQ(disk(), c.before) << "a load changes no file";
    EXPECT_EQ(names(), names_before) << "a load makes no file";
    EXPECT_EQ(fs::exists(dir_), had_folder) << "a load creates no folder";
  }
}

TEST_F(SaveStoreTest, WriteLeavesTheFilesAsEachOutcomeRequires) {
  struct Case {
    const char* name;
    Disk before;
    std::string payload;
    std::optional<std::string> error;
    Disk after;
  };
  const std::string big = save_of_size(MAX_SAVE_BYTES);
  const std::string spaced = " \n" + B + "\t\n";
  const std::string current = (dir_ / kSaveFileName).string() + ": ", backup = (dir_ / kBackupFileName).string() + ": ";
  // Some traces: with "save.json" not UTF-8, the new text is staged first, then reading the
  // current file fails; write_save removes the staging file and answers the read error. With a
  // folder at "save.bak", replace_file fails there, so the error names the backup. A bare
  // "save.tmp" file is removed by remove_staging, while a folder of that name stays because
  // remove_staging ignores a failed removal.
  const Case cases[] = {
      {"first write", {}, A, std::nullopt, {file(A), absent(), absent()}},
      {"valid current becomes the backup", {file(A), file("old"), absent()}, B, std::nullopt, {file(B), file(A), absent()}},
      {"invalid current is not backed up", {file("{}"), file(A), absent()}, B, std::nullopt, {file(B), file(A), absent()}},
      {"left-over staging file is removed", {file(A), absent(), file("partial")}, B, std::nullopt, {file(B), file(A), absent()}},
      {"only a backup: it is kept", {absent(), file(A), absent()}, B, std::nullopt, {file(B), file(A), absent()}},
      {"an invalid backup stays until a valid save replaces it", {absent(), file("[]"), absent()}, B, std::nullopt,
       {file(B), file("[]"), absent()}},
      {"too long a current is not backed up", {file(save_of_size(MAX_SAVE_BYTES + 1)), file(A), absent()}, B,
       std::nullopt, {file(B), file(A), absent()}},
      {"stored as sent", {}, spaced, std::nullopt, {file(spaced), absent(), absent()}},
      {"largest payload", {}, big, std::nullopt, {file(big), absent(), absent()}},
      {"depth 127", {}, nested(127, false), std::nullopt, {file(nested(127, false)), absent(), absent()}},
      {"one byte too long", {file(A), absent(), absent()}, save_of_size(MAX_SAVE_BYTES + 1), kInvalid, {file(A), absent(), absent()}},
      {"depth 128", {file(A), absent(), absent()}, nested(128, false), kInvalid, {file(A), absent(), absent()}},
      {"byte-order mark", {file(A), absent(), absent()}, "\xEF\xBB\xBF" + B, kInvalid, {file(A), absent(), absent()}},
      {"no version", {}, R"({"coins":1})", kInvalid, {}},
      {"current not UTF-8", {file(kNotUtf8Bytes), file(A), absent()}, B, current + kNotUtf8,
       {file(kNotUtf8Bytes), file(A), absent()}},
      {"a folder named save.tmp is left alone", {file(A), file("old"), folder()}, B, std::nullopt,
       {file(B), file(A), folder()}},
      {"current unreadable", {folder(), file(A), absent()}, B, current + platform::os_error_text(EISDIR),
       {folder(), file(A), absent()}},
      {"backup path taken by a folder", {file(A), folder(), absent()}, B, backup + platform::os_error_text(EISDIR),
       {file(A), folder(), absent()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    arrange(c.before);
    const bool had_folder = fs::exists(dir_);

    platform::Status got = write_save(lock_, c.payload, files_);

    if (c.error) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error(), *c.error);
    } else {
      EXPECT_TRUE(got.ok()) << got.error();
    }
    EXPECT_EQ(disk(), c.after);
    EXPECT_EQ(staged(), std::vector<std::string>()) << "a write leaves no staging file behind";
    // is_storable_save runs before create_dirs, so a refused payload must leave the folder exactly
    // as it was found.
    if (c.error == kInvalid) {
      EXPECT_EQ(fs::exists(dir_), had_folder) << "a refused payload creates no folder";
    }
  }
}

TEST_F(SaveStoreTest, TwoWritesKeepTheFirstAsBackupAndLoadGivesTheSecond) {
  ASSERT_TRUE(write_save(lock_, A, files_).ok());
  ASSERT_TRUE(write_save(lock_, B, files_).ok());
  // After the second write, B is current and the first write's A has become the backup.
  EXPECT_EQ(disk(), (Disk{file(B), file(A), absent()}));
  platform::Result<std::optional<std::string>> loaded = load_save(lock_, files_);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, B);
}

TEST_F(SaveStoreTest, WriteNeverWritesThroughALinkInTheFolder) {
  const std::string outside = R"({"version":1,"outside":true})";
  // In the "save.json" case, the link's target is a valid save, so put_in_place reads it through
  // the link and copies it into the backup. The new text then replaces the link itself rather than
  // the target.
  struct Case {
    const char* link;  // the name in the save folder that links to a file elsewhere
    Entry current;     // "save.json" when the link is not that name
    std::string backup;
  };
  const Case cases[] = {
      {kStagingFileName, file(A), A},
      {kBackupFileName, file(A), A},
      {kSaveFileName, absent(), outside},  // read through the link, but replaced by a file of its own
  };
  const fs::path elsewhere = data_ / "elsewhere";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(dir_);
    std::ofstream(elsewhere, std::ios::binary) << outside;
    fs::create_directories(dir_);
    put(kSaveFileName, c.current);
    fs::create_symlink(elsewhere, dir_ / c.link);

    platform::Status got = write_save(lock_, B, files_);

    ASSERT_TRUE(got.ok()) << got.error();
    // The name is resolved from dir_, so "../elsewhere" reaches the link target in data_.
    EXPECT_EQ(look("../elsewhere"), file(outside)) << "the link's target is untouched";
    EXPECT_FALSE(fs::is_symlink(dir_ / kSaveFileName));
    EXPECT_FALSE(fs::is_symlink(dir_ / kBackupFileName));
    EXPECT_EQ(disk(), (Disk{file(B), file(c.backup), absent()}));
  }
}

// Free blocks of the file system that holds path.
unsigned long free_blocks(const fs::path& path) {
  struct statvfs info {};
  // A failed statvfs gives 0, which the ASSERT_GT after the setup turns into a test failure.
  return ::statvfs(path.c_str(), &info) == 0 ? info.f_bfree : 0;
}

TEST_F(SaveStoreTest, BackupThatDoesNotFitKeepsTheOldOneAndGivesBackTheRoom) {
  // A 16-page tmpfs as the data folder, in a mount namespace of this process's own so that it
  // cannot outlive the test.
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::string size = "size=" + std::to_string(16 * page);
  // Making "/" recursively private keeps the new tmpfs mount inside this process's own mount
  // namespace. The mount hides everything SetUp left in data_, so arrange builds dir_ again on the
  // tmpfs.
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", data_.c_str(), "tmpfs", 0, size.c_str()) != 0) {
    GTEST_SKIP() << "a small tmpfs needs the right to mount (root): " << std::strerror(errno);
  }
  struct Unmount {
    const fs::path& at;
    // MNT_DETACH lets the unmount go through even while something still refers to the mount.
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{data_};

  // Four pages of save, one of backup and eight of something else leave three free: room for the
  // new text but not for it and a copy of the current save.
  const std::string current = save_of_size(4 * static_cast<std::size_t>(page));
  const std::string old_backup = R"({"version":0})";
  arrange({file(current), file(old_backup), absent()});
  std::ofstream(data_ / "filler", std::ios::binary) << std::string(8 * static_cast<std::size_t>(page), 'f');
  const unsigned long free_before = free_blocks(data_);
  ASSERT_GT(free_before, 0u);

  // Trace: staging B fits in the free room, but staging the 4-page copy of the current save fails
  // with ENOSPC. put_in_place reports that failure under the backup's path, and write_save removes
  // B's staging file, which gives its blocks back.
  platform::Status got = write_save(lock_, B, files_);

  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), (dir_ / kBackupFileName).string() + ": " + platform::os_error_text(ENOSPC));
  EXPECT_EQ(disk(), (Disk{file(current), file(old_backup), absent()})) << "the old backup is whole";
  EXPECT_EQ(staged(), std::vector<std::string>());
  EXPECT_EQ(free_blocks(data_), free_before) << "the failed write gives back the room it took";

  fs::remove(data_ / "filler");
  // With the filler gone there is room for the copy, so the old current save becomes the backup.
  platform::Status again = write_save(lock_, B, files_);
  EXPECT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(disk(), (Disk{file(B), file(current), absent()}));
}

TEST_F(SaveStoreTest, WriteFailsWhenTheSaveFolderCannotBeMade) {
  // A regular file sits where the save folder belongs, so create_dirs fails with ENOTDIR, and the
  // file must survive the attempt.
  std::ofstream(dir_) << "a file where the folder belongs";
  platform::Status got = write_save(lock_, A, files_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), dir_.string() + ": " + platform::os_error_text(ENOTDIR));
  EXPECT_TRUE(fs::is_regular_file(dir_));
}

// The test expects each command on a poisoned lock to answer the lock's text without touching the
// disk, not even creating the folder.
TEST_F(SaveStoreTest, PoisonedLockAnswersItsTextAndTouchesNothing) {
  lock_.poison();
  platform::Status wrote = write_save(lock_, A, files_);
  platform::Result<std::optional<std::string>> loaded = load_save(lock_, files_);
  ASSERT_FALSE(wrote.ok());
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(wrote.error(), shell::kPoisonedLock);
  EXPECT_EQ(loaded.error(), shell::kPoisonedLock);
  EXPECT_FALSE(fs::exists(dir_));
}

// The real files with one operation made to fail, for the failures a real folder cannot produce.
class FailingFiles final : public platform::Files {
 public:
  // Each value names the single operation that fails; kNothing passes every call through to
  // PosixFiles.
  enum Op { kNothing, kDataDir, kStage, kReplaceSave, kSyncFolder };
  explicit FailingFiles(Op fail) : fail_(fail) {}
  platform::Result<std::string> app_data_dir() override {
    if (fail_ == kDataDir) return platform::Result<std::string>::Error("unknown path");
    return real_.app_data_dir();
  }
  bool exists(const std::string& path) override { return real_.exists(path); }
  platform::Result<std::string> read_file(const std::string& path, std::size_t limit) override {
    return real_.read_file(path, limit);
  }
  platform::Result<std::vector<std::string>> list_dir(const std::string& path) override {
    return real_.list_dir(path);
  }
  platform::Status create_dirs(const std::string& path) override { return real_.create_dirs(path); }
  platform::Result<std::unique_ptr<platform::FolderLock>> lock_folder(const std::string& path,
                                                                      std::chrono::milliseconds patience) override {
    return real_.lock_folder(path, patience);
  }
  platform::Result<std::string> write_new_file_synced(const std::string& prefix, std::string_view data) override {
    // Every staging write fails, so the new save's own staging, which comes first, is the one that
    // stops the write.
    if (fail_ == kStage) return platform::Result<std::string>::Error(platform::os_error_text(ENOSPC));
    return real_.write_new_file_synced(prefix, data);
  }
  platform::Status replace_file(const std::string& source, const std::string& target) override {
    // Only the move onto "save.json" fails. The backup move earlier in put_in_place goes through,
    // which lets a test see the state between the two moves.
    if (fail_ == kReplaceSave && target.ends_with(kSaveFileName)) {
      return platform::Status::Error(platform::os_error_text(EIO));
    }
    return real_.replace_file(source, target);
  }
  platform::Status sync_folder(const std::string& path) override {
    if (fail_ == kSyncFolder) return platform::Status::Error(platform::os_error_text(EIO));
    return real_.sync_folder(path);
  }
  platform::Status remove_file(const std::string& path) override { return real_.remove_file(path); }

 private:
  Op fail_;
  platform::PosixFiles real_;
};

TEST_F(SaveStoreTest, FailedReplaceKeepsTheCurrentFileAfterTheBackupCopy) {
  arrange({file(A), file("old"), absent()});
  FailingFiles files(FailingFiles::kReplaceSave);

  // Trace: B is staged, the current A is copied and moved onto "save.bak", and then the move onto
  // "save.json" fails. Both files end up holding A, and A is still what a load answers.
  platform::Status got = write_save(lock_, B, files);

  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), (dir_ / kSaveFileName).string() + ": " + platform::os_error_text(EIO));
  EXPECT_EQ(disk(), (Disk{file(A), file(A), absent()}));
  EXPECT_EQ(staged(), std::vector<std::string>());
  platform::Result<std::optional<std::string>> loaded = load_save(lock_, files_);
  ASSERT_TRUE(loaded.ok());
  EXPECT_EQ(*loaded, A);
}

TEST_F(SaveStoreTest, FailedFolderFlushAfterTheMoveAnswersWhatIsOnDisk) {
  arrange({file(A), file("old"), absent()});
  FailingFiles files(FailingFiles::kSyncFolder);

  // put_in_place only prints a failed folder flush to standard error. The text is already in
  // place, so the write answers success.
  platform::Status got = write_save(lock_, B, files);

  EXPECT_TRUE(got.ok()) << "the new text is in place, so the write must not answer an error: " << got.error();
  EXPECT_EQ(disk(), (Disk{file(B), file(A), absent()}));
}

TEST_F(SaveStoreTest, UnresolvedDataFolderAnswersTheResolverText) {
  FailingFiles files(FailingFiles::kDataDir);
  platform::Status wrote = write_save(lock_, A, files);
  platform::Result<std::optional<std::string>> loaded = load_save(lock_, files);
  ASSERT_FALSE(wrote.ok());
  ASSERT_FALSE(loaded.ok());
  // save_dir passes the resolver's text through without adding a path, because there is no folder
  // to name yet.
  EXPECT_EQ(wrote.error(), "unknown path");
  EXPECT_EQ(loaded.error(), "unknown path");
  // An error answered from inside the lock leaves it usable; only poison() is shown poisoning it.
  EXPECT_FALSE(lock_.poisoned());
}

// Runs `fn` in a child process as the user nobody and answers what it returned.
std::string as_nobody(const std::function<std::string()>& fn) {
  // The child's answer comes back through a pipe because it runs in a separate address space.
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    // Groups go first, then the gid, then the uid, because once the uid is no longer root the
    // process could no longer change its groups or gid.
    std::string said = ::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                               ::setresuid(65534, 65534, 65534) == 0
                           ? fn()
                           : "cannot become nobody";
    (void)!::write(out[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string said;
  char chunk[4096];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return said;
}

std::string answer_of(const platform::Result<std::optional<std::string>>& loaded) {
  // Turning both kinds of result into strings lets one EXPECT_EQ compare loads and writes alike.
  // "none" stands for no save.
  if (!loaded.ok()) return "error: " + loaded.error();
  return loaded->value_or("none");
}
std::string answer_of(const platform::Status& wrote) { return wrote.ok() ? "ok" : "error: " + wrote.error(); }

TEST_F(SaveStoreTest, EveryFailedFileOperationNamesTheFileItConcerns) {
  const std::string current = (dir_ / kSaveFileName).string(), backup = (dir_ / kBackupFileName).string();
  struct Case {
    const char* name;
    std::function<void()> arrange;
    FailingFiles::Op fail;
    bool load;           // the command: load_save, else write_save of B
    std::string answer;  // what it answers
  };
  // For the case of the save folder under a dangling data link, the expected text carries two
  // prefixes: create_dirs names data_, and failed_at then prefixes dir_.
  const Case cases[] = {
      {"reading a save that is a folder", [&] { arrange({folder(), absent(), absent()}); }, FailingFiles::kNothing,
       true, "error: " + current + ": " + platform::os_error_text(EISDIR)},
      {"reading a save that is not UTF-8", [&] { arrange({file(kNotUtf8Bytes), absent(), absent()}); },
       FailingFiles::kNothing, true, "error: " + current + ": " + kNotUtf8},
      {"reading a save that is a FIFO", [&] { fs::create_directories(dir_); ::mkfifo(current.c_str(), 0600); },
       FailingFiles::kNothing, true, "error: " + current + ": not a regular file"},
      {"locking a save folder that links to nothing", [&] { fs::create_directory_symlink(data_ / "gone", dir_); },
       FailingFiles::kNothing, true, "error: " + dir_.string() + ": a link to nothing"},
      // The backup is only read when the save is damaged: a folder in its place stops no load.
      {"loading beside a folder at save.bak", [&] { arrange({file(A), folder(), absent()}); }, FailingFiles::kNothing,
       true, A},
      {"putting the backup in place of a folder", [&] { arrange({file(A), folder(), absent()}); },
       FailingFiles::kNothing, false, "error: " + backup + ": " + platform::os_error_text(EISDIR)},
      {"making the save folder where a file is", [&] { std::ofstream(dir_) << "a file"; }, FailingFiles::kNothing,
       false, "error: " + dir_.string() + ": " + platform::os_error_text(ENOTDIR)},
      {"making the save folder under a link to nothing",
       [&] {
         fs::remove(data_);
         fs::create_directory_symlink(data_.string() + "-gone", data_);
       },
       FailingFiles::kNothing, false, "error: " + dir_.string() + ": " + data_.string() + ": a link to nothing"},
      {"staging the new save", [&] { arrange({file(A), absent(), absent()}); }, FailingFiles::kStage, false,
       "error: " + current + ": " + platform::os_error_text(ENOSPC)},
      {"moving the new save into place", [&] { arrange({file(A), absent(), absent()}); }, FailingFiles::kReplaceSave,
       false, "error: " + current + ": " + platform::os_error_text(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(data_);  // a link, when the last case left one there
    fs::create_directories(data_);
    c.arrange();
    FailingFiles files(c.fail);
    EXPECT_EQ(c.load ? answer_of(load_save(lock_, files)) : answer_of(write_save(lock_, B, files)), c.answer);
  }
}

TEST_F(SaveStoreTest, TheLockNeedsNoFileTheUserCanWrite) {
  if (::getuid() != 0) GTEST_SKIP() << "files of another user need root to make";
  struct Case {
    const char* name;
    // The folder is given to nobody's ids before each arrange step runs, so files made in that
    // step stay root's.
    std::function<void()> arrange;  // after "save.json" holds A, in a folder of nobody's
    std::string wrote;
  };
  const Case cases[] = {
      {"a lock file of root's, left by a run under sudo",
       [&] { std::ofstream(dir_ / "save.lock") << ""; fs::permissions(dir_ / "save.lock", fs::perms(0600)); },
       "ok"},
      {"a lock file that is a link", [&] { fs::create_symlink(data_ / "elsewhere", dir_ / "save.lock"); }, "ok"},
      {"a lock file that is a folder", [&] { fs::create_directory(dir_ / "save.lock"); }, "ok"},
      {"a folder its user cannot write", [&] { fs::permissions(dir_, fs::perms(0555), fs::perm_options::replace); },
       "error: " + (dir_ / kSaveFileName).string() + ": " + platform::os_error_text(EACCES)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    arrange({file(A), absent(), absent()});
    for (const fs::path& p : {data_, dir_, dir_ / kSaveFileName}) ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0);
    c.arrange();
    const std::set<std::string> before = names();

    const std::string said = as_nobody([&] {
      StorageLock lock;
      platform::PosixFiles files;
      const std::string loaded = answer_of(load_save(lock, files));
      // The names are compared inside the child, so it also checks that a load as nobody makes no
      // file.
      const std::string unchanged = names() == before ? "unchanged" : "changed";
      const std::string wrote = answer_of(write_save(lock, B, files));
      return loaded + "|" + unchanged + "|" + wrote + "|" + answer_of(load_save(lock, files));
    });

    // The last load answers B only when the write succeeded; otherwise A must still be the save.
    const std::string now = c.wrote == "ok" ? B : A;
    EXPECT_EQ(said, A + "|unchanged|" + c.wrote + "|" + now);
    // The folder's write permission is given back before the next case rebuilds it.
    fs::permissions(dir_, fs::perms(0700), fs::perm_options::replace);
  }
}

// Another program holding the save folder's lock until told to let go.
class OtherHolder {
 public:
  // The child takes an exclusive flock on the folder and reports '1' or '0' through ready. The
  // constructor blocks on that byte, so it returns only once the lock is held or has failed.
  explicit OtherHolder(const fs::path& folder) {
    int ready[2];
    // If either pipe fails, child_ stays -1, holding() answers false, and let_go does nothing.
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
      const char taken = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
      (void)!::write(ready[1], &taken, 1);
      // The child blocks here, still holding the lock, until let_go writes a byte.
      char go;
      (void)!::read(release_[0], &go, 1);
      ::_exit(0);
    }
    char taken = '0';
    holding_ = ::read(ready[0], &taken, 1) == 1 && taken == '1';
    ::close(ready[0]);
    ::close(ready[1]);
  }
  ~OtherHolder() { let_go(); }
  bool holding() const { return holding_; }
  // Setting child_ to -1 makes a second call a no-op. That allows a test to release early and
  // still run the destructor, which releases the child even when an assertion ends the test first.
  void let_go() {
    if (child_ <= 0) return;
    (void)!::write(release_[1], "x", 1);
    ::waitpid(child_, nullptr, 0);
    ::close(release_[0]);
    ::close(release_[1]);
    child_ = -1;
  }

 private:
  int release_[2] = {-1, -1};
  pid_t child_ = -1;
  bool holding_ = false;
};

TEST_F(SaveStoreTest, AFolderHeldByAnotherProgramIsAnsweredAfterABoundedWait) {
  arrange({file(A), file("old"), absent()});
  OtherHolder other(dir_);
  ASSERT_TRUE(other.holding());
  const std::string expected = dir_.string() + ": held by another program";

  const auto start = std::chrono::steady_clock::now();
  platform::Result<std::optional<std::string>> loaded = load_save(lock_, files_);
  platform::Status wrote = write_save(lock_, B, files_);
  const auto waited = std::chrono::steady_clock::now() - start;

  ASSERT_FALSE(loaded.ok());
  ASSERT_FALSE(wrote.ok());
  EXPECT_EQ(loaded.error(), expected);
  EXPECT_EQ(wrote.error(), expected);
  // Each of the two commands waits the full patience before giving up, so the total is at least
  // twice kFolderPatience.
  EXPECT_GE(waited, 2 * kFolderPatience) << "each command waits for the holder before it gives up";
  EXPECT_EQ(disk(), (Disk{file(A), file("old"), absent()}));
  EXPECT_FALSE(lock_.poisoned());

  other.let_go();
  EXPECT_TRUE(write_save(lock_, B, files_).ok());
  EXPECT_EQ(disk(), (Disk{file(B), file(A), absent()}));
}

// The address space of this process, bounded for the scope's life, so that a read without a bound fails.
class MemoryLimit {
 public:
  // Only the soft limit is lowered, so the destructor can raise it back to what it was.
  explicit MemoryLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_AS, &before_);
    rlimit bounded = before_;
    bounded.rlim_cur = bytes;
    set_ = ::setrlimit(RLIMIT_AS, &bounded) == 0;
  }
  ~MemoryLimit() { ::setrlimit(RLIMIT_AS, &before_); }
  bool set() const { return set_; }

 private:
  rlimit before_{};
  bool set_ = false;
};

// The virtual size of this process now, in bytes.
rlim_t virtual_size() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // VmSize is given in kB, so the value is scaled by 1024. The function returns 0 if the line is
    // missing.
    if (line.starts_with("VmSize:")) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
  }
  return 0;
}

TEST_F(SaveStoreTest, SpecialAndEndlessFilesAtSaveNamesAreRefusedWithoutWaitingOrReadingThemWhole) {
  const fs::path fifo = data_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string current = (dir_ / kSaveFileName).string();
  const std::string not_regular = current + ": not a regular file";
  // resize_file extends the file to 8 << 30 bytes without writing them, so it takes almost no disk
  // space.
  auto endless = [&] {  // a sparse file of 8 GiB, far beyond the memory this process may take
    std::ofstream(dir_ / kSaveFileName) << "{\"version\":1,\"pad\":\"";
    fs::resize_file(dir_ / kSaveFileName, std::uintmax_t{8} << 30);
  };
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string loaded, wrote;
  };
  // Traces: for the endless save, the read stops at MAX_SAVE_BYTES + 1 bytes, and that text is not
  // storable. The load falls back to the backup A, and the write leaves the backup as A instead of
  // copying the oversized save. For a FIFO backup beside a damaged save, reading the backup fails,
  // so the answer is kCorrupt rather than kBothBad.
  const Case cases[] = {
      {"a FIFO as the save", [&] { ASSERT_EQ(::mkfifo(current.c_str(), 0600), 0); }, "error: " + not_regular,
       "error: " + not_regular},
      {"a link to a FIFO as the save", [&] { fs::create_symlink(fifo, current); }, "error: " + not_regular,
       "error: " + not_regular},
      {"a link to /dev/zero as the save", [&] { fs::create_symlink("/dev/zero", current); }, "error: " + not_regular,
       "error: " + not_regular},
      {"a damaged save and a FIFO as the backup",
       [&] {
         std::ofstream(current) << "{}";
         fs::create_symlink(fifo, dir_ / kBackupFileName);
       },
       std::string("error: ") + kCorrupt, "ok"},
      {"no save and a FIFO as the backup", [&] { fs::create_symlink(fifo, dir_ / kBackupFileName); }, "none", "ok"},
      {"an endless save and a valid backup",
       [&] {
         endless();
         std::ofstream(dir_ / kBackupFileName) << A;
       },
       A, "ok"},
  };
  // The limit is the current size plus 512 MiB: far below the 8 GiB file, but well above the
  // MAX_SAVE_BYTES + 1 bytes a bounded read takes.
  const MemoryLimit limit(virtual_size() + (rlim_t{512} << 20));
  ASSERT_TRUE(limit.set());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.arrange();

    EXPECT_EQ(answer_of(load_save(lock_, files_)), c.loaded);
    EXPECT_EQ(answer_of(write_save(lock_, B, files_)), c.wrote);
    if (c.wrote == "ok") {
      EXPECT_EQ(look(kSaveFileName), file(B));
    }
  }
  EXPECT_FALSE(lock_.poisoned());
}

TEST_F(SaveStoreTest, ASaveFolderThatLinksToNothingIsNamed) {
  fs::create_directories(data_);
  fs::create_symlink(data_ / "gone", dir_);

  platform::Result<std::optional<std::string>> loaded = load_save(lock_, files_);
  platform::Status wrote = write_save(lock_, A, files_);

  ASSERT_FALSE(loaded.ok());
  ASSERT_FALSE(wrote.ok());
  EXPECT_EQ(loaded.error(), dir_.string() + ": a link to nothing");
  EXPECT_EQ(wrote.error(), dir_.string() + ": a link to nothing");
  // The link's target must not be created, so neither command may make the missing folder through
  // the link.
  EXPECT_FALSE(fs::exists(data_ / "gone")) << "nothing is made where the link points";
}

}  // namespace
}  // namespace storage
