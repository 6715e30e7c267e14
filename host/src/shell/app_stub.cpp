// Placeholder until the engine backend lands: the builder records, build() reports that no engine exists.
#include "shell/app.h"

namespace shell {

// The builder state keeps only the managed values. The registration methods below take their
// argument and drop it, so manage<T> is the one registration that is kept.
struct BuilderState {
  ManagedState managed;
};

Builder::Builder() : state_(std::make_unique<BuilderState>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;
Builder& Builder::operator=(Builder&&) noexcept = default;
Builder& Builder::single_instance(SecondInstanceCallback) { return *this; }
Builder& Builder::invoke_handler(InvokeHandler) { return *this; }
Builder& Builder::setup(SetupHook) { return *this; }
Builder& Builder::desktop(std::shared_ptr<platform::Desktop>) { return *this; }
ManagedState& Builder::managed() { return state_->managed; }

// App::Impl holds nothing, so an App here carries no runtime, guard or hook.
struct App::Impl {};
App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

// Ignores the context and the recorded state: every call fails with this same text.
platform::Result<App> Builder::build(Context) && { return platform::Result<App>::Error("no web engine built in"); }
// An AppHandle over no backend and no managed state.
AppHandle App::handle() const { return AppHandle(nullptr, nullptr); }
// Ends the process abnormally through std::abort, without flushing or exit handlers.
void App::run() { std::abort(); }

// The window's result and failure text are exactly those of the handle's backend.
platform::Result<Window*> build_window(const AppHandle& app, const WindowConfig& config) {
  return app.create_window(config);
}

}  // namespace shell
