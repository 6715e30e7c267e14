// Figures for the save store: the check of the largest save, and one write of a typical and of the
// largest save (each write stages the text and a copy of the previous save, each flushed to the
// disk, and moves both in place).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/linux/posix_files.h"
#include "storage/save_store.h"

namespace {

namespace fs = std::filesystem;

std::string fish(int i) {
  return "{\"id\":\"3f2b8c1e-5d4a-4e6f-9a7b-" + std::to_string(100000000000 + i) +
         "\",\"speciesId\":\"neon_tetra\",\"name\":\"Peixe " + std::to_string(i) +
         "\",\"x\":101.25,\"y\":40.5,\"hunger\":32.75,\"health\":97.5,\"happiness\":81.125,\"ageHours\":13.5,"
         "\"state\":\"SWIM\",\"bornAt\":1765843200000}";
}

// A save shaped like the page's document with `fish_count` fish, padded to exactly `size` bytes
// when size is given.
std::string save_text(int fish_count, std::size_t size = 0) {
  std::string text = "{\"version\":1,\"coins\":1234.5,\"tankSize\":\"MEDIUM\",\"fish\":[";
  for (int i = 0; i < fish_count; ++i) text += (i ? "," : "") + fish(i);
  text += "],\"decorations\":[{\"id\":\"d1\",\"decorationId\":\"castle\",\"x\":20,\"y\":60,\"flipped\":false}],"
          "\"settings\":{\"language\":\"pt-BR\",\"sound\":true,\"music\":false,\"fps\":30,\"pixelScale\":2},"
          "\"note\":\"";
  const std::string tail = "\"}";
  if (size > text.size() + tail.size()) text += std::string(size - text.size() - tail.size(), ' ');
  return text + tail;
}

void IsValidSaveLargest(benchmark::State& state) {
  const std::string text = save_text(9000, storage::MAX_SAVE_BYTES);
  for (auto _ : state) benchmark::DoNotOptimize(storage::is_valid_save(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(IsValidSaveLargest)->Unit(benchmark::kMillisecond);

void WriteSave(benchmark::State& state) {
  const std::string text = state.range(0) == 0 ? save_text(12) : save_text(9000, storage::MAX_SAVE_BYTES);
  std::string folder = (fs::temp_directory_path() / "glimmerdeep-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
  storage::StorageLock lock;
  platform::PosixFiles files;
  for (auto _ : state) {
    if (!storage::write_save(lock, text, files).ok()) state.SkipWithError("write failed");
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  fs::remove_all(folder);
}
BENCHMARK(WriteSave)->ArgName("largest")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
