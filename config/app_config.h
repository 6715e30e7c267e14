#pragma once
// Glimmerdeep's compiled-in configuration: identity, the window entry "main", the page's content
// security policy, the development server, the default window icon (default_icon.h) and the page
// permissions. Constants only; build_app_context (host/src/main/app_context.h) joins them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config.h"

namespace config {

inline constexpr std::string_view kProductName = "Glimmerdeep";
inline constexpr std::string_view kVersion = "0.1.0";
// Names the save folder and keys the single-instance guard.
inline constexpr std::string_view kIdentifier = "com.glimmerdeep.app";

// The label of the program's one window: the host finds its window by it and the page permissions
// are granted to it.
inline constexpr std::string_view kMainWindowLabel = "main";

// The largest message the page sends, in bytes: a save write, whose text (at most the save store's
// 2,000,000 bytes) at most doubles as a JSON string (a JSON text holds no raw control character, and escaping
// gives each quote and backslash two), with 1 KiB for the envelope (request key, kind, command and argument
// names). The shell refuses a larger message unread.
inline constexpr std::size_t kMaxPageMessageBytes = 2 * 2'000'000 + 1024;

// The development server that a development build loads the page from (stored normalised, with a
// trailing "/").
inline constexpr std::string_view kDevUrl = "http://127.0.0.1:1420";

// The window entry "main" with every setting the program states.
shell::WindowConfig main_window_entry();

struct CspDirective {
  std::string_view name;
  std::vector<std::string_view> sources;
};
// The policy's directives in the order they are written.
const std::vector<CspDirective>& csp_directives();
// "name source source; name source ..." in the directives' order.
std::string csp_text(const std::vector<CspDirective>& directives);

// The shell operations the page may call, each granted to the window "main" for local pages only.
std::vector<shell::Permission> page_permissions();

}  // namespace config
