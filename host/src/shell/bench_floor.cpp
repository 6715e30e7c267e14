// The program benchmark's floor: a bare window of this shell over the engine, of the tank window's size,
// whose page only draws with WebGL what any page must draw for a tank of that many pieces (see
// bench_floor/floor.js). Runs until it is killed.
//
//   glimmerdeep_bench_floor <fps> <fish> <decorations> <tank width> <tank height> <pixel scale>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/embedded_table.h"
#include "shell/webkit_backend.h"

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s <fps> <fish> <decorations> <tank width> <tank height> <pixel scale>\n", argv[0]);
    return 2;
  }
  int numbers[6];
  for (int i = 0; i < 6; ++i) {
    char* end = nullptr;
    const long value = std::strtol(argv[i + 1], &end, 10);
    if (*end != '\0' || value < 0 || value > 10000) {
      std::fprintf(stderr, "not a count: %s\n", argv[i + 1]);
      return 2;
    }
    numbers[i] = static_cast<int>(value);
  }
  const auto& [fps, fish, decorations, width, height, scale] = numbers;

  shell::Context context;
  context.config.product_name = "Glimmerdeep floor";
  context.config.identifier = "com.glimmerdeep.bench-floor";
  context.config.csp = config::csp_text(config::csp_directives());
  // The tank's own window (borderless, transparent, above the others), shown at once, at the tank's size.
  shell::WindowConfig window = config::main_window_entry();
  window.url = "index.html?fps=" + std::to_string(fps) + "&fish=" + std::to_string(fish) +
               "&decorations=" + std::to_string(decorations) + "&width=" + std::to_string(width) +
               "&height=" + std::to_string(height) + "&scale=" + std::to_string(scale);
  window.title = "Glimmerdeep floor";
  window.width = width * scale;
  window.height = height * scale;
  window.visible = true;
  context.config.windows.push_back(window);
  context.assets = std::make_shared<shell::EmbeddedTable>(shell::embedded_page());

  shell::Builder builder;
  builder.setup([](shell::AppHandle app) -> platform::Status {
    auto built = app.create_window(app.config().windows.front());
    return built ? platform::Status::Ok() : built.status();
  });
  auto app = std::move(builder).build(std::move(context), shell::webkit_engine());
  if (!app) {
    std::fprintf(stderr, "the floor could not start: %s\n", app.error().c_str());
    return 101;
  }
  app->run();
}
