// The store against processes of its own: a writer killed at any moment must leave "save.json" as
// one complete text that it wrote, and two writers in one folder must each answer what happened.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/linux/posix_files.h"
#include "storage/save_store.h"

namespace storage {
namespace {

namespace fs = std::filesystem;

// A distinct valid save for each (round, seq), sized from a few bytes to just under max_pad bytes
// so that kills and readers land inside writes of every size.
std::string numbered_save(int round, int seq, int max_pad = 400000) {
  const std::size_t pad = static_cast<std::size_t>((round * 7919 + seq * 104729) % max_pad);
  const char fill = static_cast<char>('a' + (round + seq) % 26);
  return "{\"version\":1,\"round\":" + std::to_string(round) + ",\"seq\":" + std::to_string(seq) + ",\"pad\":\"" +
         std::string(pad, fill) + "\"}";
}

// The (round, seq) of a text that numbered_save made, or none.
std::optional<std::tuple<int, int>> numbers_of(const std::string& text, int max_pad) {
  int r = -1, s = -1;
  if (std::sscanf(text.c_str(), "{\"version\":1,\"round\":%d,\"seq\":%d", &r, &s) != 2) return std::nullopt;
  if (text != numbered_save(r, s, max_pad)) return std::nullopt;
  return std::make_tuple(r, s);
}

std::vector<std::string> staging_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(kStagingFileName)) names.push_back(name);
  }
  return names;
}

// The real files; they keep no state, so the forked writers use them as well.
platform::PosixFiles files;

fs::path temporary_data_folder(const char* name) {
  std::string pattern = (fs::temp_directory_path() / name).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);
  return pattern;
}

TEST(SaveStoreCrash, EveryKillLeavesOneCompleteWrittenSave) {
  constexpr int kKills = 220;
  const fs::path data = temporary_data_folder("glimmerdeep-crash");
  ASSERT_FALSE(data.empty());

  std::mt19937 rng(std::random_device{}());
  std::uniform_int_distribution<int> moment_us(0, 60000);
  StorageLock lock;
  std::tuple<int, int> newest_seen{-1, -1};
  int survived = 0, mid_round_loads = 0;

  for (int round = 0; round < kKills; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StorageLock child_lock;
      for (int seq = 0;; ++seq) {
        if (!write_save(child_lock, numbered_save(round, seq), files).ok()) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    platform::Result<std::optional<std::string>> loaded = load_save(lock, files);
    ASSERT_TRUE(loaded.ok()) << "after kill " << round << ": " << loaded.error();
    if (!loaded->has_value()) {
      ASSERT_EQ(newest_seen, std::make_tuple(-1, -1)) << "a save vanished after kill " << round;
      ++survived;
      continue;
    }
    const auto numbers = numbers_of(**loaded, 400000);
    ASSERT_TRUE(numbers) << "after kill " << round << " the text is not one that was written: "
                         << (*loaded)->substr(0, 80);
    const auto [r, s] = *numbers;
    ASSERT_LE(r, round);
    ASSERT_GE(std::make_tuple(r, s), newest_seen) << "an older save came back after kill " << round;
    if (r == round) ++mid_round_loads;
    newest_seen = {r, s};
    ++survived;
  }
  std::cout << "survived " << survived << " of " << kKills << " kills (" << mid_round_loads
            << " answered a save of the killed writer)\n";
  ASSERT_TRUE(write_save(lock, numbered_save(kKills, 0), files).ok());
  EXPECT_EQ(staging_files(data / "com.glimmerdeep.app"), std::vector<std::string>())
      << "the next write removes what killed writers staged";
  fs::remove_all(data);
}

// Two programs writing one folder as fast as they can while a third reads it: every write answers
// success, and every read is a whole text that was written and no older, per writer, than the last.
TEST(SaveStoreTwoWriters, EveryAnswerIsWhatIsOnDisk) {
  constexpr int kWriters = 2, kWrites = 200, kMaxPad = 20000;
  const fs::path data = temporary_data_folder("glimmerdeep-writers");
  ASSERT_FALSE(data.empty());

  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      StorageLock own;
      for (int seq = 0; seq < kWrites; ++seq) {
        platform::Status wrote = write_save(own, numbered_save(w, seq, kMaxPad), files);
        if (!wrote.ok()) {
          std::fprintf(stderr, "writer %d, write %d: %s\n", w, seq, wrote.error().c_str());
          ::_exit(3);
        }
      }
      ::_exit(0);
    }
    writers.push_back(child);
  }
  // Stops the writers should an assertion end the test early.
  struct Reap {
    std::vector<pid_t>& left;
    ~Reap() {
      for (pid_t child : left) ::kill(child, SIGKILL), ::waitpid(child, nullptr, 0);
    }
  } reap{writers};

  StorageLock lock;
  int newest[kWriters] = {-1, -1};
  int loads = 0, failed_writers = 0;
  while (!writers.empty()) {
    platform::Result<std::optional<std::string>> loaded = load_save(lock, files);
    ASSERT_TRUE(loaded.ok()) << "load " << loads << ": " << loaded.error();
    ++loads;
    if (loaded->has_value()) {
      const auto numbers = numbers_of(**loaded, kMaxPad);
      ASSERT_TRUE(numbers) << "load " << loads << " is not a text that was written: " << (*loaded)->substr(0, 80);
      const auto [w, seq] = *numbers;
      ASSERT_GE(seq, newest[w]) << "an older save of writer " << w << " came back";
      newest[w] = seq;
    }
    for (auto child = writers.begin(); child != writers.end();) {
      int status = 0;
      if (::waitpid(*child, &status, WNOHANG) != *child) {
        ++child;
        continue;
      }
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed_writers;
      child = writers.erase(child);
    }
  }
  EXPECT_EQ(failed_writers, 0) << "a write answered an error (its text is on standard error)";

  platform::Result<std::optional<std::string>> last = load_save(lock, files);
  ASSERT_TRUE(last.ok() && last->has_value());
  const auto numbers = numbers_of(**last, kMaxPad);
  ASSERT_TRUE(numbers);
  EXPECT_EQ(std::get<1>(*numbers), kWrites - 1) << "the last write of one of them is the save";
  EXPECT_EQ(staging_files(data / "com.glimmerdeep.app"), std::vector<std::string>());
  std::cout << loads << " loads while " << kWriters << " writers wrote " << kWrites << " saves each\n";
  fs::remove_all(data);
}

}  // namespace
}  // namespace storage
