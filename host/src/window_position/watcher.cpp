#include "window_position/watcher.h"

#include <chrono>
#include <thread>

namespace window_position {

void position_watcher(shell::AppHandle app) {
  (void)app;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(2));
}

}  // namespace window_position
