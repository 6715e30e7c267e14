#include "app_config.h"

namespace config {

shell::WindowConfig main_window_entry() {
  shell::WindowConfig w;
  w.label = std::string(kMainWindowLabel);
  w.create = false;  // the setup hook builds it, after the loop is ready
  w.url = "index.html";
  w.title = std::string(kProductName);
  w.width = 320.0;
  w.height = 160.0;
  w.position = std::nullopt;
  w.center = false;
  w.visible = false;  // shown by the first successful layout
  w.transparent = true;
  w.background_color = shell::Rgba{0, 0, 0, 0};
  w.decorations = false;
  w.shadow = false;
  w.resizable = false;
  w.always_on_top = true;
  w.always_on_bottom = false;
  w.skip_taskbar = true;
  w.focus = true;
  w.focusable = true;
  w.maximizable = true;
  w.minimizable = true;
  w.closable = true;
  w.maximized = false;
  w.fullscreen = false;
  w.visible_on_all_workspaces = false;
  w.content_protected = false;
  w.drag_drop = true;
  w.background_throttling = false;  // the tank goes on while covered or hidden
  w.zoom_hotkeys = false;
  w.use_https_scheme = false;
  w.incognito = false;
  w.browser_extensions = false;
  w.min_size = std::nullopt;
  w.max_size = std::nullopt;
  return w;
}

const std::vector<CspDirective>& csp_directives() {
  // The shell serves no asset scheme over HTTP and its command bridge is a script message channel,
  // not an HTTP origin, so the two schemes stand alone. The engine's media player cannot open the
  // page's own scheme, so the sounds are fetched ('self') and played from blob: URLs.
  static const std::vector<CspDirective> directives = {
      {"default-src", {"'self'"}},
      {"img-src", {"'self'", "asset:", "data:"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"script-src", {"'self'"}},
      {"connect-src", {"'self'", "ipc:"}},
      {"media-src", {"'self'", "blob:"}},
      {"object-src", {"'none'"}},
  };
  return directives;
}

std::string csp_text(const std::vector<CspDirective>& directives) {
  std::string text;
  for (const CspDirective& d : directives) {
    if (!text.empty()) text += "; ";
    text += d.name;
    for (std::string_view source : d.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

}  // namespace config
