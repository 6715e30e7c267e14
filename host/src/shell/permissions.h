#pragma once
// The page permissions: which shell operations (facility/operation) a page may call. The program's own
// commands never pass through here.

#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/config.h"

namespace shell {

// Glob over a whole label: "*" any run of characters, "?" one character, everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

// Ok when an entry names the operation exactly and its window patterns match the calling window's
// label, and (for a local-only entry) the page is the application's own; otherwise the refusal text.
platform::Status check_permission(const std::vector<Permission>& allowed, std::string_view facility,
                                  std::string_view operation, std::string_view window_label, bool local_page);

}  // namespace shell
