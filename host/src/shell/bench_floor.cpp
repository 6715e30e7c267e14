// The program benchmark's floor: a bare window of this shell over the engine, of the tank window's size,
// whose page only draws with WebGL what any page must draw for a tank of that many pieces (see
// bench_floor/floor.js). Runs until it is killed.
//
//   glimmerdeep_bench_floor <fps> <fish> <decorations> <tank width> <tank height> <pixel scale>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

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
  context.config.csp =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; script-src 'self'; "
      "connect-src 'self'; media-src 'self'; object-src 'none'";
  shell::WindowConfig window;
  window.label = "main";
  window.create = false;
  window.url = "index.html?fps=" + std::to_string(fps) + "&fish=" + std::to_string(fish) +
               "&decorations=" + std::to_string(decorations) + "&width=" + std::to_string(width) +
               "&height=" + std::to_string(height) + "&scale=" + std::to_string(scale);
  // As the tank's window: borderless, transparent, above the others, the tank's size in screen pixels.
  window.title = "Glimmerdeep floor";
  window.width = width * scale;
  window.height = height * scale;
  window.visible = true;
  window.transparent = true;
  window.background_color = shell::Rgba{0, 0, 0, 0};
  window.decorations = false;
  window.resizable = false;
  window.always_on_top = true;
  window.skip_taskbar = true;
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
