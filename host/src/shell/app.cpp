#include "shell/app.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "shell/handover_client.h"
#include "shell/job_queue.h"
#include "shell/save_folder_guard.h"

namespace shell {
namespace {

// The running instance's end of the hand-over: every later start is read as its bytes arrive and dropped when it
// has not finished within kHandoverPatience, so that a silent or trickling peer never holds up the loop. The loop
// serves the socket when nothing else waits (Runtime::watch_fd), so that a flood of later starts never keeps the
// page's messages waiting, and a flood's callbacks are folded (kCoalescing). A loop that has no such turn for long
// (starting up, or drawing, on a loaded machine, where every turn has work: seconds) serves it all the same every
// kServeWithin, from a timer, so that a later start never waits long for a tank that runs.
//
// A tank that may be quitting confirms nothing: a later start it confirmed would end, and no tank would run once it
// has quit. From a close request that its page hears (the page quits on one, saving first) or an exit request on,
// it takes no connection and holds the hand-overs it has read; its later starts wait, seeing it run, until it ends,
// when the kernel closes their connections and one of them takes the free lock and is the next tank, the others
// handing over to that one. A close request that no exit follows within kQuitPatience (the page refused it, or its
// save failed and it runs on) lets them in: the held ones are confirmed, the waiting ones taken.
//
// It also keeps the guard's folder: when the folder is deleted or moved away, the guard makes it again and holds
// the new one, seen by the guard's watch and, before each command of the save store, by the store's take of the
// folder (platform::KeptPath), so that later starts find this instance there and the store never writes a folder
// it does not hold. A folder that stays but loses its socket (emptied by hand) gets it back from the serving
// timer, within two of its turns.
class HandoverServer {
 public:
  using Deliver = std::function<void(Handover)>;

  HandoverServer(Runtime& loop, InstanceGuard guard, Deliver deliver)
      : loop_(loop),
        guard_(std::move(guard)),
        deliver_(std::move(deliver)),
        kept_(guard_.folder(), [this] { return hold_folder(); }) {
    listen();
    serve_soon();
    if (guard_.changes_fd() >= 0) {
      changes_ = loop_.watch_fd(guard_.changes_fd(), [this] {
        keep_folder();
        return true;
      });
    }
  }
  HandoverServer(const HandoverServer&) = delete;
  HandoverServer& operator=(const HandoverServer&) = delete;
  ~HandoverServer() {
    if (listening_) loop_.cancel(listening_);
    if (changes_) loop_.cancel(changes_);
    if (delivery_) loop_.cancel(delivery_);
    if (resumption_) loop_.cancel(resumption_);
    loop_.cancel(serving_);
    while (!pending_.empty()) drop(pending_.front().get());
  }

  // See above; `exiting`: for good.
  void hold(bool exiting) {
    holding_ = true;
    stop_listening();
    if (resumption_) loop_.cancel(resumption_);
    resumption_ = exiting ? 0 : loop_.after(kQuitPatience, [this] {
      resumption_ = 0;  // this timer has ended
      resume();
    });
  }

 private:
  // Takes later starts on the guard's socket, unless the tank may be quitting. A guard without a socket (read-only
  // media) keeps only its lock.
  void listen() {
    if (holding_ || guard_.fd() < 0) return;
    listening_ = loop_.watch_fd(guard_.fd(), [this] {
      accept_waiting();
      return true;
    });
  }

  void stop_listening() {
    if (listening_) loop_.cancel(listening_);
    listening_ = 0;
  }

  // The folder's path names the folder held again, and later starts are taken on its socket.
  platform::Status hold_folder() {
    platform::Result<bool> moved = guard_.hold_again();
    if (!moved) return moved.status();
    if (*moved) {
      stop_listening();
      listen();
    }
    return platform::Status::Ok();
  }

  // From the watch; a failure is told once, until it changes or ends.
  void keep_folder() {
    const platform::Status held = hold_folder();
    const std::string failure = held ? std::string() : held.error();
    if (!failure.empty() && failure != told_) {
      std::fprintf(stderr, "%s cannot be held again: %s\n", guard_.folder().c_str(), failure.c_str());
    }
    told_ = failure;
  }

  // Peers read at the same time. A later start beyond them takes the place of the one waiting longest once that
  // one has had kHearing, far more than a later start needs to send its few bytes; before then it is turned away
  // and tries again. Peers that say nothing never lock a later start out, and peers that keep coming back never
  // push out one that is still sending.
  static constexpr size_t kMaxPending = 8;
  static constexpr std::chrono::milliseconds kHearing{500};
  // Later starts confirmed within this time of the last callback wait for its end and make one callback there,
  // with the latest of them: one show and focus for a burst, however many starts it holds.
  static constexpr std::chrono::milliseconds kCoalescing{200};
  // Far more than a page's quit takes from the close request to the exit request: it syncs the window's position
  // and saves.
  static constexpr std::chrono::milliseconds kQuitPatience{10000};
  // A later start waits at most this long, and a flood takes at most kMaxPending connections this often, beyond
  // what the loop's idle turns serve.
  static constexpr std::chrono::milliseconds kServeWithin{250};

