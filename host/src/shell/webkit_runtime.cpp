#include "shell/webkit_runtime.h"

#include <glib-unix.h>

#include <optional>
#include <string_view>
#include <utility>

#include "platform/user_dirs.h"
#include "shell/bridge.h"
#include "shell/webkit_backend.h"

namespace shell {
namespace {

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

}  // namespace

WebKitRuntime::WebKitRuntime(RuntimeOptions options) : Runtime(std::move(options)) {
  loop_ = g_main_loop_new(nullptr, FALSE);
}

LoopSource WebKitRuntime::watch_fd(int fd, std::function<bool()> fn) {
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

LoopSource WebKitRuntime::after(std::chrono::milliseconds delay, std::function<void()> fn) {
  using Fn = std::function<void()>;
  return g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      +[](gpointer f) -> gboolean {
        (*static_cast<Fn*>(f))();
        return G_SOURCE_REMOVE;
      },
      hold(Fn(std::move(fn))), &release<Fn>);
}

void WebKitRuntime::cancel(LoopSource source) { g_source_remove(source); }

void WebKitRuntime::wake_loop() {
  g_idle_add(
      +[](gpointer self) -> gboolean {
        return static_cast<WebKitRuntime*>(self)->run_next_job() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      this);
}

void WebKitRuntime::evaluate(Window& window, const std::string& script) {
  auto& w = static_cast<WebKitWindow&>(window);
  webkit_web_view_evaluate_javascript(w.view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

void WebKitRuntime::run_loop(std::function<void()> first) {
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

void WebKitRuntime::stop_loop() { g_main_loop_quit(loop_); }

std::unique_ptr<Window> WebKitRuntime::make_window(const WindowConfig& config, const std::string& url) {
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
  connect_window_events(window, signals);
}

}  // namespace shell
