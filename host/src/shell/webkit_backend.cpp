// The WebKitGTK backend: the GTK main loop on the main thread, windows with their web views, the "app"
// scheme that serves the page's files, the script bridge's transport and the window events. Everything
// the engine does not need lives in the core (runtime.h).

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/linux/gtk_window.h"
#include "platform/linux/x11_desktop.h"
#include "shell/app.h"
#include "shell/job_queue.h"
#include "shell/runtime.h"
#include "shell/single_instance.h"

namespace shell {
namespace {

class WebKitRuntime;

class WebKitWindow final : public Window {
 public:
  WebKitWindow(std::string label, GtkWindow* gtk, WebKitWebView* view)
      : label_(std::move(label)), gtk_(gtk), view_(view), ops_(platform::make_gtk_window(gtk)) {}
  const std::string& label() const override { return label_; }
  platform::Window& platform_window() override { return *ops_; }
  GtkWindow* gtk() const { return gtk_; }
  WebKitWebView* view() const { return view_; }
  std::optional<platform::Point> last_position;

 private:
  std::string label_;
  GtkWindow* gtk_;
  WebKitWebView* view_;
  std::unique_ptr<platform::Window> ops_;
};

struct WindowSignals {
  WebKitRuntime* runtime;
  WebKitWindow* window;
};

class WebKitRuntime final : public Runtime {
 public:
  explicit WebKitRuntime(RuntimeOptions options) : Runtime(std::move(options)) {
    loop_ = g_main_loop_new(nullptr, FALSE);
    // Ephemeral: WebKit writes no cache or data folders for the program.
    web_context_ = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(web_context_, kAppScheme, &WebKitRuntime::on_app_request, this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
    // A secure context, so that the page gets crypto.randomUUID and the like.
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  }

  platform::Result<Window*> create_window(const WindowConfig& config) override;

  int run_loop() {
    g_main_loop_run(loop_);
    close_jobs();
    return exit_code_;
  }

 protected:
  void wake_loop() override {
    g_idle_add(
        +[](gpointer self) -> gboolean {
          return static_cast<WebKitRuntime*>(self)->run_next_job() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        this);
  }

  void evaluate(Window& window, const std::string& script) override {
    auto& w = static_cast<WebKitWindow&>(window);
    webkit_web_view_evaluate_javascript(w.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  void quit_loop(int code) override {
    exit_code_ = code;
    g_main_loop_quit(loop_);
  }

 private:
  static void on_app_request(WebKitURISchemeRequest* request, gpointer self_ptr);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);

  GMainLoop* loop_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  int exit_code_ = 0;
};

void WebKitRuntime::on_app_request(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<WebKitRuntime*>(self_ptr);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const AssetResponse answer =
      origin_of(uri ? uri : "") == kAppOrigin && path != nullptr ? self->serve(path) : not_found();
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, answer.mime_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, answer.mime_type.c_str(), nullptr);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean WebKitRuntime::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                   gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  JSCContext* context = jsc_value_get_context(value);
  const auto answer = [reply, context](std::string text) {
    JSCValue* result = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
  };
  // The injected script sends text only.
  if (!jsc_value_is_string(value)) {
    answer(reply_text({false, kRefusedWithoutKey}));
    return TRUE;
  }
  char* s = jsc_value_to_string(value);
  const std::string text = s;
  g_free(s);
  // The injected script lives in the top frame only, and the policy keeps other origins out of frames,
  // so the calling page's origin is the web view's.
  const char* uri = webkit_web_view_get_uri(signals->window->view());
  const std::string origin = origin_of(uri ? uri : "");
  signals->runtime->handle_message(signals->window, origin, text, answer);
  return TRUE;
}

gboolean WebKitRuntime::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                         gpointer data) {
  auto* signals = static_cast<WindowSignals*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (origin_of(uri ? uri : "") != signals->runtime->page_origin()) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;  // the engine's own handling
}

platform::Result<Window*> WebKitRuntime::create_window(const WindowConfig& config) {
  if (window(config.label) != nullptr) {
    return platform::Result<Window*>::Error("a window with the label \"" + config.label + "\" already exists");
  }
  GtkWindow* gtk = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(gtk, config.title.c_str());
  gtk_window_set_default_size(gtk, static_cast<int>(config.width), static_cast<int>(config.height));
  // GTK sizes a window that the user may not resize by its size request, not by its default size.
  if (!config.resizable)
    gtk_widget_set_size_request(GTK_WIDGET(gtk), static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_window_set_decorated(gtk, config.decorations);
  gtk_window_set_resizable(gtk, config.resizable);
  gtk_window_set_deletable(gtk, config.closable);
  gtk_window_set_keep_above(gtk, config.always_on_top);
  gtk_window_set_keep_below(gtk, config.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(gtk, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk, config.skip_taskbar);
  gtk_window_set_accept_focus(gtk, config.focusable);
  gtk_window_set_focus_on_map(gtk, config.focus && config.focusable);
  if (config.visible_on_all_workspaces) gtk_window_stick(gtk);
  if (config.min_size || config.max_size) {
    GdkGeometry geometry{};
    int hints = 0;
    if (config.min_size) {
      geometry.min_width = static_cast<int>(config.min_size->width);
      geometry.min_height = static_cast<int>(config.min_size->height);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_size) {
      geometry.max_width = static_cast<int>(config.max_size->width);
      geometry.max_height = static_cast<int>(config.max_size->height);
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(gtk, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  if (config.center) {
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
  } else if (config.position) {
    gtk_window_move(gtk, static_cast<int>(config.position->x), static_cast<int>(config.position->y));
  }
  if (config.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(gtk)))) {
      gtk_widget_set_visual(GTK_WIDGET(gtk), rgba);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(gtk), TRUE);
  }
  const Icon& icon = this->config().icon;
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == size_t{icon.width} * icon.height * 4) {
    GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(gtk, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(pixels);
  }

  WebKitSettings* settings = webkit_settings_new();
  // The shaped window paints only partly with accelerated compositing; software compositing keeps
  // WebGL and paints the whole shape.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string bridge = injected_script(config.label);
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "settings", settings,
                                            "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (config.background_color) {
    const Rgba& c = *config.background_color;
    GdkRGBA rgba{c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  gtk_container_add(GTK_CONTAINER(gtk), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
  gtk_widget_realize(GTK_WIDGET(gtk));  // a native window exists also while hidden

  auto owned = std::make_unique<WebKitWindow>(config.label, gtk, view);
  auto added = add_window(std::move(owned));
  if (!added) {
    gtk_widget_destroy(GTK_WIDGET(gtk));
    return added;
  }
  auto* w = static_cast<WebKitWindow*>(*added);
  // Where the window starts; a configure event that reports another place is a move.
  if (auto start = w->platform_window().outer_position()) w->last_position = *start;
  auto* signals = new WindowSignals{this, w};
  g_object_set_data_full(G_OBJECT(gtk), "glimmer-signals", signals,
                         +[](gpointer p) { delete static_cast<WindowSignals*>(p); });

  g_signal_connect(content, "script-message-with-reply-received::glimmer", G_CALLBACK(&WebKitRuntime::on_message),
                   signals);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kMessageHandler, nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&WebKitRuntime::on_decide_policy), signals);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* s = static_cast<WindowSignals*>(data);
                     if (event == WEBKIT_LOAD_STARTED) s->runtime->page_reset(*s->window);
                   }),
                   signals);
  g_signal_connect(gtk, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* s = static_cast<WindowSignals*>(data);
                     s->runtime->remove_window(s->window->label());
                   }),
                   signals);
  // A close from the window manager only asks the page; the window stays unless the program acts.
  g_signal_connect(gtk, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     s->runtime->window_event(*s->window, "window:close-requested", nullptr);
                     return TRUE;
                   }),
                   signals);
  g_signal_connect(gtk, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     auto position = s->window->platform_window().outer_position();
                     if (position && s->window->last_position != *position) {
                       s->window->last_position = *position;
                       s->runtime->window_event(*s->window, "window:moved",
                                                nlohmann::ordered_json{{"x", position->x}, {"y", position->y}});
                     }
                     return FALSE;
                   }),
                   signals);
  g_signal_connect(gtk, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     s->runtime->window_event(*s->window, "window:focus", true);
                     return FALSE;
                   }),
                   signals);
  g_signal_connect(gtk, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     s->runtime->window_event(*s->window, "window:focus", false);
                     return FALSE;
                   }),
                   signals);

  if (config.maximized) gtk_window_maximize(gtk);
  if (config.fullscreen) gtk_window_fullscreen(gtk);
  if (config.visible) gtk_widget_show(GTK_WIDGET(gtk));
  webkit_web_view_load_uri(view, page_url(config).c_str());
  return *added;
}

