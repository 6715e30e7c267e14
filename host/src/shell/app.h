#pragma once
// Assembling and running the application: a builder with defaults, registrations, build, run.
//
//   shell::Builder builder;
//   builder.single_instance(on_second_instance)
//       .manage(std::make_shared<PositionState>())
//       .invoke_handler(invoke_handler)
//       .setup(setup);
//   auto app = std::move(builder).build(std::move(context));
//   if (!app) { /* app.error() */ }
//   app->run();  // never returns
//
// build() makes the single-instance check first: when another instance runs, this process hands its
// argument list and working directory over and ends with exit code 0 before any window exists.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/result.h"
#include "shell/app_handle.h"
#include "shell/config.h"
#include "shell/invoke.h"
#include "shell/window.h"

namespace shell {

// Called on the main thread of the running instance for each later start.
using SecondInstanceCallback =
    std::function<void(AppHandle app, std::vector<std::string> argv, std::string cwd)>;
using SetupHook = std::function<platform::Status(AppHandle app)>;

class App;
struct BuilderState;

class Builder {
 public:
  // Defaults: no single-instance service, no managed values, no command handler (every command is
  // "not found"), no setup hook, and a fresh page-request key of 16 random bytes.
  Builder();
  ~Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;

  Builder& single_instance(SecondInstanceCallback callback);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    managed().manage<T>(std::move(value));
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  // The desktop that AppHandle::desktop() gives; without one, the X11 desktop of the opened display.
  Builder& desktop(std::shared_ptr<platform::Desktop> desktop);

  // Opens the display and readies the engine. Fails with a text, e.g. when no display is usable.
  platform::Result<App> build(Context context) &&;

 private:
  ManagedState& managed();
  std::unique_ptr<BuilderState> state_;
};

class App {
 public:
  App(App&&) noexcept;
  App& operator=(App&&) noexcept;
  ~App();

  AppHandle handle() const;
  // Runs the event loop on this (the main) thread: builds the windows marked for creation, runs the
  // setup hook once, then serves pages, commands and posted jobs. Ends the process with the exit code
  // requested through AppHandle::request_exit; a failed setup hook writes its text to standard error
  // and ends the process with exit code 101.
  [[noreturn]] void run();

 private:
  friend class Builder;
  struct Impl;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Builds a window with its web view from a configuration entry; main thread only. The window loads
// the entry's page at once.
platform::Result<Window*> build_window(const AppHandle& app, const WindowConfig& config);

}  // namespace shell
