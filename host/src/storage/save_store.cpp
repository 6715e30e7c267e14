#include "storage/save_store.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "config/app_config.h"

namespace storage {

namespace {

using platform::Files;
using platform::Result;
using platform::Status;

constexpr const char* kInvalidPayload = "Invalid save payload";
constexpr const char* kCorruptKeptForRecovery = "Save corrompido; arquivo preservado para recuperação.";
constexpr const char* kBothInvalid = "Save e backup inválidos; arquivos preservados.";
constexpr const char* kNotUtf8 = "stream did not contain valid UTF-8";
constexpr int kMaxDepth = 127;

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t extra;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2;
      if (b == 0xE0) low = 0xA0;
      if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3;
      if (b == 0xF0) low = 0x90;
      if (b == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (n - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

// Every failed file operation of the store answers in one form: the path of the file or folder it concerns, ": "
// and what went wrong there.
Status failed_at(const std::string& path, const Status& failure) { return Status::Error(path + ": " + failure.error()); }

// A save file's text. No more than one byte beyond the largest save is read, so that a longer file (or one
// that never ends) is seen to be too long without being held in memory.
Result<std::string> read_save_file(Files& files, const std::string& path) {
  Result<std::string> bytes = files.read_file(path, MAX_SAVE_BYTES + 1);
  if (!bytes) return failed_at(path, bytes.status());
  if (bytes->size() <= MAX_SAVE_BYTES && !is_utf8(*bytes)) return failed_at(path, Status::Error(kNotUtf8));
  return bytes;
}

// Walks the document without building it: counts nesting and notes a top-level "version" key.
class SaveShape final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return note_value(); }
  bool boolean(bool) override { return note_value(); }
  bool number_integer(number_integer_t) override { return note_value(); }
  bool number_unsigned(number_unsigned_t) override { return note_value(); }
  bool number_float(number_float_t, const string_t&) override { return note_value(); }
  bool string(string_t&) override { return note_value(); }
  bool binary(binary_t&) override { return note_value(); }
  bool start_object(std::size_t) override { return open(true); }
  bool key(string_t& name) override {
    if (depth_ == 1 && name == "version") has_version_ = true;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  bool valid() const { return root_is_object_ && has_version_; }

 private:
  bool note_value() { return true; }
  bool open(bool object) {
    if (depth_ == 0) root_is_object_ = object;
    return ++depth_ <= kMaxDepth;
  }
  bool close() {
    --depth_;
    return true;
  }

  int depth_ = 0;
  bool root_is_object_ = false;
  bool has_version_ = false;
};

std::string in_dir(const std::string& dir, std::string_view name) { return (std::filesystem::path(dir) / name).string(); }

template <class T>
Result<T> unwrap(Result<Result<T>> held) {
  if (!held) return Result<T>::Error(held.error());
  return std::move(*held);
}

// What write_save stores and what a load answers: a valid save no longer than the largest one.
bool is_storable_save(std::string_view text) { return text.size() <= MAX_SAVE_BYTES && is_valid_save(text); }

// Keeps every other program that uses this store out of the folder until the command answers; null when
// there is no folder.
Result<std::unique_ptr<platform::FolderLock>> lock_folder(Files& files, const std::string& dir) {
  auto held = files.lock_folder(dir, kFolderPatience);
  if (!held) return failed_at(dir, held.status());
  return held;
}

// "save.tmp" itself, which earlier versions staged under, or one of ours.
bool is_staging(const std::string& name) {
  return name == kStagingFileName || name.starts_with(std::string(kStagingFileName) + "-");
}

// Removes what a write staged and did not move. No staging file is ever read, so one that cannot
// be removed only waits for the next write.
void remove_staging(Files& files, const std::string& dir) {
  Result<std::vector<std::string>> names = files.list_dir(dir);
  if (!names) return;
  for (const std::string& name : *names) {
    if (is_staging(name)) (void)files.remove_file(in_dir(dir, name));
  }
}

// Stages the text, then the backup, and moves each onto its name, so that "save.json" and
// "save.bak" are at every moment an old or a new whole text, and no link is ever written through.
// A staging file and its move are named by the file they put in place.
Status put_in_place(Files& files, const std::string& dir, const std::string& json) {
  const std::string staging = in_dir(dir, kStagingFileName);
  const std::string current = in_dir(dir, kSaveFileName), backup = in_dir(dir, kBackupFileName);
  Result<std::string> staged = files.write_new_file_synced(staging, json);
  if (!staged) return failed_at(current, staged.status());

  if (files.exists(current)) {
    Result<std::string> previous = read_save_file(files, current);
    if (!previous) return previous.status();
    // Only a valid text may become the backup, so a damaged file never overwrites a good one.
    if (is_storable_save(*previous)) {
      Result<std::string> copy = files.write_new_file_synced(staging, *previous);
      if (!copy) return failed_at(backup, copy.status());
      if (Status moved = files.replace_file(*copy, backup); !moved) return failed_at(backup, moved);
    }
  }
  if (Status moved = files.replace_file(*staged, current); !moved) return failed_at(current, moved);
  // The new text is in place, so the write has happened: a failed flush cannot take it back, and
  // the next write flushes the folder again.
  if (Status synced = files.sync_folder(dir); !synced) {
    const std::string failure = failed_at(dir, synced).error();
    std::fprintf(stderr, "the save folder could not be flushed to the disk: %s\n", failure.c_str());
  }
  return Status::Ok();
}

}  // namespace

bool is_valid_save(std::string_view text) {
  // The JSON reader would skip a byte-order mark; strict JSON has none.
  if (text.starts_with("\xEF\xBB\xBF")) return false;
  // The reader also takes a NUL byte for the end of its input; strict JSON has none anywhere.
  if (text.find('\0') != std::string_view::npos) return false;
  SaveShape shape;
  const bool parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &shape, nlohmann::json::input_format_t::json,
                                                /*strict=*/true, /*ignore_comments=*/false);
  return parsed && shape.valid();
}

Result<std::string> save_dir(Files& files) {
  Result<std::string> data = files.app_data_dir();
  if (!data) return data;
  return in_dir(*data, config::kIdentifier);
}

Result<std::optional<std::string>> load_save(StorageLock& lock, Files& files) {
  using Answer = Result<std::optional<std::string>>;
  return unwrap(lock.with([&](SaveFiles&) -> Answer {
    Result<std::string> dir = save_dir(files);
    if (!dir) return dir.status();
    auto folder = lock_folder(files, *dir);
    if (!folder) return folder.status();
    if (!*folder) return std::optional<std::string>();  // no folder, no save

    const std::string current = in_dir(*dir, kSaveFileName), backup = in_dir(*dir, kBackupFileName);
    const bool has_current = files.exists(current);
    if (has_current) {
      Result<std::string> text = read_save_file(files, current);
      if (!text) return text.status();
      if (is_storable_save(*text)) return std::optional<std::string>(std::move(*text));
    }
    // "save.json" damaged or lost: the backup, as long as it holds a valid save.
    Result<std::string> kept = read_save_file(files, backup);
    if (kept && is_storable_save(*kept)) return std::optional<std::string>(std::move(*kept));
    // With no "save.json" there is nothing to recover: a new game starts, and the backup stays as it is until
    // a valid save replaces it.
    if (!has_current) return std::optional<std::string>();
    return Answer::Error(kept ? kBothInvalid : kCorruptKeptForRecovery);
  }));
}

Status write_save(StorageLock& lock, const std::string& json, Files& files) {
  auto held = lock.with([&](SaveFiles&) -> Result<bool> {
    Result<std::string> dir = save_dir(files);
    if (!dir) return dir.status();
    if (!is_storable_save(json)) return Result<bool>::Error(kInvalidPayload);

    if (Status made = files.create_dirs(*dir); !made) return failed_at(*dir, made);
    auto folder = lock_folder(files, *dir);
    if (!folder) return folder.status();
    // Made just now, and gone again already.
    if (!*folder) return failed_at(*dir, Status::Error(platform::os_error_text(ENOENT)));
    remove_staging(files, *dir);  // left by a writer killed mid-write
    if (Status stored = put_in_place(files, *dir, json); !stored) {
      remove_staging(files, *dir);
      return Result<bool>::Error(stored.error());
    }
    return true;
  });
  return held ? held->status() : held.status();
}

}  // namespace storage
