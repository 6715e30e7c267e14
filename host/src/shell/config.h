#pragma once
// What an application is built from: its identity, its windows, the page's content security policy, its
// build and packaging settings, its package information, the page permissions and the page's files. Plain
// records; the program fills them from constants.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/asset_source.h"

namespace shell {

struct Rgba {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t alpha = 255;
  bool operator==(const Rgba&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

// One window entry. Sizes and positions are logical pixels (scaled by the monitor's scale factor).
// The defaults are an ordinary decorated window; a program states what it wants otherwise.
struct WindowConfig {
  std::string label = "main";
  bool create = true;               // made by the shell when the loop starts (false: the program builds it)
  std::string url = "index.html";   // an application path served from the page's files
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<LogicalPosition> position;  // none: the system places the window
  bool center = false;
  bool visible = true;
  bool transparent = false;         // an RGBA visual; only what the page draws is seen
  std::optional<Rgba> background_color;  // the web view's background; none: the engine's own
  bool decorations = true;
  bool shadow = true;               // kept for the record; an undecorated X window has none
  bool resizable = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;        // no taskbar nor pager entry
  bool focus = true;                // takes the focus when shown
  bool focusable = true;
  bool maximizable = true;          // kept for the record, as is minimizable: this shell sets no such hint
  bool minimizable = true;
  bool closable = true;
  bool maximized = false;
  bool fullscreen = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;   // kept for the record; X cannot keep a window from being captured
  bool drag_drop = true;            // kept for the record; drops always get the engine's own handling
  bool background_throttling = true;  // false: the view does not slow or suspend a hidden or covered page
  bool zoom_hotkeys = false;        // kept for the record; the engine binds no zoom keys
  bool use_https_scheme = false;    // kept for the record; the page origin is always the app scheme's
  bool incognito = false;           // kept for the record; every view keeps its data and cache on disk
  bool browser_extensions = false;  // kept for the record; the engine has none
  std::optional<LogicalSize> min_size;
  std::optional<LogicalSize> max_size;
};

// One allowed shell operation. The operations this shell carries out (runtime.cpp):
//   "event":  "listen", "unlisten", "emit", "emit_to"
//   "window": "label", "outer_position", "inner_position", "inner_size", "outer_size", "is_focused",
//             "is_decorated", "is_always_on_top", "close"
// Any other name is accepted in the table (a facility or an operation this shell lacks); a call to it
// that the table allows is answered as not available.
struct Permission {
  std::string facility;
  std::string operation;
  bool local_only = true;             // only for a page served by the application itself
  std::vector<std::string> windows;   // glob patterns over window labels ("*" and "?")
};

// An image of width x height pixels, 8-bit RGBA, rows from the top.
struct Icon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
};

struct AppConfig {
  std::string product_name;        // accepted; this shell has no use for it (it has no application facility)
  std::string version;             // accepted; this shell has no use for it (it has no application facility)
  std::string identifier;          // reverse-DNS name; keys the single-instance guard, names the engine's folders
  std::vector<WindowConfig> windows;
  std::string csp;                 // "directive source source; directive ..."; empty: no policy header
  std::string dev_url;             // the development server, used only by a development build
  std::string frontend_dist;       // the built page's folder, relative to the configuration (build time only)
  std::string packaging_icon;      // the packaging's icon file, relative to the host (packaging only)
  Icon icon;                       // the default window icon
  // The largest message a page may send, as UTF-8 bytes; a larger one is refused unread. A program sets the
  // size of the largest message its page sends.
  std::size_t max_message_bytes = std::size_t{1} << 20;
};

// MAJOR.MINOR.PATCH, with the pre-release and build parts ("" when absent).
struct SemanticVersion {
  uint64_t major = 0;
  uint64_t minor = 0;
  uint64_t patch = 0;
  std::string pre_release;
  std::string build;
  bool operator==(const SemanticVersion&) const = default;
};

// The program's package information; kept for the record, this shell has no use for it.
struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Context {
  AppConfig config;
  std::shared_ptr<const AssetSource> assets;
  PackageInfo package_info;
  std::vector<Permission> permissions;
};

}  // namespace shell
