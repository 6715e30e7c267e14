#pragma once
// Harness for tests that run the real `glimmerdeep` executable on an X display and look at it from
// outside, the way a user's desktop would: its exit code, its standard error, its windows and their X
// properties (through xdotool, xprop and xwininfo).
//
// Using it from a new test file:
//   1. Add the file to the sources of `program_tests` in host/tests/CMakeLists.txt. The
//      program allows one instance per save folder, and each Sandbox (below) has one of its own: starts
//      of different tests never hand over to each other, so the tests run side by side.
//   2. Pick a display:
//        harness::XServer x = harness::XServer::start();                          // own Xvfb
//        harness::XServer x = harness::XServer::start({.window_manager = true});  // own Xvfb + openbox
//        harness::XServer x = harness::XServer::from_environment();   // $DISPLAY as it is (tools/test.sh)
//      Focus and stacking belong to the whole display, so tests that look at them take a display of
//      their own. Xvfb picks a display number no one uses (-displayfd), so tests of different suites,
//      and several checkouts testing at once, never meet on one. The suites here need no $DISPLAY:
//      `ctest -R 'ProgramTest|GtkWindow'`.
//   3. Make a sandbox (fresh XDG data, config, cache and runtime folders, removed at the end) and start
//      the program in it; several starts in one sandbox are the same user starting it again:
//        harness::Sandbox home;
//        harness::Program first(home, x);                  // extra arguments: Program(home, x, {"--a"})
//        auto window = harness::wait_for([&] { return x.find_window("Glimmerdeep"); });
//        EXPECT_TRUE(harness::wait_for([&] { return x.is_mapped(*window); }));  // the page laid it out
//        harness::Program second(home, x);
//        EXPECT_EQ(second.wait_exit(), 0);
//      A build of the program with another embedded page (the target glimmerdeep_blank_page, which never
//      lays the window out) is started as Program(home, x, {}, its_path).
//   4. Waits poll a condition up to a generous deadline (harness::kPatience) and report failure as an empty
//      optional; they never assert on how long something took.
// A Program still running at the end of its scope is killed and reaped.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace harness {

using XWindow = unsigned long;

inline constexpr std::chrono::milliseconds kPatience{60000};

// Polls `probe` until it yields a value or the deadline passes.
template <class Probe>
auto wait_for(Probe probe, std::chrono::milliseconds patience = kPatience) -> decltype(probe()) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    if (auto value = probe()) return value;
    if (std::chrono::steady_clock::now() >= deadline) return decltype(probe()){};
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Runs a shell command line; its standard output, or none when it exits non-zero.
std::optional<std::string> run(const std::string& command);
// The text as one word of a shell command line, whatever it holds (blanks, quotes): for paths in run().
std::string shell_quoted(const std::string& text);

struct XServerOptions {
  bool window_manager = false;  // also start openbox, an EWMH window manager
  std::string window_manager_config = "";  // openbox's rc.xml to use instead of the system's; empty: the system's
  std::string screen = "1920x1080x24";
  bool require_authority = false;  // refuse clients that lack the server's cookie (ours have it)
  // Not empty: Xorg is started instead of Xvfb, with this configuration (and no other, nor any system log
  // file), in a folder of its own. With Xorg's dummy video driver it gives several monitors (RandR outputs)
  // that xrandr can turn off and on; `screen` is then unused.
  std::string xorg_config = "";
};

// An X display for the program: either the one in $DISPLAY, or an Xvfb (or an Xorg) of the test's own.
class XServer {
 public:
  static XServer from_environment();
  // A new Xvfb (or Xorg) on a free display number, with openbox when asked, once it answers.
  static XServer start(XServerOptions options = {});
  XServer(XServer&& other) noexcept;
  XServer& operator=(XServer&&) = delete;
  ~XServer();

  const std::string& display() const { return display_; }
  // A command line prefixed with this display.
  std::string on_display(const std::string& command) const;

  // Top-level windows whose name is exactly `name`, in the order xdotool lists them.
  std::vector<XWindow> find_windows(const std::string& name) const;
  // The one window named `name`, or none (also when there are several).
  std::optional<XWindow> find_window(const std::string& name) const;
  // xprop's line for the property ("_NET_WM_STATE(ATOM) = ..."), or none when it is not set.
  std::optional<std::string> property(XWindow window, const std::string& name) const;
  bool is_mapped(XWindow window) const;
  // xwininfo's geometry: absolute left, top, width, height.
  std::optional<std::vector<int>> geometry(XWindow window) const;
  // The same, or no numbers while it cannot be read: for waiting until the window stands at a place.
  std::vector<int> geometry_or_empty(XWindow window) const { return geometry(window).value_or(std::vector<int>{}); }
  // The window that holds the X input focus, or the active window when a window manager runs.
  std::optional<XWindow> focused_window() const;
  // The X input focus lies on `window` or on a window inside it (GTK focuses a child of its toplevel).
  bool holds_focus(XWindow window) const;
  // The top-level window that contains `window` (itself when it is one).
  XWindow toplevel_of(XWindow window) const;

