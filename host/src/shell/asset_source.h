#pragma once
// The page's files as the shell serves them from the app scheme. Implemented by the embedded file table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // The file's bytes for an exact, case-sensitive path such as "/index.html"; none when absent.
  virtual std::optional<std::string> get(std::string_view path) const = 0;
  // Content-security hashes ("'sha256-...'") of the scripts the page at html_path may run:
  // the script files' hashes, then the page's inline-script hashes (none for a path that is not a page).
  virtual std::vector<std::string> script_hashes(std::string_view html_path) const = 0;
};

}  // namespace shell