  struct Pending {
    HandoverConnection connection;
    std::chrono::steady_clock::time_point accepted;
    LoopSource io = 0;
    LoopSource timer = 0;
  };

  // What the watches do, every kServeWithin, from a timer: the loop runs timers also when every turn has work. It
  // also puts the guard's socket back when the folder held has lost it.
  void serve_soon() {
    serving_ = loop_.after(kServeWithin, [this] {
      if (guard_.keep_socket()) {
        stop_listening();
        listen();
      }
      if (listening_) accept_waiting();
      std::vector<Pending*> reading;
      for (const std::unique_ptr<Pending>& p : pending_) reading.push_back(p.get());
      for (Pending* p : reading) read(p);  // a peer that is done with drops only itself
      serve_soon();
    });
  }

  void resume() {
    holding_ = false;
    listen();
    for (HandoverConnection& connection : std::exchange(held_, {})) finish(connection);
  }

  // At most kMaxPending connections per turn of the loop: the loop comes back for the rest.
  void accept_waiting() {
    for (size_t taken = 0; taken < kMaxPending; ++taken) {
      std::optional<HandoverConnection> connection = guard_.accept_one();
      if (!connection) return;
      // A later start sends all at once, right after connecting: most are complete here already.
      switch (connection->read_available()) {
        case HandoverConnection::Progress::kComplete: finish(*connection); continue;
        case HandoverConnection::Progress::kFailed: continue;  // closed as it goes out of scope
        case HandoverConnection::Progress::kPending: break;
      }
      const auto now = std::chrono::steady_clock::now();
      if (pending_.size() >= kMaxPending) {
        if (now - pending_.front()->accepted < kHearing) continue;  // closed as it goes out of scope
        drop(pending_.front().get());
      }
      auto pending = std::make_unique<Pending>(Pending{std::move(*connection), now});
      Pending* p = pending.get();
      p->io = loop_.watch_fd(p->connection.fd(), [this, p] { return read(p); });
      p->timer = loop_.after(kHandoverPatience, [this, p] { drop(p); });
      pending_.push_back(std::move(pending));
    }
  }

  // False once the peer is done with, which ends its watch (drop has cancelled it already).
  bool read(Pending* p) {
    switch (p->connection.read_available()) {
      case HandoverConnection::Progress::kPending: return true;
      case HandoverConnection::Progress::kComplete: finish(p->connection); break;
      case HandoverConnection::Progress::kFailed: break;
    }
    drop(p);
    return false;
  }

  // A complete hand-over: held while the tank may be quitting; else confirmed to its later start, then handed to
  // the callback, at once or folded into the coming one.
  void finish(HandoverConnection& connection) {
    if (holding_) {
      held_.push_back(std::move(connection));
      return;
    }
    std::optional<Handover> handover = connection.confirm();
    if (!handover) return;
    latest_ = std::move(*handover);
    if (delivery_) return;
    const auto since = std::chrono::steady_clock::now() - last_delivery_;
    if (since >= kCoalescing) {
      deliver_latest();
      return;
    }
    delivery_ = loop_.after(std::chrono::ceil<std::chrono::milliseconds>(kCoalescing - since), [this] {
      delivery_ = 0;  // this timer has ended
      deliver_latest();
    });
  }

  void deliver_latest() {
    Handover handover = std::exchange(latest_, std::nullopt).value();
    last_delivery_ = std::chrono::steady_clock::now();
    run_contained("the single-instance callback", [&] { deliver_(std::move(handover)); });
  }

  // Ends both sources of the peer and closes its connection.
  void drop(Pending* p) {
    if (p->io) loop_.cancel(p->io);
    if (p->timer) loop_.cancel(p->timer);
    std::erase_if(pending_, [p](const std::unique_ptr<Pending>& q) { return q.get() == p; });
  }

  Runtime& loop_;
  InstanceGuard guard_;
  Deliver deliver_;
  platform::KeptPath kept_;
  // While the tank may be quitting: no connection is taken then, and complete hand-overs wait in held_.
  bool holding_ = false;
  // None while holding, and for a guard without a socket.
  LoopSource listening_ = 0;
  LoopSource changes_ = 0;
  std::string told_;
  // Oldest first.
  std::vector<std::unique_ptr<Pending>> pending_;
  std::vector<HandoverConnection> held_;
  LoopSource resumption_ = 0;
  LoopSource serving_ = 0;
  std::optional<Handover> latest_;
  LoopSource delivery_ = 0;
  std::chrono::steady_clock::time_point last_delivery_{};
};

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
    impl.runtime->on_closing([&impl](bool exiting) { impl.handovers->hold(exiting); });
  }
  const int code = impl.runtime->run([&impl] { impl.start(); });
  // The web processes end with the connection to this one; nothing else needs tearing down.
  end_process(code);
}

}  // namespace shell
