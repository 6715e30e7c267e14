/*
 * Starts and watches the processes that the tests need. spawn_child forks and execs with a chosen
 * environment and chosen standard streams, tying each child's life to the test process, and run
 * captures a shell command's output. XServer starts an Xvfb or Xorg on a free display, optionally
 * with an authority cookie and a window manager, and queries windows through xdotool, xprop and
 * xwininfo. Sandbox makes a throw-away home with XDG folders, OtherUser makes the program runnable
 * by another user, and Program starts the program in a sandbox with a scrubbed environment. Each
 * destructor stops what its object started and removes its temporary files.
 */
#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Declared here so inherited_environment can read the process's own environment.
extern char** environ;

namespace harness {
namespace {

namespace fs = std::filesystem;

// Starts argv[0] (searched in PATH when it has no slash) with the environment and the three standard
// streams opened on the given files. The child is killed when the test process ends, however it ends,
// so no server or program outlives a crashed or timed-out test.
pid_t spawn_child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const char* in_path,
                  const char* out_path, const char* err_path) {
  // The argument and environment arrays are built before fork, so the child needs no allocation;
  // the strings must outlive the exec.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // Taken before fork so the child can tell whether its parent is still the one that spawned it.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;  // the parent, or -1
  // The child: only calls that are safe after fork.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that died before prctl leaves the child reparented, and the death signal would never
  // come, so the child exits.
  if (getppid() != parent) _exit(127);
  const int in = open(in_path, O_RDONLY);
  const int out = open(out_path, O_WRONLY);
  // Only the error file is created and truncated; the input and output files must exist already,
  // which is why Background creates its output file first.
  const int err = open(err_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (in < 0 || out < 0 || err < 0) _exit(127);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  execvpe(args[0], args.data(), envp.data());
  _exit(127);
}

// All three streams go to /dev/null.
pid_t spawn_quietly(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  return spawn_child(argv, env, "/dev/null", "/dev/null", "/dev/null");
}

std::vector<std::string> inherited_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

// SIGTERM first, then up to 100 polls 20 ms apart (about 2 s), then SIGKILL and a blocking wait,
// so the child is always reaped. A pid of 0 or below, used for processes this code does not own,
// is ignored.
void stop(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Base 0 reads both hexadecimal ("0x1a00003") and decimal ids; text after the leading number, such
// as a newline, is ignored, and text with no number gives nullopt.
std::optional<XWindow> parse_window_id(const std::string& text) {
  try {
    size_t used = 0;
    const unsigned long id = std::stoul(text, &used, 0);
    return id;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Each embedded quote closes the quoting, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Standard error is discarded; any non-zero status, including death by a signal, gives nullopt,
// while success gives standard output, which may be empty. Callers test has_value() for success.
std::optional<std::string> run(const std::string& command) {
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 4096> buffer{};
  size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
  const int status = pclose(pipe);
  if (status != 0) return std::nullopt;
  return out;
}

// ---- XServer

XServer::XServer(std::string display, pid_t server, pid_t window_manager)
    : display_(std::move(display)), server_(server), window_manager_(window_manager) {}

// The source's pids become -1, so its destructor stops nothing and removes no files.
XServer::XServer(XServer&& other) noexcept
    : display_(std::move(other.display_)),
      authority_(std::move(other.authority_)),
      xorg_folder_(std::move(other.xorg_folder_)),
      server_(other.server_),
      window_manager_(other.window_manager_) {
  other.server_ = -1;
  other.window_manager_ = -1;
}

// The window manager goes before its server. Files are removed only when this object owns a
// server, so objects from from_environment leave them alone.
XServer::~XServer() {
  stop(window_manager_);
  stop(server_);
  if (!authority_.empty() && server_ > 0) fs::remove(authority_);
  std::error_code ignored;
  if (!xorg_folder_.empty() && server_ > 0) fs::remove_all(xorg_folder_, ignored);
}

// Wraps the display already in use without owning it: both pids are -1.
XServer XServer::from_environment() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0')
    throw std::runtime_error("DISPLAY is not set: run under tools/test.sh or start an Xvfb of your own");
  return XServer(display, -1, -1);
}

XServer XServer::start(XServerOptions options) {
  // The server's cookie goes into the file before it starts; the server takes every cookie in it, so
  // the entry's display name does not matter until clients look it up under the real one.
  std::string authority, cookie;
  if (options.require_authority) {
    std::string pattern = (fs::temp_directory_path() / "glimmerdeep-xauth-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot make an X authority file");
    ::close(fd);
    authority = pattern;
    // A failed command gives an empty cookie, which the length check below rejects: 16 bytes make
    // 32 hex digits.
    cookie = run("od -An -N16 -tx1 /dev/urandom | tr -d ' \\n'").value_or("");
    if (cookie.size() != 32 || !run("xauth -f " + shell_quoted(authority) + " add :0 . " + cookie))
      throw std::runtime_error("cannot make an X authority file");
  }
  // The server writes the display number it found free to this pipe once it accepts connections. -noreset: a
  // server whose last client leaves resets itself, and a client that connects meanwhile can be turned away
  // (a test's short-lived xdotool and xprop clients come and go while the program under test connects).
  int ready[2];
  if (pipe2(ready, 0) != 0) throw std::runtime_error("cannot make a pipe for Xvfb");
  // The read end is closed on exec so the server does not inherit it; the write end must stay open
  // in the server, which gets its number on the command line.
  fcntl(ready[0], F_SETFD, FD_CLOEXEC);
  std::vector<std::string> command = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                      options.screen, "-nolisten", "tcp", "-noreset"};
  std::string xorg_folder;
  if (!options.xorg_config.empty()) {
    // Xorg takes the same -displayfd; its configuration, an empty folder in place of the system's
    // xorg.conf.d, and its log stay in a folder of the server's own.
    std::string pattern = (fs::temp_directory_path() / "glimmerdeep-xorg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for Xorg");
    xorg_folder = pattern;
    fs::create_directory(xorg_folder + "/conf.d");
    std::ofstream(xorg_folder + "/xorg.conf") << options.xorg_config;
    // Replaces the Xvfb command wholly, so options.screen plays no part with Xorg.
    command = {"Xorg", "-displayfd", std::to_string(ready[1]), "-config", xorg_folder + "/xorg.conf",
               "-configdir", xorg_folder + "/conf.d", "-logfile", xorg_folder + "/xorg.log", "-nolisten", "tcp",
               "-noreset", "-novtswitch"};
  }
  if (!authority.empty()) command.insert(command.end(), {"-auth", authority});
  const pid_t server = spawn_quietly(command, inherited_environment());
  ::close(ready[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Reads until a newline, the deadline or a failed fork; a poll that times out after 100 ms only
  // rechecks the deadline.
  while (server > 0 && number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd readable{ready[0], POLLIN, 0};
    if (poll(&readable, 1, 100) <= 0) continue;
    char buffer[16];
    const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the server ended before it found a display
    number.append(buffer, static_cast<size_t>(n));
  }
  ::close(ready[0]);
  const std::string name = xorg_folder.empty() ? "Xvfb" : "Xorg";
  // Only a failed fork lands here; a failed exec gives a child that exits, and it surfaces as "did
  // not come up" below.
  if (server < 0) {
    if (!xorg_folder.empty()) fs::remove_all(xorg_folder);
    throw std::runtime_error("cannot start " + name);
  }
  // Made before the check so that a throw stops the server through the destructor and removes the
  // authority file. xorg_folder_ is set only after the check, so a failed Xorg leaves its log in
  // place.
  XServer x(":" + number.substr(0, number.find('\n')), server, -1);
  x.authority_ = authority;
  // A server that did not come up leaves its log for the reader of the message.
  if (number.find('\n') == std::string::npos)
    throw std::runtime_error(name + " did not come up" + (xorg_folder.empty() ? "" : " (see " + xorg_folder + "/xorg.log)"));
  x.xorg_folder_ = xorg_folder;
  // The second entry carries the real display name, under which clients look the cookie up.
  if (!authority.empty() && !run("xauth -f " + shell_quoted(authority) + " add " + x.display_ + " . " + cookie))
    throw std::runtime_error("cannot add the cookie for " + x.display_);
  if (options.window_manager) {
    // Replace, not add: with two DISPLAY entries openbox would take the first, the outer display.
    std::vector<std::string> env;
    // Every inherited DISPLAY entry is dropped before the one for this display is added.
    for (std::string& e : inherited_environment())
      if (e.rfind("DISPLAY=", 0) != 0) env.push_back(std::move(e));
    env.push_back("DISPLAY=" + x.display_);
    std::vector<std::string> openbox = {"openbox", "--sm-disable"};
    if (!options.window_manager_config.empty())
      openbox.insert(openbox.end(), {"--config-file", options.window_manager_config});
    x.window_manager_ = spawn_quietly(openbox, env);
    // openbox announces itself on the root window once it manages the screen.
    if (x.window_manager_ < 0 ||
        !wait_for([&] { return run(x.on_display("xprop -root _NET_SUPPORTING_WM_CHECK | grep -q window")).has_value(); }))
      throw std::runtime_error("openbox did not start on " + x.display_);
  }
  return x;
}

// For display ":5" with no authority file this gives DISPLAY=':5' followed by the command; with
// one, an XAUTHORITY assignment comes between them.
std::string XServer::on_display(const std::string& command) const {
  const std::string authority = authority_.empty() ? "" : "XAUTHORITY=" + shell_quoted(authority_) + " ";
  return "DISPLAY=" + shell_quoted(display_) + " " + authority + command;
}

std::vector<XWindow> XServer::find_windows(const std::string& name) const {
  std::vector<XWindow> found;
  // xdotool exits 1 when nothing matches.
  const std::optional<std::string> out = run(on_display("xdotool search --name " + shell_quoted("^" + name + "$")));
  if (!out) return found;
  std::istringstream lines(*out);
  std::string line;
  // xdotool matches without regard to case (GTK's hidden leader window carries the program's
  // lower-case name), so the exact title is checked again.
  while (std::getline(lines, line)) {
    const std::optional<XWindow> id = parse_window_id(line);
    if (!id) continue;
    const std::optional<std::string> title = property(*id, "WM_NAME");
    // Keeps only windows whose WM_NAME text contains = "name" with the case as given.
    if (title && title->find("= \"" + name + "\"") != std::string::npos) found.push_back(*id);
  }
  return found;
}

std::optional<XWindow> XServer::find_window(const std::string& name) const {
  const std::vector<XWindow> found = find_windows(name);
  // No match and several matches both give nullopt.
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

std::optional<std::string> XServer::property(XWindow window, const std::string& name) const {
  const std::optional<std::string> out = run(on_display("xprop -id " + std::to_string(window) + " " + name));
  // The text is checked as well as the exit status, since a missing property or atom is reported
  // in the output.
  if (!out || out->find("not found") != std::string::npos || out->find("no such atom") != std::string::npos)
    return std::nullopt;
  return *out;
}

// IsViewable needs the window and all its ancestors mapped.
bool XServer::is_mapped(XWindow window) const {
  const std::optional<std::string> out = run(on_display("xwininfo -id " + std::to_string(window)));
  return out && out->find("Map State: IsViewable") != std::string::npos;
}

// The values come in the order x, y, width, height, with the position on the root window; any
// missing key gives nullopt.
std::optional<std::vector<int>> XServer::geometry(XWindow window) const {
  const std::optional<std::string> out = run(on_display("xwininfo -id " + std::to_string(window)));
  if (!out) return std::nullopt;
  std::vector<int> values;
  for (const char* key : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"}) {
    const size_t at = out->find(key);
    if (at == std::string::npos) return std::nullopt;
    values.push_back(std::stoi(out->substr(at + std::strlen(key))));
  }
  return values;
}

std::optional<XWindow> XServer::focused_window() const {
  const std::optional<std::string> out = run(on_display("xdotool getwindowfocus -f"));
  if (!out) return std::nullopt;
  return parse_window_id(*out);
}

std::optional<XWindow> XServer::parent_of(XWindow window) const {
  const std::optional<std::string> out = run(on_display("xwininfo -tree -id " + std::to_string(window)));
  if (!out) return std::nullopt;
  const size_t root_at = out->find("Root window id: ");
  const size_t parent_at = out->find("Parent window id: ");
  if (root_at == std::string::npos || parent_at == std::string::npos) return std::nullopt;
  // 16 and 18 are the lengths of the two labels; the id's parse stops at the space before the
  // window's name. A parent equal to the root gives nullopt, so a window directly under the root
  // has no parent here.
  const std::optional<XWindow> root = parse_window_id(out->substr(root_at + 16));
  const std::optional<XWindow> parent = parse_window_id(out->substr(parent_at + 18));
  if (!root || !parent || *parent == *root) return std::nullopt;
  return parent;
}

// The focus may rest on a window below the one asked about, so up to 16 ancestors of the focused
// window are compared.
bool XServer::holds_focus(XWindow window) const {
  std::optional<XWindow> at = focused_window();
  for (int depth = 0; at && depth < 16; ++depth) {
    if (*at == window) return true;
    at = parent_of(*at);
  }
  return false;
}

// Returns the last window below the root, which under a window manager is its frame. A failed
// query, or 16 steps up, returns the window reached so far.
XWindow XServer::toplevel_of(XWindow window) const {
  // Up the tree until the parent is the root window.
  for (int depth = 0; depth < 16; ++depth) {
    const std::optional<XWindow> parent = parent_of(window);
    if (!parent) return window;
    window = *parent;
  }
  return window;
}

// ---- Sandbox

Sandbox::Sandbox(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp creates the folder with owner-only access.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  root_ = pattern;
  for (const char* sub : {"data", "config", "cache", "runtime", "home"}) fs::create_directory(root_ + "/" + sub);
  // The runtime folder is set to owner-only access, replacing whatever the umask gave.
  fs::permissions(root_ + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
}

Sandbox::~Sandbox() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::vector<std::string> Sandbox::files() const {
  std::vector<std::string> found;
  for (const char* sub : {"data", "config"}) {
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root_ + "/" + sub))
      if (e.is_regular_file()) found.push_back(fs::relative(e.path(), root_).string());
  }
  return found;
}

// ---- OtherUser

OtherUser::OtherUser(const std::string& program, uid_t uid, gid_t gid) : uid_(uid), gid_(gid) {
  // Switching to another user id through setpriv needs root.
  if (getuid() != 0) throw std::runtime_error("starting the program as another user needs root");
  std::string pattern = (fs::temp_directory_path() / "glimmerdeep-program-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder for the program's copy");
  folder_ = pattern;
  copy_ = folder_ + "/" + fs::path(program).filename().string();
  std::string failure;
  std::error_code error;
  // mkdtemp's owner-only folder would be closed to the other user, so it is opened to everyone for
  // reading and entry.
  fs::permissions(folder_, fs::perms(0755), fs::perm_options::replace, error);
  if (!error) fs::copy_file(program, copy_, error);
  if (!error) fs::permissions(copy_, fs::perms(0755), fs::perm_options::replace, error);
  if (error) failure = "cannot copy " + program + " to " + copy_ + ": " + error.message();
  else if (!holds("-x", copy_))
    failure = "the user " + std::to_string(uid_) + " cannot run " + copy_ + ": a folder on the way is closed to it";
  // A constructor that throws runs no destructor, so the folder is removed here before the throw.
  if (failure.empty()) return;
  fs::remove_all(folder_, error);
  throw std::runtime_error(failure);
}

OtherUser::~OtherUser() {
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

// --clear-groups drops root's supplementary groups, leaving the other user only the given uid and
// gid.
std::vector<std::string> OtherUser::as_user() const {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid_), "--regid=" + std::to_string(gid_), "--clear-groups",
          "--"};
}

// Runs test as the other user; true only when it exits 0.
bool OtherUser::holds(const std::string& condition, const std::string& path) const {
  std::string line;
  for (const std::string& word : as_user()) line += shell_quoted(word) + " ";
  return run(line + "test " + condition + " " + shell_quoted(path)).has_value();
}

// lchown changes links themselves, never their targets. The iterator leaves out its starting
// folder, so the root is given separately after the walk; an iteration error is reported only
// then.
void OtherUser::take(const Sandbox& home) const {
  std::error_code error;
  for (auto e = fs::recursive_directory_iterator(home.root(), error); !error && e != fs::recursive_directory_iterator();
       e.increment(error)) {
    if (lchown(e->path().c_str(), uid_, gid_) != 0)
      throw std::runtime_error("cannot give " + e->path().string() + " to the user " + std::to_string(uid_));
  }
  if (error || chown(home.root().c_str(), uid_, gid_) != 0)
    throw std::runtime_error("cannot give " + home.root() + " to the user " + std::to_string(uid_));
  if (!holds("-w", home.data_home()))
    throw std::runtime_error("the user " + std::to_string(uid_) + " cannot write " + home.data_home() +
                             ": a folder on the way is closed to it");
}

std::vector<std::string> OtherUser::command(const std::string& umask, const std::vector<std::string>& args) const {
  std::vector<std::string> line = as_user();
  // copy_ becomes $0 and the arguments $@, so the program replaces the shell with the umask in
  // force; umask "077", for example, withholds all access from group and others.
  line.insert(line.end(), {"sh", "-c", "umask " + umask + " && exec \"$0\" \"$@\"", copy_});
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

// ---- Background

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& out_path, const std::string& err_path) {
  std::vector<std::string> environment;
  for (std::string& e : inherited_environment()) {
    // The name keeps its '=', so a given PATH= replaces an inherited PATH= but not PATHX=. Given
    // entries then come last and take the place of the inherited ones.
    const std::string name = e.substr(0, e.find('=') + 1);
    if (std::none_of(env.begin(), env.end(), [&](const std::string& given) { return given.rfind(name, 0) == 0; }))
      environment.push_back(std::move(e));
  }
  environment.insert(environment.end(), env.begin(), env.end());
  // Creates the file if it is missing without truncating it, since spawn_child opens the output
  // without creating it.
  std::ofstream(out_path, std::ios::app).flush();  // the child opens its output without creating it
  pid_ = spawn_child(argv, environment, "/dev/null", out_path.c_str(), err_path.c_str());
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv.at(0) + ": " + std::strerror(errno));
}

Background::~Background() {
  if (!ended_) stop(pid_);
}

bool Background::running() {
  // The result is cached once the child is reaped, so its pid is never waited on again.
  if (!ended_ && waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
  return !ended_;
}

// ---- Program

std::string program_path() { return GLIMMERDEEP_PROGRAM; }

Program::Program(const Sandbox& home, const XServer& x, std::vector<std::string> args, std::string program) {
  spawn(home, x.display(), args, program);
}

Program::Program(const Sandbox& home, std::optional<std::string> display, std::vector<std::string> args,
                 std::string program) {
  spawn(home, display, args, program);
}

void Program::spawn(const Sandbox& home, const std::optional<std::string>& display,
                    const std::vector<std::string>& args, const std::string& program) {
  // Shared by every Program in the process, so each start writes its own stderr-1.txt,
  // stderr-2.txt and so on.
  static int starts = 0;
  stderr_path_ = home.root() + "/stderr-" + std::to_string(++starts) + ".txt";
  std::vector<std::string> env;
  // The tester's display, authority, home, XDG folders, Wayland display and sound settings are
  // stripped; the program gets the sandbox's folders, the X11 backend, and a DISPLAY only when one
  // is given.
  for (const std::string& e : inherited_environment()) {
    const std::string name = e.substr(0, e.find('='));
    // PULSE_*: the program finds a sound server only through its own runtime folder, never the tester's.
    if (name == "DISPLAY" || name == "XAUTHORITY" || name == "HOME" || name.rfind("XDG_", 0) == 0 ||
        name == "WAYLAND_DISPLAY" || name.rfind("PULSE_", 0) == 0)
      continue;
    env.push_back(e);
  }
  if (display) env.push_back("DISPLAY=" + *display);
  env.push_back("GDK_BACKEND=x11");
  env.push_back("HOME=" + home.home_dir());
  env.push_back("XDG_DATA_HOME=" + home.data_home());
  env.push_back("XDG_CONFIG_HOME=" + home.config_home());
  env.push_back("XDG_CACHE_HOME=" + home.cache_home());
  env.push_back("XDG_RUNTIME_DIR=" + home.runtime_dir());

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_ = spawn_child(argv, env, "/dev/null", "/dev/null", stderr_path_.c_str());
  if (pid_ < 0) throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
}

Program::Program(const Sandbox& home, const XServer& x, const OtherUser& user, const std::string& umask,
                 std::vector<std::string> args) {
  // The first word of the user's command line, the setpriv path, becomes the program; the rest are
  // its arguments.
  std::vector<std::string> line = user.command(umask, args);
  const std::string launcher = line.front();
  line.erase(line.begin());
  spawn(home, x.display(), line, launcher);
}

// A collected exit code means the child is already reaped; otherwise it is killed and reaped here.
Program::~Program() {
  if (exit_code_) return;
  ::kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::optional<int> Program::wait_exit(std::chrono::milliseconds patience) {
  return wait_for(
      [&]() -> std::optional<int> {
        if (exit_code_) return exit_code_;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
        // A child killed by a signal gets 128 plus the signal's number, as a shell reports it:
        // SIGKILL (9) gives 137.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exit_code_;
      },
      patience);
}

// Asks wait_exit with zero patience.
bool Program::running() { return !wait_exit(std::chrono::milliseconds(0)).has_value(); }

void Program::kill(int signal) {
  // Nothing is sent once the exit code is collected, since the pid may belong to another process
  // by then.
  if (!exit_code_) ::kill(pid_, signal);
}

std::string Program::error_output() const {
  // Reads the whole error file; a file not yet written gives an empty string.
  std::ifstream in(stderr_path_);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace harness
