// The page's allow-list: the read-mostly operations of each shell facility, plus closing the window.
// Nothing here moves, resizes, shows, hides, restyles, drags or destroys the window: the program's own
// commands do that. Of these operations this shell carries out the four of "event" and, of "window",
// the label, positions, sizes, focus, decoration and always-on-top reads and close (shell/config.h);
// a call to any other is answered as not available.
#include <array>
#include <string_view>

#include "app_config.h"

namespace config {
namespace {

struct Facility {
  std::string_view name;
  std::vector<std::string_view> operations;
};

const std::array<Facility, 9>& allowed() {
  static const std::array<Facility, 9> table = {{
      {"app",
       {"name", "identifier", "version", "bundle_type", "shell_version", "supports_multiple_windows",
        "register_listener", "remove_listener"}},
      {"event", {"listen", "unlisten", "emit", "emit_to"}},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
      {"menu",
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_app_menu", "set_as_window_menu", "set_as_help_menu", "set_as_windows_menu", "text", "set_text",
        "is_enabled", "set_enabled", "set_accelerator", "is_checked", "set_checked", "set_icon"}},
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"}},
      {"resources", {"close"}},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click", "set_show_menu_on_right_click"}},
      {"webview", {"get_all_webviews", "webview_position", "webview_size", "toggle_devtools"}},
      {"window",
       {"get_all_windows", "label", "title", "theme", "scale_factor", "inner_position", "outer_position",
        "inner_size", "outer_size", "current_monitor", "primary_monitor", "monitor_from_point",
        "available_monitors", "cursor_position", "is_fullscreen", "is_minimized", "is_maximized", "is_focused",
        "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
        "is_enabled", "is_always_on_top", "is_always_on_bottom", "is_visible_on_all_workspaces", "close"}},
  }};
  return table;
}

}  // namespace

std::vector<shell::Permission> page_permissions() {
  std::vector<shell::Permission> grants;
  for (const Facility& facility : allowed()) {
    for (std::string_view operation : facility.operations) {
      grants.push_back(shell::Permission{.facility = std::string(facility.name),
                                         .operation = std::string(operation),
                                         .local_only = true,
                                         .windows = {std::string(kMainWindowLabel)}});
    }
  }
  return grants;
}

}  // namespace config
