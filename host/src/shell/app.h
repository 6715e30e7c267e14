#pragma once
// Assembling and running the application: a builder with defaults, registrations, build, run.
//
//   shell::Builder builder;
//   builder.single_instance(on_second_instance)
//       .manage(std::make_shared<PositionState>())
//       .invoke_handler(invoke_handler)
//       .setup(setup);
//   auto app = std::move(builder).build(std::move(context), shell::webkit_engine());
//   if (!app) { /* app.error() */ }
//   app->run();  // never returns
//
// build() makes the single-instance check first: when another instance runs, this process hands its
// argument list and working directory over and, once the running instance has confirmed it, ends with exit
// code 0 before any window exists; a hand-over that is not confirmed fails build() with a text that says why.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/result.h"
#include "shell/app_handle.h"
#include "shell/config.h"
#include "shell/invoke.h"
#include "shell/runtime.h"

namespace shell {

// Called on the main thread of the running instance for later starts: at once for one, and once for those that
// arrive within a moment of the last call (a burst), with the arguments of the latest of them.
using SecondInstanceCallback =
    std::function<void(AppHandle app, std::vector<std::string> argv, std::string cwd)>;
using SetupHook = std::function<platform::Status(AppHandle app)>;

// The engine's part of building an application, supplied by the backend the program links
// (webkit_backend.h).
class Engine {
 public:
  virtual ~Engine() = default;
  // Readies the toolkit on the display; fails with a text when no display is usable.
  virtual platform::Status open_display() = 0;
  // The desktop over the display opened above.
  virtual std::shared_ptr<platform::Desktop> desktop() = 0;
  // The running application over this engine.
  virtual std::shared_ptr<Runtime> make_runtime(RuntimeOptions options) = 0;
};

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
  // The desktop that AppHandle::desktop() gives; without one, the engine's desktop of the opened display.
  Builder& desktop(std::shared_ptr<platform::Desktop> desktop);

  // Makes the single-instance check, opens the display and readies the engine. Fails with a text, e.g.
  // when no display is usable or another instance runs but does not confirm the hand-over.
  platform::Result<App> build(Context context, Engine& engine) &&;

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
  // setup hook once, then serves pages, commands, later starts and posted jobs. Ends the process with
  // the exit code requested through AppHandle::request_exit. A window that cannot be built or a failed
  // setup hook writes its text to standard error and ends the process with exit code 101.
  [[noreturn]] void run();

 private:
  friend class Builder;
  struct Impl;
  explicit App(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
