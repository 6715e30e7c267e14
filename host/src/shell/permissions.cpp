/*
 * Decides whether a page may call a shell operation: check_permission finds entries naming the
 * facility and operation exactly, matches the calling window's label against their patterns with
 * glob_match, or builds the refusal text.
 */
#include "shell/permissions.h"

#include <string>

namespace shell {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with one backtrack point for the last "*": linear in practice, no recursion.
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      // A mismatch after a "*" lets it swallow one more character: "a*c" against "abc" first fails
      // at "b", then retries with the star covering "b" and matches "c".
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

platform::Status check_permission(const std::vector<Permission>& allowed, std::string_view facility,
                                  std::string_view operation, std::string_view window_label, bool local_page) {
  const std::string name = std::string(facility) + "/" + std::string(operation);
  bool named = false;
  for (const Permission& entry : allowed) {
    if (entry.facility != facility || entry.operation != operation) continue;
    named = true;
    // A local-only entry still counts as naming the operation, so a foreign page gets the origin
    // refusal.
    if (entry.local_only && !local_page) continue;
    for (const std::string& pattern : entry.windows) {
      if (glob_match(pattern, window_label)) return platform::Status::Ok();
    }
  }
  if (named && !local_page) {
    return platform::Status::Error("shell operation " + name + " is not allowed for a page from another origin");
  }
  return platform::Status::Error("shell operation " + name + " is not allowed for window \"" +
                                 std::string(window_label) + "\"");
}

}  // namespace shell
