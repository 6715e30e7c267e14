#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shell/handover_client.h"
#include "shell/handover_server.h"
#include "shell/job_queue.h"
#include "shell/save_folder_guard.h"

namespace shell {
namespace {

[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

struct BuilderState {
  ManagedState managed;
  std::optional<SecondInstanceCallback> on_second_instance;
  InvokeHandler handler;
  SetupHook setup;
  std::shared_ptr<platform::Desktop> desktop;
  platform::Result<RequestKey> key = RequestKey::generate();
};

struct App::Impl {
  std::shared_ptr<Runtime> runtime;
  std::optional<InstanceGuard> guard;
  std::optional<SecondInstanceCallback> on_second_instance;
  std::unique_ptr<HandoverServer> handovers;
  SetupHook setup;

  // Once the loop runs: the windows marked for creation, then the setup hook.
  void start() {
    const AppHandle app = runtime->handle();
    for (const WindowConfig& entry : app.config().windows) {
      if (!entry.create) continue;
      if (auto built = app.create_window(entry); !built) {
        std::fprintf(stderr, "could not build the window \"%s\": %s\n", entry.label.c_str(), built.error().c_str());
        end_process(101);
      }
    }
    if (!setup) return;
    platform::Status done = platform::Status::Ok();
    // A hook that throws has been reported as failed already.
    const bool returned = run_contained("the setup hook", [&] { done = setup(app); });
    if (returned && !done) std::fprintf(stderr, "the setup hook failed: %s\n", done.error().c_str());
    if (!returned || !done) end_process(101);
  }
};

Builder::Builder() : state_(std::make_unique<BuilderState>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;

Builder& Builder::single_instance(SecondInstanceCallback callback) {
  state_->on_second_instance = std::move(callback);
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  state_->handler = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  state_->setup = std::move(hook);
  return *this;
}
Builder& Builder::desktop(std::shared_ptr<platform::Desktop> desktop) {
  state_->desktop = std::move(desktop);
  return *this;
}
ManagedState& Builder::managed() { return state_->managed; }

platform::Result<App> Builder::build(Context context, Engine& engine) && {
  using R = platform::Result<App>;
  BuilderState& s = *state_;
  if (!s.key) return R::Error(s.key.error());

  auto impl = std::make_unique<App::Impl>();
  if (s.on_second_instance) {
    // One instance per data folder, whatever the display or the runtime folder: two programs would write one
    // save.
    auto folder = guard_folder(context.config.identifier);
    if (!folder) return R::Error(folder.error());
    auto acquired = InstanceGuard::acquire(*folder, context.config.identifier, current_process_handover());
    if (!acquired) return R::Error(acquired.error());
    // Handed over to the running instance: this process ends here, before any window exists.
    if (std::holds_alternative<std::monostate>(*acquired)) end_process(0);
    impl->guard.emplace(std::move(std::get<InstanceGuard>(*acquired)));
    impl->on_second_instance = std::move(s.on_second_instance);
  }

  if (platform::Status opened = engine.open_display(); !opened) return R::Error(opened.error());

  RuntimeOptions options;
  options.context = std::move(context);
  options.managed = std::make_shared<ManagedState>(std::move(s.managed));
  options.handler = std::move(s.handler);
  options.key = *s.key;
  // The engine's desktop unless the program brought its own (it needs the display opened above).
  options.desktop = s.desktop ? std::move(s.desktop) : engine.desktop();
#ifdef GLIMMERDEEP_DEV_SERVER
  options.dev_server = true;
#endif
  impl->runtime = engine.make_runtime(std::move(options));
  impl->setup = std::move(s.setup);
  return App(std::move(impl));
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

AppHandle App::handle() const { return impl_->runtime->handle(); }

void App::run() {
  Impl& impl = *impl_;
  if (impl.guard) {
    impl.handovers = std::make_unique<HandoverServer>(*impl.runtime, std::move(*impl.guard), [&impl](Handover handover) {
      (*impl.on_second_instance)(impl.runtime->handle(), std::move(handover.argv), std::move(handover.cwd));
    });
    impl.guard.reset();
    impl.runtime->on_closing([&impl](Closing closing) { impl.handovers->closing(closing); });
  }
  const int code = impl.runtime->run([&impl] { impl.start(); });
  // The web processes end with the connection to this one; nothing else needs tearing down.
  end_process(code);
}

}  // namespace shell
