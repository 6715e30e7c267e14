#pragma once
// The page's files that the program serves: the table compiled into the executable.

#include <memory>

#include "shell/asset_source.h"

namespace app {

std::shared_ptr<const shell::AssetSource> page_files();

}  // namespace app
