#pragma once
// Starting the program when the user logs in. Implementations: linux/xdg_autostart (an XDG autostart
// entry) and fake/fake_autostart (in memory, for tests).

#include "platform/result.h"

namespace platform {

class AutostartEntry {
 public:
  AutostartEntry() = default;
  AutostartEntry(const AutostartEntry&) = delete;
  AutostartEntry& operator=(const AutostartEntry&) = delete;
  virtual ~AutostartEntry() = default;

  // Makes the system start this program's own executable at every login of the user; enabling again
  // rewrites the same entry. A refusal answers the system's text ("<message> (os error N)"), an
  // unresolvable folder "unknown path", an executable file that was removed or replaced by something
  // that cannot run a text that says so.
  virtual Status enable() = 0;
  // Stops that; an entry that is not there counts as removed. Fails as enable() does.
  virtual Status disable() = 0;
};

}  // namespace platform
