#include "platform/linux/posix_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

using FolderId = std::pair<dev_t, ino_t>;

Status error_of(int error_number) { return Status::Error(os_error_text(error_number)); }

bool is_link(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

constexpr const char* kLinkToNothing = "a link to nothing";

// 0, or the error number.
int make_folder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0) return errno;
  // mkdir's mode passes through the umask; the folder must be its user's whatever the umask is.
  if (::chmod(path.c_str(), 0700) != 0) return errno;
  return 0;
}

// Where making folders failed: the folder at fault and what failed there.
struct Fault {
  std::string folder;
  std::string reason;
};

// Makes the folder, and its missing parents first.
std::optional<Fault> make_folders(const std::string& folder) {
  int error = make_folder(folder);
  if (const std::string::size_type slash = folder.find_last_of('/'); error == ENOENT && slash != std::string::npos) {
    if (std::optional<Fault> parent = make_folders(slash == 0 ? "/" : folder.substr(0, slash))) return parent;
    error = make_folder(folder);
  }
  if (error == 0) return std::nullopt;
  if (error != EEXIST) return Fault{folder, os_error_text(error)};
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0) {
    return S_ISDIR(info.st_mode) ? std::nullopt : std::optional<Fault>(Fault{folder, os_error_text(ENOTDIR)});
  }
  const int unreadable = errno;
  return Fault{folder, is_link(folder) ? kLinkToNothing : os_error_text(unreadable)};
}

Result<FolderId> id_of(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return error_of(errno);
  return FolderId{info.st_dev, info.st_ino};
}

// The description that holds a folder's lock, and the table of those this process holds; the paths kept, by
// their kept_name.
struct Registry {
  std::mutex mutex;
  std::map<FolderId, std::weak_ptr<PosixFolderLock::Held>> holders;
  std::map<std::string, std::function<Status()>> keepers;
};

