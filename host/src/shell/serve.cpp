/*
 * Answers a request from an AssetSource: serve_asset cuts off any query or fragment, asks the
 * source for the path and returns not_found when it has nothing. Otherwise the body gets a MIME
 * type from its extension, and an HTML page gets a Content-Security-Policy header whose script-src
 * carries the source's hashes for that page (complete_csp). No state is kept between calls.
 */
#include "shell/serve.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace shell {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char keeps std::tolower away from negative values, which it does not
  // accept.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Strips only spaces; tabs stay part of the text.
std::string_view trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool is_html(std::string_view path) { return mime_type_for(path) == "text/html"; }

}  // namespace

AssetResponse not_found() {
  AssetResponse response;
  response.status = 404;
  response.reason = "Not Found";
  response.mime_type = "text/plain";
  response.body = "not found";
  return response;
}

std::string mime_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kTypes{{
      {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
      {"mjs", "text/javascript"},   {"css", "text/css"},           {"json", "application/json"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},         {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},         {"svg", "image/svg+xml"},      {"webp", "image/webp"},
      {"ico", "image/x-icon"},      {"wav", "audio/wav"},          {"mp3", "audio/mpeg"},
      {"ogg", "audio/ogg"},         {"wasm", "application/wasm"},  {"woff2", "font/woff2"},
  }};
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a folder, so "a.b/c" has no extension; "file." gives an
  // empty one, and both fall to octet-stream.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  const std::string ext = lower(path.substr(dot + 1));
  for (const auto& [known, type] : kTypes) {
    if (ext == known) return std::string(type);
  }
  return "application/octet-stream";
}

std::string complete_csp(std::string_view csp, const std::vector<std::string>& script_hashes) {
  // Without hashes the policy goes out exactly as given, its separators included.
  if (script_hashes.empty()) return std::string(csp);
  std::string hashes;
  for (const std::string& h : script_hashes) hashes += " " + h;

  std::vector<std::string_view> directives;
  // The bound `<=` still reads the piece after the last ';'; empty pieces, as from "a;;b;" or an
  // empty policy, are dropped.
  for (size_t start = 0; start <= csp.size();) {
    size_t end = csp.find(';', start);
    if (end == std::string_view::npos) end = csp.size();
    std::string_view d = trim(csp.substr(start, end - start));
    if (!d.empty()) directives.push_back(d);
    start = end + 1;
  }
  std::string out;
  bool added = false;
  std::string default_sources;
  for (std::string_view d : directives) {
    std::string_view name = d.substr(0, d.find(' '));
    if (lower(name) == "default-src") default_sources = std::string(trim(d.substr(name.size())));
    // Directives are joined again with "; ", whatever spacing they had.
    if (!out.empty()) out += "; ";
    out += d;
    // Every script-src directive gets the hashes, so a policy with two gets them twice.
    if (lower(name) == "script-src") {
      out += hashes;
      added = true;
    }
  }
  // Example: "default-src 'self'; img-src *" with hash h becomes "default-src 'self'; img-src *;
  // script-src 'self' h".
  if (!added) {
    if (!out.empty()) out += "; ";
    out += "script-src";
    if (!default_sources.empty()) out += " " + default_sources;
    out += hashes;
  }
  return out;
}

AssetResponse serve_asset(const AssetSource& assets, std::string_view path, std::string_view csp) {
  // "/index.html?v=2#top" becomes "/index.html"; with neither mark the path stays whole.
  path = path.substr(0, path.find_first_of("?#"));
  auto body = assets.get(path);
  if (!body) return not_found();
  AssetResponse response;
  response.mime_type = mime_type_for(path);
  response.body = std::move(*body);
  // An empty policy sends no header, even when the page has hashes.
  if (is_html(path) && !csp.empty()) {
    response.headers.emplace_back("Content-Security-Policy", complete_csp(csp, assets.script_hashes(path)));
  }
  return response;
}

}  // namespace shell
