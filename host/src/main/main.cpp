// Glimmerdeep's entry point: assembles the application on the shell and hands the main thread to its
// event loop. The command line is not read.
#include <cstdio>
#include <memory>

#include "main/app_context.h"
#include "main/commands.h"
#include "main/page_files.h"
#include "main/setup.h"
#include "config/app_config.h"
#include "platform/linux/posix_files.h"
#include "platform/linux/xdg_autostart.h"
#include "shell/app.h"
#include "shell/webkit_backend.h"
#include "storage/storage_lock.h"
#include "window_position/position_state.h"

int main() {
  const std::shared_ptr<platform::Files> files = std::make_shared<platform::PosixFiles>();
  shell::Builder builder;
  builder.single_instance(app::on_second_instance)
      .manage(std::make_shared<window_position::PositionState>())
      .manage(std::make_shared<storage::StorageLock>())
      .manage(files)
      .manage<platform::AutostartEntry>(
          std::make_shared<platform::XdgAutostartEntry>(files, std::string(config::kProductName)))
      .invoke_handler(invoke_handler)
      .setup(app::setup);

  platform::Result<shell::Context> context = app::build_context_on_thread(app::page_files());
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    return 101;
  }

  // A later start hands over to the running instance and ends inside build() with exit code 0.
  platform::Result<shell::App> application = std::move(builder).build(std::move(*context), shell::webkit_engine());
  if (!application) {
    std::fprintf(stderr, "Glimmerdeep could not start: %s\n", application.error().c_str());
    return 101;
  }
  application->run();
}
