#pragma once
// The save store: the page's save document kept as opaque text in "save.json", with "save.bak"
// holding the last valid text that a write replaced. Each write stages its files as "save.tmp-"
// and a unique suffix, and the lock of the save folder itself keeps every other program out of it
// while a load or a write runs (the program's single-instance guard holds it for its whole life).
// A failed file operation answers the path of the file or folder it concerns, ": " and what went
// wrong, e.g. ".../save.bak: Is a directory (os error 21)"; the store's own texts ("Invalid save
// payload", the two about damaged saves) name no file.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/result.h"
#include "storage/storage_lock.h"

namespace storage {

// The largest save text, in bytes, that write_save accepts.
inline constexpr std::size_t MAX_SAVE_BYTES = 2'000'000;

inline constexpr const char* kSaveFileName = "save.json";
inline constexpr const char* kBackupFileName = "save.bak";
// The staging files' prefix; earlier versions staged under this name itself.
inline constexpr const char* kStagingFileName = "save.tmp";
// How long a load or a write waits while another program holds the save folder: a writer of ours holds it
// for milliseconds, so one that keeps it longer is not going to let go soon.
inline constexpr std::chrono::milliseconds kFolderPatience{2000};

// The data folder joined with the application identifier, resolved anew on every call;
// "unknown path" when the data folder cannot be found.
platform::Result<std::string> save_dir(platform::Files& files);

// The stored text (the backup's when "save.json" is damaged or missing), none when there is no
// save, or an error text. Creates, changes and removes nothing, so a folder its user cannot write
// loads as any other.
platform::Result<std::optional<std::string>> load_save(StorageLock& lock, platform::Files& files);

// Checks the text and puts it in place through a staging file, keeping the previous valid
// "save.json" as "save.bak". An error answer means "save.json" still holds what it held.
platform::Status write_save(StorageLock& lock, const std::string& json, platform::Files& files);

// One strict JSON value, nested at most 127 deep, that is an object with a "version" member.
bool is_valid_save(std::string_view text);

}  // namespace storage