// The running instance's end of the hand-over: every later start is read as its bytes arrive and dropped when it
// has not finished within kHandoverPatience, so that a silent or trickling peer never holds up the loop.
class HandoverServer {
 public:
  using Deliver = std::function<void(Handover)>;

  HandoverServer(InstanceGuard guard, Deliver deliver) : guard_(std::move(guard)), deliver_(std::move(deliver)) {
    listen_source_ = g_unix_fd_add(guard_.fd(), G_IO_IN, &HandoverServer::on_connect, this);
  }
  HandoverServer(const HandoverServer&) = delete;
  HandoverServer& operator=(const HandoverServer&) = delete;
  ~HandoverServer() {
    g_source_remove(listen_source_);
    while (!pending_.empty()) drop(pending_.begin()->get());
  }

 private:
  // Peers read at the same time; one beyond them is closed at once.
  static constexpr size_t kMaxPending = 8;

  struct Pending {
    HandoverServer* server;
    HandoverConnection connection;
    guint io = 0;
    guint timer = 0;
  };

  static gboolean on_connect(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<HandoverServer*>(data);
    while (std::optional<HandoverConnection> connection = self->guard_.accept_one()) {
      if (self->pending_.size() >= kMaxPending) continue;  // closed as it goes out of scope
      auto pending = std::make_unique<Pending>(Pending{self, std::move(*connection)});
      Pending* p = pending.get();
      p->io = g_unix_fd_add(p->connection.fd(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                            &HandoverServer::on_readable, p);
      p->timer = g_timeout_add(static_cast<guint>(kHandoverPatience.count()), &HandoverServer::on_timeout, p);
      self->pending_.push_back(std::move(pending));
    }
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_readable(gint, GIOCondition, gpointer data) {
    auto* p = static_cast<Pending*>(data);
    HandoverServer* self = p->server;
    switch (p->connection.read_available()) {
      case HandoverConnection::Progress::kPending: return G_SOURCE_CONTINUE;
      case HandoverConnection::Progress::kComplete: {
        Handover handover = p->connection.take();
        self->drop(p);
        run_contained("the single-instance callback", [&] { self->deliver_(std::move(handover)); });
        break;
      }
      case HandoverConnection::Progress::kFailed: self->drop(p); break;
    }
    return G_SOURCE_REMOVE;  // drop has destroyed the source already
  }

  static gboolean on_timeout(gpointer data) {
    auto* p = static_cast<Pending*>(data);
    p->server->drop(p);
    return G_SOURCE_REMOVE;
  }

  // Removes both sources of the peer and closes its connection.
  void drop(Pending* p) {
    if (p->io) g_source_remove(p->io);
    if (p->timer) g_source_remove(p->timer);
    std::erase_if(pending_, [p](const std::unique_ptr<Pending>& q) { return q.get() == p; });
  }

  InstanceGuard guard_;
  Deliver deliver_;
  guint listen_source_ = 0;
  std::vector<std::unique_ptr<Pending>> pending_;
};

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
  std::shared_ptr<WebKitRuntime> runtime;
  std::optional<InstanceGuard> guard;
  std::optional<SecondInstanceCallback> on_second_instance;
  std::unique_ptr<HandoverServer> handovers;
  SetupHook setup;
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

platform::Result<App> Builder::build(Context context) && {
  using R = platform::Result<App>;
  BuilderState& s = *state_;
  if (!s.key) return R::Error(s.key.error());

  auto impl = std::make_unique<App::Impl>();
  if (s.on_second_instance) {
    // One instance per user, whatever the display: two programs would write one save folder.
    auto folder = guard_folder(context.config.identifier);
    if (!folder) return R::Error(folder.error());
    auto acquired = InstanceGuard::acquire(*folder, context.config.identifier, current_process_handover());
    if (!acquired) return R::Error(acquired.error());
    if (std::holds_alternative<std::monostate>(*acquired)) {
      // Handed over to the running instance: this process ends here, before any window exists.
      std::fflush(nullptr);
      std::_Exit(0);
    }
    impl->guard.emplace(std::move(std::get<InstanceGuard>(*acquired)));
    impl->on_second_instance = std::move(s.on_second_instance);
  }

  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = std::getenv("DISPLAY");
    return R::Error(display && *display ? std::string("no usable display \"") + display + "\""
                                        : std::string("no usable display: DISPLAY is not set"));
  }

  RuntimeOptions options;
  options.context = std::move(context);
  options.managed = std::make_shared<ManagedState>(std::move(s.managed));
  options.handler = std::move(s.handler);
  options.key = *s.key;
  // The X11 desktop unless the program brought its own (it needs the display opened above).
  options.desktop = s.desktop ? std::move(s.desktop) : platform::make_x11_desktop();
#ifdef GLIMMERDEEP_DEV_SERVER
  options.dev_server = true;
#endif
  impl->runtime = std::make_shared<WebKitRuntime>(std::move(options));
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
    impl.handovers = std::make_unique<HandoverServer>(std::move(*impl.guard), [&impl](Handover handover) {
      (*impl.on_second_instance)(impl.runtime->handle(), std::move(handover.argv), std::move(handover.cwd));
    });
    impl.guard.reset();
  }
  // Once the loop runs: the windows marked for creation, then the setup hook.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      +[](gpointer data) -> gboolean {
        auto* self = static_cast<Impl*>(data);
        const AppHandle app = self->runtime->handle();
        for (const WindowConfig& entry : app.config().windows) {
          if (!entry.create) continue;
          if (auto built = app.create_window(entry); !built) {
            std::fprintf(stderr, "could not build the window \"%s\": %s\n", entry.label.c_str(), built.error().c_str());
            std::fflush(nullptr);
            std::_Exit(101);
          }
        }
        if (self->setup) {
          platform::Status done = platform::Status::Ok();
          // A hook that throws has been reported as failed already.
          const bool returned = run_contained("the setup hook", [&] { done = self->setup(app); });
          if (returned && !done) std::fprintf(stderr, "the setup hook failed: %s\n", done.error().c_str());
          if (!returned || !done) {
            std::fflush(nullptr);
            std::_Exit(101);
          }
        }
        return G_SOURCE_REMOVE;
      },
      &impl, nullptr);
  const int code = impl.runtime->run_loop();
  // The web processes end with the connection to this one; nothing else needs tearing down.
  std::fflush(nullptr);
  std::_Exit(code);
}

platform::Result<Window*> build_window(const AppHandle& app, const WindowConfig& config) {
  return app.create_window(config);
}

}  // namespace shell
