/*
 * Wraps the page table compiled into the executable as a shared asset source.
 */
#include "main/page_files.h"

#include "shell/embedded_table.h"

namespace app {

std::shared_ptr<const shell::AssetSource> page_files() {
  return std::make_shared<shell::EmbeddedTable>(shell::embedded_page());
}

}  // namespace app
