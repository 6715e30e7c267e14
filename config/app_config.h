#pragma once
// Glimmerdeep's compiled-in configuration: identity, package information, the window entry "main", the
// page's content security policy, build and packaging settings, the default window icon (default_icon.h)
// and the page permissions. Constants only; build_app_context (host/src/main/app_context.h) joins them.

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
inline constexpr std::string_view kPackageName = "glimmer-deep";
inline constexpr std::string_view kDescription = "A quiet pixel aquarium for the desktop";
inline constexpr std::string_view kAuthors = "";

// The label of the program's one window: the host finds its window by it and the page permissions
// are granted to it.
inline constexpr std::string_view kMainWindowLabel = "main";

// The largest message the page sends, in bytes: a save write, whose text (at most the save store's
// 2,000,000 bytes) at most doubles as a JSON string (a JSON text holds no raw control character, and escaping
// gives each quote and backslash two), with 1 KiB for the envelope (request key, kind, command and argument
// names). The shell refuses a larger message unread.
inline constexpr std::size_t kMaxPageMessageBytes = 2 * 2'000'000 + 1024;

// Build settings: the development server that a development build loads the page from (stored
// normalised, with a trailing "/"), and the built page's folder relative to this folder, whose files the
// host's build embeds (host/cmake/EmbedPage.cmake reads the value from this line).
inline constexpr std::string_view kDevUrl = "http://127.0.0.1:1420";
inline constexpr std::string_view kFrontendDist = "../web/dist";

// Packaging: the one icon file, under the host's icon folder; it holds the default window icon's pixels.
inline constexpr std::string_view kPackagingIcon = "icons/icon.png";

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
