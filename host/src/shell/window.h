#pragma once
// A window of the shell: its label, its web view (engine side) and its platform window operations.

#include <memory>
#include <string>

#include "platform/desktop.h"

namespace shell {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // The window operations of the platform layer for this window.
  virtual platform::Window& platform_window() = 0;
};

}  // namespace shell
