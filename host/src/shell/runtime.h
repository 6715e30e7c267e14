#pragma once
// The engine-free core of a running application: windows by label, managed state, posted jobs, events,
// the page's requests with their checks, and the exit request. An engine backend derives from it and
// supplies the few hooks that need the engine (webkit_runtime.h).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "shell/app_handle.h"
#include "shell/bridge.h"
#include "shell/config.h"
#include "shell/invoke.h"
#include "shell/job_queue.h"
#include "shell/listeners.h"
#include "shell/request_key.h"
#include "shell/serve.h"
#include "shell/window.h"

namespace shell {

struct RuntimeOptions {
  Context context;
  std::shared_ptr<ManagedState> managed;
  InvokeHandler handler;
  RequestKey key;
  std::shared_ptr<platform::Desktop> desktop;  // none: a desktop without monitors
  bool dev_server = false;                     // pages come from config.dev_url instead of the app scheme
};

// The origin (scheme://host[:port]) of an absolute URL; empty when it has none.
std::string origin_of(std::string_view url);

// A descriptor watch or a timer of the event loop, until cancelled.
using LoopSource = unsigned int;

// What Runtime::on_closing tells of the program's end.
enum class Closing {
  kMayEnd,   // a window's page hears a close request: it may quit on it
  kEnding,   // an exit was requested on the main thread: the loop ends once it takes the request
  kRunsOn,   // the page's quit stopped at a failure (quit_failed): the end it may have been making will not come
};

class Runtime : public AppBackend, public std::enable_shared_from_this<Runtime> {
 public:
  explicit Runtime(RuntimeOptions options);
  ~Runtime() override;

  // AppBackend
  bool post(std::function<void()> job) override;
  void emit(const std::string& event, const nlohmann::ordered_json& payload) override;
  bool request_exit(int code) override;
  void quit_failed() override;
  Window* window(std::string_view label) override;
  platform::Desktop& desktop() override;
  const AppConfig& config() const override;
  // Fails when the label is taken; otherwise the engine makes the window, which loads its page at once.
  platform::Result<Window*> create_window(const WindowConfig& config) final;

  AppHandle handle();

  // Main thread: `fn` is told when the program may be about to end, before anything else comes of it, and when an
  // end it may have been making will not come after all (see Closing).
  void on_closing(std::function<void(Closing)> fn) { closing_ = std::move(fn); }

  // Main thread: runs the event loop, with `first` before any other event, until an exit is requested;
  // posts fail from then on. Answers the requested exit code.
  int run(std::function<void()> first);

  // One message of a window's page; reply gets the answer text for the page's pending call. Messages
  // larger than the configuration's max_message_bytes, without the request key or from another origin never
  // reach a handler.
  void handle_message(Window* caller, std::string_view frame_origin, std::string_view text,
                      const std::function<void(std::string)>& reply);
  // A window event (kWindowMoved, ...) for that window's page, when it listens.
  void window_event(Window& window, std::string_view event, const nlohmann::ordered_json& payload);
  // The window's page went away (reload, navigation): its subscriptions end.
  void page_reset(Window& window);

  const std::string& page_origin() const { return page_origin_; }
  bool dev_server() const { return dev_server_; }
  // The address a window entry's page is loaded from.
  std::string page_url(const WindowConfig& config) const;
  AssetResponse serve(std::string_view path) const;
  std::string injected_script(std::string_view window_label) const;

  // Main thread: runs the oldest posted job; true when more wait.
  bool run_next_job() { return jobs_.run_one(); }
  // The loop has ended: later posts fail.
  void close_jobs() { jobs_.close(); }

  // The engine's event loop, main thread only. Calls fn whenever fd is readable or hung up, until fn
  // returns false or the watch is cancelled; only in a turn of the loop where nothing else waits (the page's
  // messages, the engine's own work, posted jobs, timers), so that a descriptor that stays readable holds none
  // of them up.
  virtual LoopSource watch_fd(int fd, std::function<bool()> fn) = 0;
  // Calls fn once after the delay, unless cancelled first.
  virtual LoopSource after(std::chrono::milliseconds delay, std::function<void()> fn) = 0;
  // Ends a watch or a timer that has not ended; also from inside its own fn.
  virtual void cancel(LoopSource source) = 0;

 protected:
  // Called from any thread when jobs wait: the loop must call run_next_job() soon on the main thread.
  virtual void wake_loop() = 0;
  // Runs a script in the window's page (main thread).
  virtual void evaluate(Window& window, const std::string& script) = 0;
  // Runs the event loop until stop_loop, with first run before any other event (main thread).
  virtual void run_loop(std::function<void()> first) = 0;
  // Makes run_loop return (main thread).
  virtual void stop_loop() = 0;
  // The engine's window for the entry, with its web view loading url; shown when the entry says so.
  virtual std::unique_ptr<Window> make_window(const WindowConfig& config, const std::string& url) = 0;

  // The code the loop ends with: the last one requested, 0 without a request.
  int exit_code() const { return exit_code_; }
  // The window is gone: lookups miss it from now on, its subscriptions end, and the object itself is
  // released by a later job (the caller may still be inside one of its callbacks).
  void remove_window(std::string_view label);
  bool on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

 private:
  void run_invoke(Window* caller, BridgeMessage message, const std::function<void(InvokeAnswer)>& answer);
  void run_call(Window* caller, BridgeMessage message, const std::function<void(InvokeAnswer)>& answer);
  void call_event(Window& caller, Invoke& request, std::string_view operation);
  void call_window(Window& caller, Invoke& request, std::string_view operation);

  Context context_;
  std::shared_ptr<ManagedState> managed_;
  InvokeHandler handler_;
  RequestKey key_;
  std::shared_ptr<platform::Desktop> desktop_;
  bool dev_server_;
  int exit_code_ = 0;
  std::string page_origin_;
  std::thread::id main_thread_;
  std::function<void(Closing)> closing_;
  JobQueue jobs_;
  Listeners listeners_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
};

}  // namespace shell