 private:
  XServer(std::string display, pid_t server, pid_t window_manager);
  // The window's parent, or none when the parent is the root window or cannot be read.
  std::optional<XWindow> parent_of(XWindow window) const;
  std::string display_;
  std::string authority_;  // the cookie file, when the server asks for one
  std::string xorg_folder_;  // Xorg's configuration and log, when it is an Xorg
  pid_t server_ = -1;
  pid_t window_manager_ = -1;
};

// A process of the test's own beside the program (a server, a recorder), with the test's environment and
// `env` ("NAME=value", replacing a variable of that name), its standard output and error going to the files
// given (made when missing). Stopped, SIGTERM and then SIGKILL, at the end of its scope.
class Background {
 public:
  Background(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& out_path,
             const std::string& err_path);
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background();

  // False once it has ended (also when it could not be started at all).
  bool running();

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
};

// The path of the program under test.
std::string program_path();

// A user's fresh folders: XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and HOME.
class Sandbox {
 public:
  // The folder's name is `prefix` and six random characters (the paths in the program's messages hold it).
  explicit Sandbox(const std::string& prefix = "glimmerdeep-test-");
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
  ~Sandbox();

  const std::string& root() const { return root_; }
  std::string data_home() const { return root_ + "/data"; }
  std::string config_home() const { return root_ + "/config"; }
  std::string cache_home() const { return root_ + "/cache"; }
  // HOME: every folder of the user's is found through the XDG variables, so nothing should land here.
  std::string home_dir() const { return root_ + "/home"; }
  // XDG_RUNTIME_DIR, mode 0700.
  std::string runtime_dir() const { return root_ + "/runtime"; }
  // Every regular file under the sandbox's data and config folders, as paths relative to the root.
  std::vector<std::string> files() const;

 private:
  std::string root_;
};

// Another user to start the program as, by default the user nobody: a process without root's right to pass
// every permission, so that a folder or a socket closed to its own user shows. Root only. That user may not
// reach the build tree (a checkout in root's home is closed to others), so it runs a copy of the program
// (whole in itself: its page and icon are compiled in) in a folder of the copy's own that every user may
// enter, removed at the end. Fails at once, throwing the reason, when the user cannot run the copy or use
// the sandbox it is given:
//   harness::OtherUser nobody(harness::program_path());   // a copy of this program, run as the user nobody
//   nobody.take(home);                                    // the sandbox's folders become the user's own
//   harness::Program first(home, x, nobody, "0377");      // started as that user under umask 0377
class OtherUser {
 public:
  explicit OtherUser(const std::string& program, uid_t uid = 65534, gid_t gid = 65534);
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;
  ~OtherUser();

  // Gives the user every folder and file of the sandbox, as a home of its own.
  void take(const Sandbox& home) const;
  // The command line that starts the copy as this user under `umask` (octal, as the shell's umask takes it).
  std::vector<std::string> command(const std::string& umask, const std::vector<std::string>& args = {}) const;

 private:
  // setpriv's command line up to the command it starts as this user.
  std::vector<std::string> as_user() const;
  // Whether `test <condition> <path>` holds as this user.
  bool holds(const std::string& condition, const std::string& path) const;
  std::string folder_;
  std::string copy_;
  uid_t uid_;
  gid_t gid_;
};

// One start of the real program (or of another build of it, `program`). `display` none: DISPLAY is
// left unset.
class Program {
 public:
  Program(const Sandbox& home, const XServer& x, std::vector<std::string> args = {},
          std::string program = program_path());
  Program(const Sandbox& home, std::optional<std::string> display, std::vector<std::string> args = {},
          std::string program = program_path());
  // The program as `user`, under `umask`.
  Program(const Sandbox& home, const XServer& x, const OtherUser& user, const std::string& umask,
          std::vector<std::string> args = {});
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  pid_t pid() const { return pid_; }
  // The exit code once the process has ended (128 + signal when killed), or none within the patience.
  std::optional<int> wait_exit(std::chrono::milliseconds patience = kPatience);
  bool running();
  void kill(int signal);
  // What the process wrote to standard error so far.
  std::string error_output() const;

 private:
  void spawn(const Sandbox& home, const std::optional<std::string>& display, const std::vector<std::string>& args,
             const std::string& program);
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
  std::string stderr_path_;
};

}  // namespace harness
