#pragma once
// The one lock that serialises every load and write of the save files within the process. It guards
// no data of its own: the files on disk are what it protects.

#include "shell/guarded.h"

namespace storage {

struct SaveFiles {};

class StorageLock : public shell::Guarded<SaveFiles> {
 public:
  StorageLock() = default;
};

}  // namespace storage
