// A writer killed at any moment must leave "save.json" as one complete text that it wrote.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <thread>
#include <tuple>

#include "storage/save_store.h"

namespace storage {
namespace {

namespace fs = std::filesystem;

// A distinct valid save for each (round, seq), sized from a few bytes to a few hundred kilobytes
// so that kills land inside writes of every size.
std::string numbered_save(int round, int seq) {
  const std::size_t pad = static_cast<std::size_t>(round * 7919 + seq * 104729) % 400000;
  const char fill = static_cast<char>('a' + (round + seq) % 26);
  return "{\"version\":1,\"round\":" + std::to_string(round) + ",\"seq\":" + std::to_string(seq) + ",\"pad\":\"" +
         std::string(pad, fill) + "\"}";
}

TEST(SaveStoreCrash, EveryKillLeavesOneCompleteWrittenSave) {
  constexpr int kKills = 220;
  std::string pattern = (fs::temp_directory_path() / "glimmerdeep-crash-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  ::setenv("XDG_DATA_HOME", pattern.c_str(), 1);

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
        if (!write_save(child_lock, numbered_save(round, seq)).ok()) ::_exit(3);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(moment_us(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself, status " << status;

    platform::Result<std::optional<std::string>> loaded = load_save(lock);
    ASSERT_TRUE(loaded.ok()) << "after kill " << round << ": " << loaded.error();
    if (!loaded->has_value()) {
      ASSERT_EQ(newest_seen, std::make_tuple(-1, -1)) << "a save vanished after kill " << round;
      ++survived;
      continue;
    }
    int r = -1, s = -1;
    ASSERT_EQ(std::sscanf((*loaded)->c_str(), "{\"version\":1,\"round\":%d,\"seq\":%d", &r, &s), 2)
        << "after kill " << round << ": " << (*loaded)->substr(0, 80);
    ASSERT_EQ(**loaded, numbered_save(r, s)) << "after kill " << round << " the text is not one that was written";
    ASSERT_LE(r, round);
    ASSERT_GE(std::make_tuple(r, s), newest_seen) << "an older save came back after kill " << round;
    if (r == round) ++mid_round_loads;
    newest_seen = {r, s};
    ++survived;
  }
  std::cout << "survived " << survived << " of " << kKills << " kills (" << mid_round_loads
            << " answered a save of the killed writer)\n";
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace storage
