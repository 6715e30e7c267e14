#include "platform/linux/xdg_autostart.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/linux/posix_files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

TEST(XdgAutostart, ExecQuotesAndEscapesThePath) {
  struct Case {
    const char* path;
    const char* exec;
  };
  const Case cases[] = {
      {"/usr/bin/glimmerdeep", R"("/usr/bin/glimmerdeep")"},
      {"/opt/Glimmer Deep/bin/glimmer deep", R"("/opt/Glimmer Deep/bin/glimmer deep")"},
      {R"(/home/a"b/x)", R"("/home/a\\"b/x")"},
      {R"(/home/a\b/x)", R"("/home/a\\\\b/x")"},
      {"/home/$USER/x", R"("/home/\\$USER/x")"},
      {"/home/`id`/x", R"("/home/\\`id\\`/x")"},
      {"/home/100%/x", R"("/home/100%%/x")"},
      {"/home/a\nb", R"("/home/a\nb")"},
      {"/home/it's/x", R"("/home/it's/x")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(exec_value(c.path), c.exec);
  }
  EXPECT_EQ(desktop_entry("/a b/\"g\"", "Glimmerdeep"),
            "[Desktop Entry]\nType=Application\nName=Glimmerdeep\nExec=\"/a b/\\\\\"g\\\\\"\"\n");
  // Bytes that are not UTF-8 are written as U+FFFD: the entry stays a valid desktop file.
  EXPECT_EQ(exec_value("/x\xff"), "\"/x\xff\"");
  EXPECT_NE(desktop_entry("/x\xff", "Glimmerdeep").find("Exec=\"/x\xef\xbf\xbd\""), std::string::npos);
}

class XdgAutostartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("startup_test_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path autostart() const { return root / "config" / "autostart"; }
  fs::path entry() const { return autostart() / "GlimmerDeep.desktop"; }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::string own_path() {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(n));
  }
  fs::path root;
  XdgAutostartEntry autostart_entry{std::make_shared<PosixFiles>(), "Glimmerdeep"};
};

TEST_F(XdgAutostartTest, WritesReplacesAndRemovesOnlyItsEntry) {
  // Disabling with neither folder nor entry: done, and the folder exists afterwards.
  ASSERT_TRUE(autostart_entry.disable().ok());
  EXPECT_TRUE(fs::is_directory(autostart()));
  std::ofstream(autostart() / "other.desktop") << "[Desktop Entry]\n";

  for (int i = 0; i < 2; ++i) {
    auto done = autostart_entry.enable();
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(read(entry()), desktop_entry(own_path(), "Glimmerdeep"));
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(autostart())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GlimmerDeep.desktop", "other.desktop"}));  // no temporary left

  ASSERT_TRUE(autostart_entry.disable().ok());
  EXPECT_FALSE(fs::exists(entry()));
  ASSERT_TRUE(autostart_entry.disable().ok());
  EXPECT_EQ(read(autostart() / "other.desktop"), "[Desktop Entry]\n");

  // Without XDG_CONFIG_HOME (or with a relative one) the folder is under ~/.config.
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  ::setenv("HOME", root.c_str(), 1);
  EXPECT_EQ(*autostart_dir(), (root / ".config" / "autostart").string());
}

TEST_F(XdgAutostartTest, FailuresAnswerTheSystemsText) {
  // A file where the folder should be (tests run as root, so permissions alone would not refuse).
  fs::create_directories(root / "config");
  std::ofstream(autostart()) << "not a folder";
  EXPECT_EQ(autostart_entry.enable().error(), "Not a directory (os error 20)");
  EXPECT_EQ(autostart_entry.disable().error(), "Not a directory (os error 20)");

  // A folder in the entry's place: the rename and the removal are refused.
  fs::remove(autostart());
  fs::create_directories(entry() / "inside");
  EXPECT_EQ(autostart_entry.enable().error(), "Is a directory (os error 21)");
  EXPECT_EQ(autostart_entry.disable().error(), "Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(entry() / "inside"));
  std::vector<fs::path> left;
  for (const auto& e : fs::directory_iterator(autostart())) left.push_back(e.path());
  EXPECT_EQ(left.size(), 1u);  // the temporary file was removed
}

// The failure's text, or what was answered instead.
std::string failure(const Result<std::string>& answer) {
  return answer.ok() ? "no failure: answered " + *answer : answer.error();
}

// A small program run from a folder of the test's own, so that its file can be replaced or removed while it runs:
// a copy of cat reading a pipe, which ends when the pipe is closed.
class RunningCopy {
 public:
  explicit RunningCopy(fs::path path) : path_(std::move(path)) {
    fs::create_directories(path_.parent_path());
    fs::copy_file("/bin/cat", path_, fs::copy_options::overwrite_existing);
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    char* argv[] = {const_cast<char*>(path_.c_str()), nullptr};
    // glibc's posix_spawn returns once the child runs the new program: the link names the copy from then on.
    EXPECT_EQ(::posix_spawn(&pid_, path_.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[0]);
    input_ = ends[1];
  }
  ~RunningCopy() {
    ::close(input_);
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }
  std::string link() const { return "/proc/" + std::to_string(pid_) + "/exe"; }
  // A rebuild or an upgrade: a new file moved over the old one's name.
  void replace_with(const fs::path& file) const {
    const fs::path staged = path_.string() + ".new";
    fs::copy_file(file, staged);
    fs::rename(staged, path_);
  }

 private:
  fs::path path_;
  pid_t pid_ = -1;
  int input_ = -1;
};

TEST_F(XdgAutostartTest, ProgramPathNamesWhatIsAtThePathNow) {
  // Blanks and quotes in the folder's name; a program whose own name ends in what the kernel appends.
  const fs::path folder = root / "it's a \"bin\" folder";
  const fs::path text = root / "notes.txt";
  std::ofstream(text) << "not a program\n";
  fs::permissions(text, fs::perms::owner_read | fs::perms::owner_write);
  for (const std::string name : {"glimmer deep", "glimmer (deleted)"}) {
    SCOPED_TRACE(name);
    const std::string path = (folder / name).string();
    RunningCopy program(path);
    const auto answer = [&] { return program_path(program.link(), PATH_MAX); };
    auto running = answer();
    ASSERT_TRUE(running.ok()) << running.error();
    EXPECT_EQ(*running, path);

    program.replace_with("/bin/cat");
    auto replaced = answer();
    ASSERT_TRUE(replaced.ok()) << replaced.error();
    EXPECT_EQ(*replaced, path);

    program.replace_with(text);
    EXPECT_EQ(failure(answer()), "The running program's file was replaced: what is at " + path + " now is not a program");

    fs::remove(path);
    EXPECT_EQ(failure(answer()), "The running program's file was removed: nothing is at " + path + " any more");
  }

  // A text that fills the buffer may have been cut: refused, never written.
  const std::string path = (folder / "glimmerdeep").string();
  RunningCopy program(path);
  for (const std::size_t capacity : {path.size() - 1, path.size()}) {
    EXPECT_EQ(failure(program_path(program.link(), capacity)), "File name too long (os error 36)") << capacity;
  }
  EXPECT_EQ(*program_path(program.link(), path.size() + 1), path);
}

}  // namespace
}  // namespace platform
