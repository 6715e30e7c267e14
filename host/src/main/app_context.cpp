/*
 * Turns the compiled-in constants of the config folder into a shell::Context. build_app_context
 * copies the identity, window entry, policy text, build and packaging settings and permissions,
 * parses the version into package information and renders the icon table into RGBA bytes. The two
 * parsers and default_icon throw std::invalid_argument when a constant does not fit.
 * build_context_on_thread runs the whole assembly on a thread of its own and turns any throw into
 * the error text of a platform::Result.
 */
#include "main/app_context.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "config/app_config.h"
#include "config/default_icon.h"
#include "platform/threads.h"

namespace app {
namespace {

// The error text below spells out "8MiB" by hand and does not read this value, so the two must be
// changed together.
constexpr size_t kContextStackBytes = 8 * 1024 * 1024;
constexpr const char* kContextThreadName = "app-context";

// A version number part: digits only, no leading zero unless it is "0"; none otherwise.
std::optional<uint64_t> version_number(std::string_view part) {
  uint64_t value = 0;
  // A value past the uint64_t range comes back as result_out_of_range, so "99999999999999999999"
  // is refused. Trailing characters leave end short of the part's end, so "3.4" or "3 " is
  // refused. The leading-zero test refuses "00" and "01" but lets "0" through.
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || error != std::errc() || end != part.data() + part.size() || (part.size() > 1 && part[0] == '0'))
    return std::nullopt;
  return value;
}

// Dot-separated identifiers of letters, digits and "-", none empty.
bool valid_identifiers(std::string_view dotted) {
  if (dotted.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = dotted.find('.', start);
    const std::string_view id = dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty segment fails, so "a..b", ".a" and "a." are refused while "alpha.1" passes; an
    // empty whole text has already failed above.
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

shell::SemanticVersion parse_semantic_version(std::string_view text) {
  const auto bad = [&] { return std::invalid_argument("invalid version \"" + std::string(text) + "\""); };
  shell::SemanticVersion v;
  std::string_view core = text;
  // The build part is cut off first, at the first "+", so a "-" inside it stays in the build. The
  // pre-release then starts at the first "-" of what is left. For "1.2.3-rc-1+x" this gives build
  // "x", pre-release "rc-1" and core "1.2.3".
  if (const size_t plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    core = core.substr(0, plus);
    if (!valid_identifiers(v.build)) throw bad();
  }
  if (const size_t dash = core.find('-'); dash != std::string_view::npos) {
    v.pre_release = std::string(core.substr(dash + 1));
    core = core.substr(0, dash);
    if (!valid_identifiers(v.pre_release)) throw bad();
  }
  const size_t first = core.find('.');
  const size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
  if (second == std::string_view::npos) throw bad();
  const std::optional<uint64_t> major = version_number(core.substr(0, first));
  const std::optional<uint64_t> minor = version_number(core.substr(first + 1, second - first - 1));
  const std::optional<uint64_t> patch = version_number(core.substr(second + 1));
  if (!major || !minor || !patch) throw bad();
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

std::string normalise_http_url(std::string_view text) {
  const auto bad = [&] { return std::invalid_argument("invalid URL \"" + std::string(text) + "\""); };
  // Only the first "://" splits the text, and the scheme is compared in lower case, so "HTTP"
  // passes.
  const size_t colon = text.find("://");
  if (colon == std::string_view::npos) throw bad();
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "http" && scheme != "https") throw bad();
  std::string_view rest = text.substr(colon + 3);
  // The authority ends at the first "/", "?" or "#". Everything from there on is kept exactly as
  // written, case included.
  const size_t path_at = rest.find_first_of("/?#");
  std::string authority(rest.substr(0, path_at));
  std::string_view path = path_at == std::string_view::npos ? std::string_view() : rest.substr(path_at);
  if (authority.empty() || authority.find_first_of("@ \\") != std::string::npos) throw bad();
  const size_t port_at = authority.rfind(':');
  if (port_at != std::string::npos) {
    const std::string_view port = std::string_view(authority).substr(port_at + 1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) throw bad();
    if (port_at == 0) throw bad();
  }
  for (char& c : authority) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string url = scheme + "://" + authority;
  if (path.empty() || path[0] != '/') url += '/';
  url += path;
  return url;
}

shell::Icon default_icon() {
  // The array type fixes the row count, so only each row's width is checked below. 32 rows of 32
  // pixels give the 4096 bytes reserved here.
  shell::Icon icon{.width = config::kIconSize, .height = config::kIconSize, .rgba = {}};
  icon.rgba.reserve(size_t{config::kIconSize} * config::kIconSize * 4);
  for (const char* row : config::kIconRows) {
    if (std::strlen(row) != config::kIconSize) throw std::invalid_argument("icon row of the wrong width");
    for (const char* key = row; *key != '\0'; ++key) {
      const config::IconColour* colour = nullptr;
      // Each pixel's key is looked up in the palette. A key missing from the palette throws with
      // that key in the message, and pixels are appended top row first, left to right, as red,
      // green, blue, alpha.
      for (const config::IconColour& c : config::kIconPalette)
        if (c.key == *key) colour = &c;
      if (colour == nullptr) throw std::invalid_argument(std::string("icon pixel of no colour: ") + *key);
      icon.rgba.insert(icon.rgba.end(), {colour->red, colour->green, colour->blue, colour->alpha});
    }
  }
  return icon;
}

// files may be null and is only moved into context.assets. A throw from normalise_http_url,
// parse_semantic_version or default_icon leaves the caller with no context. The package name is
// copied from cfg.product_name, so that field must be set before the package information is built.
shell::Context build_app_context(std::shared_ptr<const shell::AssetSource> files) {
  shell::Context context;
  shell::AppConfig& cfg = context.config;
  // Identity.
  cfg.product_name = std::string(config::kProductName);
  cfg.version = std::string(config::kVersion);
  cfg.identifier = std::string(config::kIdentifier);
  // The one window entry, then the policy.
  cfg.windows = {config::main_window_entry()};
  cfg.csp = config::csp_text(config::csp_directives());
  // Build settings, then packaging.
  cfg.dev_url = normalise_http_url(config::kDevUrl);
  cfg.max_message_bytes = config::kMaxPageMessageBytes;
  cfg.frontend_dist = std::string(config::kFrontendDist);
  cfg.packaging_icon = std::string(config::kPackagingIcon);
  context.permissions = config::page_permissions();
  // The package information, with the version parsed.
  context.package_info = shell::PackageInfo{.name = cfg.product_name,
                                            .version = parse_semantic_version(config::kVersion),
                                            .authors = std::string(config::kAuthors),
                                            .description = std::string(config::kDescription),
                                            .package_name = std::string(config::kPackageName)};
  // Joined with the page's files and the default icon.
  context.assets = std::move(files);
  cfg.icon = default_icon();
  return context;
}

shell::Context context_thread_main(std::shared_ptr<const shell::AssetSource> files) {
  return build_app_context(std::move(files));
}

platform::Result<shell::Context> build_context_on_thread(std::shared_ptr<const shell::AssetSource> files) {
  std::optional<shell::Context> context;
  std::string failure;
  // Nothing is shared with the main thread while the context thread runs: main only waits.
  const platform::Status ran = platform::run_on_thread(kContextStackBytes, kContextThreadName, [&] {
    try {
      context = context_thread_main(std::move(files));
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown failure";
    }
  });
  // Two failures are told apart: either the thread could not be run at all, or it ran and the
  // build threw, which leaves context empty and failure filled.
  if (!ran) return platform::Result<shell::Context>::Error("unable to create thread with 8MiB stack: " + ran.error());
  if (!context) {
    return platform::Result<shell::Context>::Error(
        "the generated application context failed during its creation: " + failure);
  }
  return std::move(*context);
}

}  // namespace app
