#include "platform/linux/posix_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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

// "nobody (uid 65534)", or "uid 1234" for a user without a name.
std::string user_text(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  const std::string number = "uid " + std::to_string(uid);
  if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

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
