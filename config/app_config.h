#pragma once
// Glimmerdeep's compiled-in configuration: identity, package information, the window entry "main",
// the page's content security policy, build and packaging settings, the default window icon and the
// page permissions. Constants only; build_app_context (host/src/main/app_context.h) joins them.

#include <string>
#include <string_view>
#include <vector>

#include "shell/config.h"

namespace config {

inline constexpr std::string_view kProductName = "Glimmerdeep";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.glimmerdeep.app";
inline constexpr std::string_view kPackageName = "glimmer-deep";
inline constexpr std::string_view kDescription = "A quiet pixel aquarium for the desktop";
inline constexpr std::string_view kAuthors = "";

// Build settings: the development server (stored normalised, with a trailing "/") and the built
// page's folder relative to the host's configuration.
inline constexpr std::string_view kDevUrl = "http://127.0.0.1:1420";
inline constexpr std::string_view kFrontendDist = "../dist";

// Packaging: the one icon file, kept under the host's icon folder.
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