// One spelling for each path, so that "/data//app" and "/data/app/" are kept as one.
std::string kept_name(const std::string& path) {
  std::string name = std::filesystem::path(path).lexically_normal().string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// "nobody (uid 65534)": the name the system's database gives the number, with the number; the number alone ("uid
// 1234") when it gives none.
template <class Entry, class Id, class Lookup>
std::string named(Lookup lookup, Id id, const char* kind, char* Entry::*name) {
  Entry entry{};
  Entry* found = nullptr;
  char buffer[16384];
  const std::string number = std::string(kind) + " " + std::to_string(id);
  if (lookup(id, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return number;
  return std::string(found->*name) + " (" + number + ")";
}

std::string user_text(uid_t uid) { return named<passwd>(::getpwuid_r, uid, "uid", &passwd::pw_name); }
std::string group_text(gid_t gid) { return named<group>(::getgrgid_r, gid, "gid", &group::gr_name); }

Registry& registry() {
  // Never destroyed: a lock may still be let go while the process ends.
  static Registry* table = new Registry;
  return *table;
}

// A description of its own of the open folder: flock locks belong to descriptions, not descriptors.
Result<UniqueFd> own_description(int folder) {
  UniqueFd own(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (own.get() < 0) return error_of(errno);
  return own;
}

// One non-blocking try: true when taken, false when someone else holds it.
Result<bool> try_lock(int description) {
  while (::flock(description, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return error_of(errno);
  }
  return true;
}

}  // namespace

struct PosixFolderLock::Held {
  FolderId id;
  UniqueFd description;  // closing it lets the lock go
};

namespace {

// The locked description, entered in the table for later joins; the caller holds the table's mutex.
std::shared_ptr<PosixFolderLock::Held> hold_for_this_process(Registry& table, FolderId id, UniqueFd locked) {
  auto held = std::make_shared<PosixFolderLock::Held>(PosixFolderLock::Held{id, std::move(locked)});
  table.holders[id] = held;
  return held;
}

// This process's holder of the folder, if any; the caller holds the table's mutex.
std::shared_ptr<PosixFolderLock::Held> held_in_this_process(Registry& table, FolderId id) {
  auto found = table.holders.find(id);
  return found == table.holders.end() ? nullptr : found->second.lock();
}

}  // namespace

Status make_private_folders(const std::string& path) {
  std::string folder = path;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::optional<Fault> fault = make_folders(folder);
  if (!fault) return Status::Ok();
  // The folder asked for is the caller's to name; a parent at fault is named here.
  return Status::Error(fault->folder == folder ? fault->reason : fault->folder + ": " + fault->reason);
}

Result<UniqueFd> open_folder(const std::string& path) {
  UniqueFd folder(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) return folder;
  const int error = errno;
  if (error == ENOENT) {
    if (is_link(path)) return Status::Error(kLinkToNothing);
    return UniqueFd();
  }
  return error_of(error);
}

Status check_own_folder(int folder, const std::string& path) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return error_of(errno);
  if (info.st_uid == ::getuid()) return Status::Ok();
  const std::string whose = "belongs to " + user_text(info.st_uid) + ", not to " + user_text(::getuid());
  if (char target[PATH_MAX]; is_link(path) && ::realpath(path.c_str(), target) != nullptr) {
    return Status::Error("leads to " + std::string(target) + ", which " + whose);
  }
  return Status::Error(whose);
}

Status close_to_others(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return error_of(errno);
  if ((info.st_mode & 077) == 0) return Status::Ok();
  return ::fchmod(folder, info.st_mode & 07700) == 0 ? Status::Ok() : error_of(errno);
}

Result<bool> is_open_to_others(int folder) {
  struct stat info {};
  if (::fstat(folder, &info) != 0) return error_of(errno);
  return (info.st_mode & 077) != 0;
}

namespace {

// Whether this user is the group's one member, by the group's list and by the users whose own group it is (a user's
// private group, as most systems give each user).
bool group_of_this_user_alone(gid_t gid) {
  group entry{};
  group* found = nullptr;
  char buffer[16384];
  if (::getgrgid_r(gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return false;
  passwd me{};
  passwd* mine = nullptr;
  char own[4096];
  if (::getpwuid_r(::getuid(), &me, own, sizeof own, &mine) != 0 || mine == nullptr) return false;
  // A group without members is one that programs run with (set-group-ID), not a user's own.
  bool member = mine->pw_gid == gid;
  for (char** listed = found->gr_mem; *listed != nullptr; ++listed) {
    if (std::strcmp(*listed, mine->pw_name) != 0) return false;
    member = true;
  }
  bool alone = member;
  ::setpwent();
  for (passwd* user = ::getpwent(); user != nullptr && alone; user = ::getpwent()) {
    alone = user->pw_gid != gid || user->pw_uid == ::getuid();
  }
  ::endpwent();
  return alone;
}

bool is_trusted(uid_t owner) { return owner == ::getuid() || owner == 0; }

std::string mode_text(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Who besides the owner may move or delete entries of a folder of this status, as a text; none when nobody may.
std::optional<std::string> others_who_may_write(const struct stat& info) {
  if ((info.st_mode & S_ISVTX) != 0) return std::nullopt;
  if ((info.st_mode & S_IWOTH) != 0) return std::string("every user may write to");
  if ((info.st_mode & S_IWGRP) != 0 && !group_of_this_user_alone(info.st_gid)) {
    return "the group " + group_text(info.st_gid) + " may write to";
  }
  return std::nullopt;
}

std::string joined(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parent_of(const std::string& path) {
  const std::string::size_type slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// The names of a path, last first, as a stack to take from the back.
struct Step {
  std::string name;
  bool last;  // the path's own last name, not one a link led to
};
void push_names(std::vector<Step>& steps, const std::string& path, bool ends_the_path) {
  std::vector<std::string> names;
  for (std::string::size_type at = 0; at < path.size();) {
    const std::string::size_type slash = std::min(path.find('/', at), path.size());
    if (slash > at) names.push_back(path.substr(at, slash - at));
    at = slash + 1;
  }
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    steps.push_back(Step{*name, ends_the_path && name == names.rbegin()});
  }
}

// 0, or the error number.
int move_entries(int from, int to) {
  UniqueFd listing(::dup(from));
  if (listing.get() < 0) return errno;
  DIR* entries = ::fdopendir(listing.get());
  if (entries == nullptr) return errno;
  listing.release();
  ::rewinddir(entries);
  int error = 0;
  while (const dirent* entry = ::readdir(entries)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (::renameat(from, entry->d_name, to, entry->d_name) != 0) {
      error = errno;
      break;
    }
  }
  ::closedir(entries);
  return error;
}

}  // namespace

Status check_path_of_own(const std::string& path) {
  std::vector<Step> steps;
  push_names(steps, path, true);
  std::string at = "/";
  int links = 0;
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    if (step.name == ".") continue;
    if (step.name == "..") {
      at = parent_of(at);
      continue;
    }
    struct stat holder {};
    if (::stat(at.c_str(), &holder) != 0) return Status::Ok();
    if (!is_trusted(holder.st_uid)) {
      return Status::Error("lies in " + at + ", which belongs to " + user_text(holder.st_uid) + ", not to " +
                           user_text(::getuid()));
    }
    if (std::optional<std::string> others = others_who_may_write(holder)) {
      return Status::Error("lies in " + at + ", which belongs to " + user_text(holder.st_uid) + " but " + *others +
                           " (mode " + mode_text(holder.st_mode) + ")");
    }
    const std::string next = joined(at, step.name);
    struct stat entry {};
    if (::lstat(next.c_str(), &entry) != 0) return Status::Ok();
    if (!S_ISLNK(entry.st_mode)) {
      at = next;
      continue;
    }
    if (!is_trusted(entry.st_uid)) {
      const std::string whose = "belongs to " + user_text(entry.st_uid) + ", not to " + user_text(::getuid());
      return Status::Error(step.last ? "is a link that " + whose
                                     : "goes through the link " + next + ", which " + whose);
    }
    // As the kernel: at most 40 links on the way.
    if (++links > 40) return error_of(ELOOP);
    char target[PATH_MAX];
    const ssize_t length = ::readlink(next.c_str(), target, sizeof target - 1);
    if (length < 0) return error_of(errno);
    const std::string led_to(target, static_cast<std::size_t>(length));
    if (led_to.starts_with("/")) at = "/";
    push_names(steps, led_to, false);
  }
  return Status::Ok();
}

Result<UniqueFd> renew_folder(int folder, const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return error_of(errno);
  const std::string where(real), name = where.substr(where.find_last_of('/') + 1);
  if (name.empty()) return error_of(EBUSY);  // the root folder
  UniqueFd parent(::open(parent_of(where).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return error_of(errno);
  struct stat there {}, held {};
  if (::fstatat(parent.get(), name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || ::fstat(folder, &held) != 0) {
    return error_of(errno);
  }
  if (there.st_dev != held.st_dev || there.st_ino != held.st_ino) return error_of(ENOENT);
  std::string made = joined(parent_of(where), "." + name + "-XXXXXX");
  if (::mkdtemp(made.data()) == nullptr) return error_of(errno);
  const std::string fresh = made.substr(made.find_last_of('/') + 1);
  UniqueFd renewed(::openat(parent.get(), fresh.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  int error = renewed.get() < 0 ? errno : 0;
  // mkdtemp's mode passes through the umask.
  if (error == 0 && ::fchmod(renewed.get(), 0700) != 0) error = errno;
  if (error == 0) error = move_entries(folder, renewed.get());
  // Its user's permissions as they were (a folder kept read-only stays so).
  if (error == 0 && ::fchmod(renewed.get(), held.st_mode & 0700) != 0) error = errno;
  // Over the old folder, empty by now; anything put in it meanwhile is moved too, once.
  if (error == 0 && ::renameat(parent.get(), fresh.c_str(), parent.get(), name.c_str()) != 0) {
    error = errno;
    if ((error == ENOTEMPTY || error == EEXIST) && move_entries(folder, renewed.get()) == 0) {
      error = ::renameat(parent.get(), fresh.c_str(), parent.get(), name.c_str()) == 0 ? 0 : errno;
    }
  }
  if (error == 0) return renewed;
  if (renewed.get() >= 0) (void)move_entries(renewed.get(), folder);
  (void)::unlinkat(parent.get(), fresh.c_str(), AT_REMOVEDIR);
  return error_of(error);
}

PathLook look_at(const std::string& path) {
  for (std::string at = path;; at = parent_of(at)) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      return PathLook{at.size(), info.st_dev, info.st_ino,
                      static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec};
    }
    if (at == "/" || at.empty()) return PathLook{};
  }
}

Result<std::unique_ptr<PosixFolderLock>> PosixFolderLock::take_alone(int folder) {
  using Taken = Result<std::unique_ptr<PosixFolderLock>>;
  Result<FolderId> id = id_of(folder);
  if (!id) return id.status();
  Result<UniqueFd> own = own_description(folder);
  if (!own) return own.status();
  Registry& table = registry();
  std::lock_guard<std::mutex> hold(table.mutex);
  Result<bool> taken = try_lock(own->get());
  if (!taken) return taken.status();
  if (!*taken) return Taken(nullptr);
  return std::make_unique<PosixFolderLock>(hold_for_this_process(table, *id, std::move(*own)));
}

Result<std::unique_ptr<PosixFolderLock>> PosixFolderLock::join_or_take(int folder,
                                                                      std::chrono::milliseconds patience) {
  using Taken = Result<std::unique_ptr<PosixFolderLock>>;
  Result<FolderId> id = id_of(folder);
  if (!id) return id.status();
  Registry& table = registry();
  // Held across the wait, so that two takers in this process never lock two descriptions of one folder, which
  // would shut each other out.
  std::lock_guard<std::mutex> hold(table.mutex);
  if (std::shared_ptr<Held> held = held_in_this_process(table, *id)) return std::make_unique<PosixFolderLock>(held);
  Result<UniqueFd> own = own_description(folder);
  if (!own) return own.status();
  // flock cannot wait with a bound, so it is tried again every millisecond: a holder of ours keeps it for a few
  // milliseconds, and a try soon after it lets go gets in.
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    Result<bool> taken = try_lock(own->get());
    if (!taken) return taken.status();
    if (*taken) break;
    if (std::chrono::steady_clock::now() >= deadline) return Taken(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return std::make_unique<PosixFolderLock>(hold_for_this_process(table, *id, std::move(*own)));
}

Result<std::unique_ptr<PosixFolderLock>> PosixFolderLock::join(int folder) {
  using Joined = Result<std::unique_ptr<PosixFolderLock>>;
  Result<FolderId> id = id_of(folder);
  if (!id) return id.status();
  Registry& table = registry();
  std::lock_guard<std::mutex> hold(table.mutex);
  if (std::shared_ptr<Held> held = held_in_this_process(table, *id)) return std::make_unique<PosixFolderLock>(held);
  return Joined(nullptr);
}

PosixFolderLock::~PosixFolderLock() {
  Registry& table = registry();
  std::lock_guard<std::mutex> hold(table.mutex);
  const FolderId id = held_->id;
  // The last holder closes the description, under the table's mutex, so that no taker meets a lock being let go.
  held_.reset();
  if (auto found = table.holders.find(id); found != table.holders.end() && found->second.expired()) {
    table.holders.erase(found);
  }
}

KeptPath::KeptPath(std::string path, std::function<Status()> hold_again) : path_(kept_name(path)) {
  Registry& table = registry();
  std::lock_guard<std::mutex> hold(table.mutex);
  table.keepers[path_] = std::move(hold_again);
}

KeptPath::~KeptPath() {
  Registry& table = registry();
  std::lock_guard<std::mutex> hold(table.mutex);
  table.keepers.erase(path_);
}

std::function<Status()> keeper_of(const std::string& path) {
  Registry& table = registry();
  std::lock_guard<std::mutex> hold(table.mutex);
  auto found = table.keepers.find(kept_name(path));
  return found == table.keepers.end() ? std::function<Status()>() : found->second;
}

}  // namespace platform
