// Figures for the placement engine on the in-memory desktop: the fast path that every watcher cycle
// takes when nothing changed, the full path of a changed layout, and reading a request.
#include <benchmark/benchmark.h>

#include "platform/fake/fake_desktop.h"
#include "window_position/placement.h"

namespace window_position {
namespace {

struct Setup {
  Setup() {
    desktop.monitor_list = {{"DP-2", {1920, 0, 4480, 1400}, 144, false}, {"DP-1", {0, 0, 1920, 1040}, 96, true}};
  }
  platform::FakeDesktop desktop;
  platform::FakeWindow window;
  PositionFields fields;
};

LayoutRequest request(bool menu) {
  return {.width = 230, .height = 100, .pixel_scale = 3, .menu = menu, .always_on_top = true,
          .lock_window_position = false, .window_position = std::nullopt};
}

void BM_FastPath(benchmark::State& state) {
  Setup s;
  apply_layout(s.desktop, s.window, s.fields, request(false), false);
  for (auto _ : state) {
    s.window.calls.clear();
    benchmark::DoNotOptimize(apply_layout(s.desktop, s.window, s.fields, std::nullopt, false));
  }
}
BENCHMARK(BM_FastPath);

void BM_FullPath(benchmark::State& state) {
  Setup s;
  bool menu = false;
  for (auto _ : state) {
    s.window.calls.clear();
    menu = !menu;  // every run changes the layout: size, position and region are set
    benchmark::DoNotOptimize(apply_layout(s.desktop, s.window, s.fields, request(menu), false));
  }
}
BENCHMARK(BM_FullPath);

void BM_ReadLayoutRequest(benchmark::State& state) {
  const auto value = nlohmann::json::parse(
      R"({"width":230,"height":100,"pixelScale":3,"menu":true,"alwaysOnTop":true,"lockWindowPosition":false,)"
      R"("windowPosition":{"x":1400,"y":700,"monitor":"DP-1"}})");
  for (auto _ : state) benchmark::DoNotOptimize(read_layout_request(value));
}
BENCHMARK(BM_ReadLayoutRequest);

}  // namespace
}  // namespace window_position

BENCHMARK_MAIN();
