#pragma once
// Serving the page's files from the application's own origin: exact paths only, no disk fallback.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/asset_source.h"

namespace shell {

// The custom scheme and the page origin under it.
inline constexpr const char* kAppScheme = "app";
inline constexpr const char* kAppOrigin = "app://localhost";

struct AssetResponse {
  int status = 200;
  std::string reason = "OK";
  std::string mime_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// The answer for anything that is not one of the page's files.
AssetResponse not_found();

// The MIME type for a path's extension (case-insensitive); "application/octet-stream" when unknown.
std::string mime_type_for(std::string_view path);

// The policy with the hashes added to its "script-src" directive (or to a new one built from
// "default-src" when the policy has none). Directives keep their order and separators.
std::string complete_csp(std::string_view csp, const std::vector<std::string>& script_hashes);

// The answer for a request path: the file with its type and, for an HTML page, the completed policy;
// 404 for a path that is not exactly a key. A query or fragment is not part of the path.
AssetResponse serve_asset(const AssetSource& assets, std::string_view path, std::string_view csp);

}  // namespace shell
