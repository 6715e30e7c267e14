#include "main/page_files.h"

#ifdef GLIMMERDEEP_STAND_IN_PAGE
#include <optional>
#include <string>
#include <vector>
#else
#include "shell/embedded_table.h"
#endif

namespace app {

#ifdef GLIMMERDEEP_STAND_IN_PAGE
namespace {
// A blank document, for builds made before the page's table could be generated.
class StandInPage final : public shell::AssetSource {
 public:
  std::optional<std::string> get(std::string_view path) const override {
    if (path != "/index.html") return std::nullopt;
    return std::string("<!doctype html><html><head><meta charset=\"utf-8\"><title>Glimmerdeep</title></head>"
                       "<body></body></html>");
  }
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }
};
}  // namespace

std::shared_ptr<const shell::AssetSource> page_files() { return std::make_shared<StandInPage>(); }
#else
std::shared_ptr<const shell::AssetSource> page_files() {
  return std::make_shared<shell::EmbeddedTable>(shell::embedded_page());
}
#endif

}  // namespace app
