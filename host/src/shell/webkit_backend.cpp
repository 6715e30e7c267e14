// The WebKitGTK backend: the engine's hooks of the core (runtime.h) and nothing else. The GTK main loop
// on the main thread, windows with their web views, the "app" scheme that serves the page's files, the
// script bridge's transport and the window events.

#include "shell/webkit_backend.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/gtk_window.h"
#include "platform/linux/x11_desktop.h"
#include "platform/linux/xdg_dirs.h"
#include "shell/bridge.h"
#include "shell/runtime.h"

namespace shell {
namespace {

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

class WebKitRuntime;

// What the toplevel's signal handlers reach, kept on the toplevel under kSignalsKey.
struct WindowSignals {
  WebKitRuntime* runtime;
  WebKitWindow* window;
};
constexpr const char* kSignalsKey = "glimmer-signals";

// A callback of the loop kept on the heap for as long as its source lives.
template <class Fn>
gpointer hold(Fn fn) {
  return new Fn(std::move(fn));
}
template <class Fn>
void release(gpointer fn) {
  delete static_cast<Fn*>(fn);
}

// Where the engine keeps this program's data and cache: folders of its own under the user's data and
// cache homes, named after the identifier, beside the program's own folder and never inside it. None
// when the homes cannot be found.
struct EngineFolders {
  std::string data;
  std::string cache;
};
std::optional<EngineFolders> engine_folders(const std::string& identifier) {
  const platform::Result<std::string> data = platform::xdg_data_home();
  const platform::Result<std::string> cache = platform::xdg_cache_home();
  if (!data || !cache) return std::nullopt;
  const std::string folder = "/" + identifier + kEngineFolderSuffix;
  return EngineFolders{*data + folder, *cache + folder};
}

// The toplevel as the entry describes it, with the default icon; not shown yet.
GtkWindow* make_gtk_window(const WindowConfig& config, const Icon& icon) {
  GtkWindow* gtk = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(gtk, config.title.c_str());
  gtk_window_set_default_size(gtk, static_cast<int>(config.width), static_cast<int>(config.height));
  // GTK sizes a window that the user may not resize by its size request, not by its default size.
  if (!config.resizable)
    gtk_widget_set_size_request(GTK_WIDGET(gtk), static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_window_set_decorated(gtk, config.decorations);
  gtk_window_set_resizable(gtk, config.resizable);
  gtk_window_set_deletable(gtk, config.closable);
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
  // A native window exists also while hidden, made with the visual. GTK hands keep-above and keep-below
  // to it only when it maps it; set once it exists, they are its state from the start, which it reports
  // while hidden.
  gtk_widget_realize(GTK_WIDGET(gtk));
  gtk_window_set_keep_above(gtk, config.always_on_top);
  gtk_window_set_keep_below(gtk, config.always_on_bottom);
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == size_t{icon.width} * icon.height * 4) {
    GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(gtk, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(pixels);
  }
  return gtk;
}

// The engine's switches that slow or suspend a page while its view is hidden (unmapped, minimised) or
// covered: its timers, also ever more with time, its CSS animations, its web process, and its sounds.
constexpr const char* kBackgroundThrottlingFeatures[] = {
    "HiddenPageDOMTimerThrottling",         "HiddenPageDOMTimerThrottlingAutoIncreases",
    "HiddenPageCSSAnimationSuspension",     "PageVisibilityBasedProcessSuppression",
    "InterruptAudioOnPageVisibilityChange", "RequiresPageVisibilityToPlayAudio",
};

void disable_background_throttling(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    for (const char* throttling : kBackgroundThrottlingFeatures)
      if (id == throttling) webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

// The engine answers a contextmenu event that the page lets through with a menu of its own (back,
// forward, stop, reload); a desktop program offers no browsing. The event is turned down on its way in,
// before any listener of the page, which still gets it. (Refusing the menu itself, in the view's signal
// for it, leaves the right button held down for the page, which takes the next press for a move.)
constexpr const char* kNoEngineMenu = "addEventListener('contextmenu', (e) => e.preventDefault(), true);";

// The web view in the program's web context, with the bridge script injected into its top frame, no menu
// of the engine, and the entry's background and throttling.
WebKitWebView* make_web_view(WebKitWebContext* web_context, const std::string& bridge, const WindowConfig& config) {
  WebKitSettings* settings = webkit_settings_new();
  if (!config.background_throttling) disable_background_throttling(settings);
  // The shaped window paints only partly with accelerated compositing; software compositing keeps
  // WebGL and paints the whole shape.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  WebKitUserScript* no_menu = webkit_user_script_new(kNoEngineMenu, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, no_menu);
  webkit_user_script_unref(no_menu);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings", settings,
                                            "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (const std::optional<Rgba>& background = config.background_color) {
    GdkRGBA rgba{background->red / 255.0, background->green / 255.0, background->blue / 255.0,
                 background->alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  return view;
}

// The page's message (a string) as UTF-8 with its length, NULs included, or the refusal to answer. What cannot be
// a message is refused before anything is copied: one longer than max_bytes (its length in UTF-16 units is at most
// its size as UTF-8), and one that holds a lone surrogate, which has no UTF-8 form (the engine's conversion would
// end the text there).
platform::Result<GBytes*> message_text(JSCValue* value, size_t max_bytes) {
  JSCValue* length = jsc_value_object_get_property(value, "length");
  const double units = jsc_value_to_double(length);
  g_object_unref(length);
  if (!(units <= static_cast<double>(max_bytes))) return platform::Result<GBytes*>::Error(refused_too_large(max_bytes));
  JSCValue* well_formed = jsc_value_object_invoke_method(value, "isWellFormed", G_TYPE_NONE);
  const bool readable = jsc_value_is_boolean(well_formed) && jsc_value_to_boolean(well_formed);
  g_object_unref(well_formed);
  if (!readable) return platform::Result<GBytes*>::Error(std::string(kRefusedUnreadable) + kLoneSurrogate);
  return jsc_value_to_string_as_bytes(value);
}

class WebKitRuntime final : public Runtime {
 public:
  explicit WebKitRuntime(RuntimeOptions options) : Runtime(std::move(options)) {
    loop_ = g_main_loop_new(nullptr, FALSE);
  }

  LoopSource watch_fd(int fd, std::function<bool()> fn) override {
    using Fn = std::function<bool()>;
    // Below every source of the engine and of the toolkit: GLib runs only the sources of the highest priority
    // that are ready in a turn.
    return g_unix_fd_add_full(
        G_PRIORITY_LOW, fd, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
        +[](gint, GIOCondition, gpointer f) -> gboolean {
          return (*static_cast<Fn*>(f))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
        },
        hold(Fn(std::move(fn))), &release<Fn>);
  }

  LoopSource after(std::chrono::milliseconds delay, std::function<void()> fn) override {
    using Fn = std::function<void()>;
    return g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        +[](gpointer f) -> gboolean {
          (*static_cast<Fn*>(f))();
          return G_SOURCE_REMOVE;
        },
        hold(Fn(std::move(fn))), &release<Fn>);
  }

  void cancel(LoopSource source) override { g_source_remove(source); }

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

  void run_loop(std::function<void()> first) override {
    using Fn = std::function<void()>;
    g_idle_add_full(
        G_PRIORITY_HIGH,
        +[](gpointer f) -> gboolean {
          (*static_cast<Fn*>(f))();
          return G_SOURCE_REMOVE;
        },
        hold(Fn(std::move(first))), &release<Fn>);
    g_main_loop_run(loop_);
  }

  void stop_loop() override { g_main_loop_quit(loop_); }

  std::unique_ptr<Window> make_window(const WindowConfig& config, const std::string& url) override {
    GtkWindow* gtk = make_gtk_window(config, this->config().icon);
    WebKitWebView* view = make_web_view(web_context(), injected_script(config.label), config);
    gtk_container_add(GTK_CONTAINER(gtk), GTK_WIDGET(view));
    gtk_widget_show(GTK_WIDGET(view));

    auto window = std::make_unique<WebKitWindow>(config.label, gtk, view);
    // Where the window starts; a configure event that reports another place is a move.
    if (auto start = window->platform_window().outer_position()) window->last_position = *start;
    connect_signals(*window);
    if (config.maximized) gtk_window_maximize(gtk);
    if (config.fullscreen) gtk_window_fullscreen(gtk);
    if (config.visible) gtk_widget_show(GTK_WIDGET(gtk));
    webkit_web_view_load_uri(view, url.c_str());
    return window;
  }

 private:
  // The page's messages, its navigations, its reloads, and the toplevel's destruction, close requests,
  // moves and focus changes.
  void connect_signals(WebKitWindow& window);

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

WebKitWebContext* WebKitRuntime::make_web_context() {
  WebKitWebContext* context = nullptr;
  if (const std::optional<EngineFolders> folders = engine_folders(config().identifier)) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", folders->data.c_str(), "base-cache-directory", folders->cache.c_str(), nullptr);
    context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
  } else {
    // No home to keep anything in: nothing goes to disk.
    context = webkit_web_context_new_ephemeral();
  }
  webkit_web_context_register_uri_scheme(context, kAppScheme, &WebKitRuntime::on_app_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // A secure context, so that the page gets crypto.randomUUID and the like.
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  return context;
}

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
  platform::Result<GBytes*> text = message_text(value, signals->runtime->config().max_message_bytes);
  if (!text) {
    answer(reply_text({false, text.error()}));
    return TRUE;
  }
  const std::unique_ptr<GBytes, decltype(&g_bytes_unref)> held(*text, &g_bytes_unref);
  gsize size = 0;
  const auto* bytes = static_cast<const char*>(g_bytes_get_data(held.get(), &size));
  // The injected script lives in the top frame only, and the policy keeps other origins out of frames,
  // so the calling page's origin is the web view's.
  const char* uri = webkit_web_view_get_uri(signals->window->view());
  const std::string origin = origin_of(uri ? uri : "");
  signals->runtime->handle_message(signals->window, origin, std::string_view(bytes, size), answer);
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

// The popup of this window that holds the keyboard (the list of a select), or none. Its grab reaches
// the window as a loss of the focus, though the desktop's focus stays with the window and the user is
// still working in it. A tooltip is a popup too, but takes nothing.
GtkWindow* open_popup(GtkWindow* gtk) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk));
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  if (keyboard == nullptr || !gdk_display_device_is_grabbed(display, keyboard)) return nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* open = nullptr;
  for (GList* l = toplevels; l != nullptr && open == nullptr; l = l->next) {
    GtkWindow* other = GTK_WINDOW(l->data);
    if (gtk_window_get_window_type(other) == GTK_WINDOW_POPUP && gtk_window_get_transient_for(other) == gtk &&
        gtk_widget_get_mapped(GTK_WIDGET(other)))
      open = other;
  }
  g_list_free(toplevels);
  return open;
}

// The focus-out of a popup's grab is no loss, but the desktop's focus may go elsewhere while the popup
// is open (another program maps or activates a window), and then the window hears nothing more: the
// focus-in that ends the grab goes to the other program. So when the popup closes, the window that no
// longer holds the desktop's focus has lost it.
void on_popup_closed(GtkWidget* popup, gpointer toplevel) {
  g_signal_handlers_disconnect_by_func(popup, reinterpret_cast<gpointer>(&on_popup_closed), toplevel);
  // The window's own destruction closes its popups; its runtime window is gone by then.
  if (gtk_widget_in_destruction(GTK_WIDGET(toplevel))) return;
  auto* s = static_cast<WindowSignals*>(g_object_get_data(G_OBJECT(toplevel), kSignalsKey));
  if (s != nullptr && !s->window->platform_window().is_focused())
    s->runtime->window_event(*s->window, kWindowFocus, false);
}
void hear_focus_loss_when_closed(GtkWindow* popup, GtkWindow* gtk) {
  // Once per popup, however many focus-outs its grab brought.
  g_signal_handlers_disconnect_by_func(popup, reinterpret_cast<gpointer>(&on_popup_closed), gtk);
  // Tied to the toplevel too, so that a popup outliving it calls nothing.
  g_signal_connect_object(popup, "unmap", G_CALLBACK(&on_popup_closed), gtk, GConnectFlags{});
}

void WebKitRuntime::connect_signals(WebKitWindow& window) {
  GtkWindow* gtk = window.gtk();
  WebKitWebView* view = window.view();
  auto* signals = new WindowSignals{this, &window};
  g_object_set_data_full(G_OBJECT(gtk), kSignalsKey, signals,
                         +[](gpointer p) { delete static_cast<WindowSignals*>(p); });

  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string message_signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(content, message_signal.c_str(), G_CALLBACK(&WebKitRuntime::on_message), signals);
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
                     s->runtime->window_event(*s->window, kWindowCloseRequested, nullptr);
                     return TRUE;
                   }),
                   signals);
  g_signal_connect(gtk, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     auto position = s->window->platform_window().outer_position();
                     if (position && s->window->last_position != *position) {
                       s->window->last_position = *position;
                       s->runtime->window_event(*s->window, kWindowMoved,
                                                nlohmann::ordered_json{{"x", position->x}, {"y", position->y}});
                     }
                     return FALSE;
                   }),
                   signals);
  g_signal_connect(gtk, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     s->runtime->window_event(*s->window, kWindowFocus, true);
                     return FALSE;
                   }),
                   signals);
  g_signal_connect(gtk, "focus-out-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     if (GtkWindow* popup = open_popup(GTK_WINDOW(widget))) {
                       hear_focus_loss_when_closed(popup, GTK_WINDOW(widget));
                       return FALSE;
                     }
                     s->runtime->window_event(*s->window, kWindowFocus, false);
                     return FALSE;
                   }),
                   signals);
}

class WebKitEngine final : public Engine {
 public:
  platform::Status open_display() override {
    gdk_set_allowed_backends("x11");
    if (gtk_init_check(nullptr, nullptr)) return platform::Status::Ok();
    const char* display = std::getenv("DISPLAY");
    return platform::Status::Error(display && *display ? std::string("no usable display \"") + display + "\""
                                                       : std::string("no usable display: DISPLAY is not set"));
  }
  std::shared_ptr<platform::Desktop> desktop() override { return platform::make_x11_desktop(); }
  std::shared_ptr<Runtime> make_runtime(RuntimeOptions options) override {
    return std::make_shared<WebKitRuntime>(std::move(options));
  }
};

}  // namespace

Engine& webkit_engine() {
  static WebKitEngine engine;
  return engine;
}

}  // namespace shell
