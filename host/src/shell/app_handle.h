#pragma once
// The engine-free core of the shell: managed state, jobs posted to the main thread, events to the
// page, the exit request and window lookup. AppHandle is cheap to copy and usable from any thread
// (window lookup and the window itself only on the main thread).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/desktop.h"
#include "platform/result.h"
#include "shell/config.h"

namespace shell {

class Window;  // a shell window: label, web view and its platform::Window

// What the engine backend supplies to the core. Tests supply their own.
struct AppBackend {
  virtual ~AppBackend() = default;
  // Queues job to run on the main thread after those already queued; false once the loop has ended.
  virtual bool post(std::function<void()> job) = 0;
  // Delivers the event to every listener of every page; object members keep their order.
  virtual void emit(const std::string& event, const nlohmann::ordered_json& payload) = 0;
  // Asks the event loop to end with the exit code; false when the loop can no longer take it.
  virtual bool request_exit(int code) = 0;
  // Main thread: the page's quit, when one is under way, stopped at a failed step and the page runs on, so that the
  // end that its close request announced will not come.
  virtual void quit_failed() = 0;
  // The window with this label, or nullptr.
  virtual Window* window(std::string_view label) = 0;
  virtual platform::Desktop& desktop() = 0;
  // The configuration the application was built from.
  virtual const AppConfig& config() const = 0;
  // Builds a window with its web view from a configuration entry (main thread only).
  virtual platform::Result<Window*> create_window(const WindowConfig& config) = 0;
};

// Managed values, registered before the loop starts and looked up by type.
class ManagedState {
 public:
  template <class T>
  void manage(std::shared_ptr<T> value) {
    values_[std::type_index(typeid(T))] = std::move(value);
  }
  template <class T>
  T* get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    return it == values_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

class AppHandle {
 public:
  AppHandle(std::shared_ptr<AppBackend> backend, std::shared_ptr<const ManagedState> state)
      : backend_(std::move(backend)), state_(std::move(state)) {}

  bool post(std::function<void()> job) const { return backend_->post(std::move(job)); }
  void emit(const std::string& event, const nlohmann::ordered_json& payload) const { backend_->emit(event, payload); }
  bool request_exit(int code) const { return backend_->request_exit(code); }
  void quit_failed() const { backend_->quit_failed(); }
  Window* window(std::string_view label) const { return backend_->window(label); }
  platform::Desktop& desktop() const { return backend_->desktop(); }
  const AppConfig& config() const { return backend_->config(); }
  platform::Result<Window*> create_window(const WindowConfig& config) const { return backend_->create_window(config); }
  template <class T>
  T* state() const {
    return state_->get<T>();
  }

 private:
  std::shared_ptr<AppBackend> backend_;
  std::shared_ptr<const ManagedState> state_;
};

}  // namespace shell
