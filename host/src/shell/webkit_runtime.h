#pragma once
// The running application over WebKitGTK: the GTK main loop on the main thread, windows with their web views,
// the "app" scheme that serves the page's files, the script bridge's transport and the page's navigations. The
// toplevel's own signals are webkit_window_events.cpp's.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/runtime.h"
#include "shell/webkit_widgets.h"

namespace shell {

class WebKitRuntime;

// What the signal handlers of a window's toplevel and web view reach, kept on the toplevel under kSignalsKey.
struct WindowSignals {
  WebKitRuntime* runtime;
  WebKitWindow* window;
};
inline constexpr const char* kSignalsKey = "glimmer-signals";

class WebKitRuntime final : public Runtime {
 public:
  explicit WebKitRuntime(RuntimeOptions options);

  LoopSource watch_fd(int fd, std::function<bool()> fn) override;
  LoopSource after(std::chrono::milliseconds delay, std::function<void()> fn) override;
  void cancel(LoopSource source) override;

 protected:
  void wake_loop() override;
  void evaluate(Window& window, const std::string& script) override;
  void run_loop(std::function<void()> first) override;
  void stop_loop() override;
  std::unique_ptr<Window> make_window(const WindowConfig& config, const std::string& url) override;

 private:
  // The page's messages, its navigations, its reloads, and the toplevel's signals (connect_window_events).
  void connect_signals(WebKitWindow& window);
  // The toplevel's destruction, close requests, moves and focus changes (webkit_window_events.cpp).
  void connect_window_events(WebKitWindow& window, WindowSignals* signals);

  // The web context of every window, made with the first one, so that a program that opens none leaves
  // no folder behind.
  WebKitWebContext* web_context() {
    if (web_context_ == nullptr) web_context_ = make_web_context();
    return web_context_;
  }
  WebKitWebContext* make_web_context();

  static void on_app_request(WebKitURISchemeRequest* request, gpointer self_ptr);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);

  GMainLoop* loop_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
};

}  // namespace shell
