// The WebKitGTK backend: the engine's hooks of the core (runtime.h) and nothing else. The engine opens the
// display and makes the runtime (webkit_runtime.h), whose windows are made of the widgets of webkit_widgets.h and
// hear their toplevel's signals in webkit_window_events.cpp.

#include "shell/webkit_backend.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "platform/linux/x11_desktop.h"
#include "shell/webkit_runtime.h"

namespace shell {
namespace {

class WebKitEngine final : public Engine {
 public:
  platform::Status open_display() override {
    gdk_set_allowed_backends("x11");
    if (gtk_init_check(nullptr, nullptr)) return platform::Status::Ok();
    const char* display = std::getenv("DISPLAY");
    return platform::Status::Error(display && *display ? std::string("no usable display \"") + display + "\""
                                                       : std::string("no usable display: DISPLAY is not set"));
  }
  std::shared_ptr<platform::Desktop> desktop() override { return platform::make_x11_desktop(); }
  std::shared_ptr<Runtime> make_runtime(RuntimeOptions options) override {
    return std::make_shared<WebKitRuntime>(std::move(options));
  }
};

}  // namespace

Engine& webkit_engine() {
  static WebKitEngine engine;
  return engine;
}

}  // namespace shell
