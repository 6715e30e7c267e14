#pragma once
// The application context: the compiled-in configuration joined with the page's files, built once per
// process on a thread of its own while main waits.

#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/config.h"

namespace app {

// MAJOR.MINOR.PATCH with optional "-pre" and "+build" parts; throws std::invalid_argument otherwise.
shell::SemanticVersion parse_semantic_version(std::string_view text);
// An http(s) address in its normalised form: scheme and host in lower case, "/" as the empty path.
// Throws std::invalid_argument for anything else.
std::string normalise_http_url(std::string_view text);
// The default window icon's RGBA rows from its pixel table.
shell::Icon default_icon();

// Assembles the context from the constants and the page's files. Throws when a constant does not parse.
shell::Context build_app_context(std::shared_ptr<const shell::AssetSource> files);

// The context thread's body: builds the context, which the thread hands back when it is joined.
shell::Context context_thread_main(std::shared_ptr<const shell::AssetSource> files);

// Runs build_app_context on a thread with an 8 MiB stack and waits for it. A failure carries the line
// that start-up writes to standard error before ending with exit code 101.
platform::Result<shell::Context> build_context_on_thread(std::shared_ptr<const shell::AssetSource> files);

}  // namespace app
