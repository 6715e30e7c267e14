// Figures for the page table: lookup plus decompression of every file, beside a read of the same
// file from the built page folder on disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "shell/embedded_table.h"

namespace shell {
const EmbeddedTableData& bench_page();
}

int main(int argc, char** argv) {
  static const shell::EmbeddedTable table(shell::bench_page());
  table.for_each([](std::string_view key, const std::string& bytes) {
    const std::string path = std::string(BENCH_PAGE_DIR) + std::string(key);
    const auto size = static_cast<int64_t>(bytes.size());
    benchmark::RegisterBenchmark(("table " + std::string(key)).c_str(), [key = std::string(key), size](benchmark::State& s) {
      for (auto _ : s) benchmark::DoNotOptimize(table.get(key));
      s.SetBytesProcessed(s.iterations() * size);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("disk " + std::string(key)).c_str(), [path, size](benchmark::State& s) {
      for (auto _ : s) {
        std::ifstream in(path, std::ios::binary);
        benchmark::DoNotOptimize(std::string(std::istreambuf_iterator<char>(in), {}));
      }
      s.SetBytesProcessed(s.iterations() * size);
    })->Unit(benchmark::kMicrosecond);
  });
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
