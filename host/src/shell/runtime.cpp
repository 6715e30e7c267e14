/*
 * Carries page messages to their answers and program events to pages. handle_message checks a
 * message's size, key and origin; run_invoke then hands it to the program's handler, or run_call
 * checks the shell permissions and runs an event or window operation. Windows live in a map by
 * label and subscriptions in listeners_. Work from other threads reaches the main thread as posted
 * jobs, and the engine-specific steps are the derived class's virtual hooks.
 */
#include "shell/runtime.h"

#include <exception>
#include <utility>

#include "shell/json_reader.h"
#include "shell/permissions.h"

namespace shell {
namespace {

// Stands in when the program gave no desktop: nothing to enumerate, no button held.
class NoDesktop final : public platform::Desktop {
 public:
  platform::Result<std::vector<platform::MonitorRecord>> monitors() override {
    return platform::Result<std::vector<platform::MonitorRecord>>::Error(platform::kEnumerationFailed);
  }
  bool left_button_down() override { return false; }
};

nlohmann::ordered_json point_json(platform::Point p) { return {{"x", p.x}, {"y", p.y}}; }
nlohmann::ordered_json size_json(uint32_t width, uint32_t height) { return {{"width", width}, {"height", height}}; }

}  // namespace

std::string origin_of(std::string_view url) {
  size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return {};
  size_t authority_end = url.find_first_of("/?#", scheme_end + 3);
  return std::string(url.substr(0, authority_end));
}

// The constructing thread becomes the main thread that on_main_thread tests against; page_origin_
// reads dev_server_ and context_, which are declared earlier and so are initialised first.
Runtime::Runtime(RuntimeOptions options)
    : context_(std::move(options.context)),
      managed_(options.managed ? std::move(options.managed) : std::make_shared<ManagedState>()),
      handler_(std::move(options.handler)),
      key_(options.key),
      desktop_(options.desktop ? std::move(options.desktop) : std::make_shared<NoDesktop>()),
      dev_server_(options.dev_server),
      page_origin_(dev_server_ ? origin_of(context_.config.dev_url) : std::string(kAppOrigin)),
      main_thread_(std::this_thread::get_id()),
      jobs_([this] { wake_loop(); }) {}

// Closes the queue so that posts made during destruction fail.
Runtime::~Runtime() { jobs_.close(); }

bool Runtime::post(std::function<void()> job) { return jobs_.post(std::move(job)); }

void Runtime::emit(const std::string& event, const nlohmann::ordered_json& payload) {
  // Off the main thread the call is re-posted with copies of event and payload, and with a shared
  // pointer that keeps the runtime alive until the job runs.
  if (!on_main_thread()) {
    post([self = shared_from_this(), event, payload] { self->emit(event, payload); });
    return;
  }
  const std::string script = dispatch_script(key_, event, payload);
  // One script serves every window listening for the event; a label whose window is gone is
  // skipped.
  for (const std::string& label : listeners_.windows_for(event)) {
    if (Window* w = window(label)) evaluate(*w, script);
  }
}

bool Runtime::request_exit(int code) {
  // The code is set only when the loop runs the job, so of several requests the last one run wins;
  // a refused post changes nothing.
  const bool taken = post([this, code] {
    exit_code_ = code;
    stop_loop();
  });
  if (taken && closing_ && on_main_thread()) closing_(Closing::kEnding);
  return taken;
}

void Runtime::quit_failed() {
  if (closing_ && on_main_thread()) closing_(Closing::kRunsOn);
}

int Runtime::run(std::function<void()> first) {
  // Closing the queue once the loop returns makes later posts fail; without an exit job the code
  // stays 0.
  run_loop(std::move(first));
  close_jobs();
  return exit_code_;
}

Window* Runtime::window(std::string_view label) {
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second.get();
}

platform::Desktop& Runtime::desktop() { return *desktop_; }

const AppConfig& Runtime::config() const { return context_.config; }

// shared_from_this requires this Runtime to be owned by a std::shared_ptr.
AppHandle Runtime::handle() { return AppHandle(shared_from_this(), managed_); }

std::string Runtime::page_url(const WindowConfig& config) const {
  // Leading slashes are stripped so exactly one slash separates base and path: url "/index.html"
  // with dev_url "base" gives "base/index.html", and without the dev server it gives page_origin_
  // + "/index.html".
  std::string path = config.url;
  while (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (dev_server_) {
    std::string base = context_.config.dev_url;
    if (base.empty() || base.back() != '/') base += '/';
    return base + path;
  }
  return page_origin_ + "/" + path;
}

AssetResponse Runtime::serve(std::string_view path) const {
  if (!context_.assets) return not_found();
  return serve_asset(*context_.assets, path, context_.config.csp);
}

std::string Runtime::injected_script(std::string_view window_label) const {
  return bridge_script(key_, window_label, context_.config.max_message_bytes);
}

platform::Result<Window*> Runtime::create_window(const WindowConfig& config) {
  // Labels are unique; the returned pointer stays owned by windows_ and stays valid until
  // remove_window erases the entry.
  if (windows_.count(config.label)) {
    return platform::Result<Window*>::Error("a window with the label \"" + config.label + "\" already exists");
  }
  std::unique_ptr<Window> made = make_window(config, page_url(config));
  Window* raw = made.get();
  windows_.emplace(config.label, std::move(made));
  return raw;
}

void Runtime::remove_window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  listeners_.remove_window(label);
  // Moving the window into a shared pointer captured by an empty job ties its lifetime to that job
  // rather than to the map entry.
  std::shared_ptr<Window> gone(std::move(it->second));
  windows_.erase(it);
  post([gone] {});
}

void Runtime::handle_message(Window* caller, std::string_view frame_origin, std::string_view text,
                             const std::function<void(std::string)>& reply) {
  const auto answer = [&reply](InvokeAnswer a) { reply(reply_text(a)); };
  // Size is checked before parsing, so oversized text is never parsed; refusals here go only to
  // reply, never into the page's scripts.
  if (text.size() > context_.config.max_message_bytes) {
    answer({false, refused_too_large(context_.config.max_message_bytes)});
    return;
  }
  auto message = parse_message(text, key_);
  if (!message) {
    answer({false, message.error()});
    return;
  }
  if (frame_origin != page_origin_) {
    answer({false, "request refused: origin " + std::string(frame_origin) + " is not the page's own"});
    return;
  }
  // Also through the page's scripts, in order with the events sent after it; the answer's text is made once for
  // both (a save's load answers up to two megabytes).
  const auto ordered = [&, id = message->id](const InvokeAnswer& a) {
    // The text goes into the page's script first and only then is moved into reply; a message
    // without an id, or without a calling window, is answered through reply alone.
    std::string answer_text = reply_text(a);
    if (id && caller != nullptr) evaluate(*caller, answer_script(key_, *id, answer_text));
    reply(std::move(answer_text));
  };
  if (message->kind == BridgeMessage::Kind::kInvoke) {
    run_invoke(caller, std::move(*message), ordered);
  } else {
    run_call(caller, std::move(*message), ordered);
  }
}

void Runtime::run_invoke(Window* caller, BridgeMessage message, const std::function<void(InvokeAnswer)>& answer) {
  Invoke request(message.name, std::move(message.args), handle(), caller, answer);
  bool handled = false;
  try {
    // A missing handler counts as not handled. An answer not given by the time the handler returns
    // becomes a rejection below, and a thrown exception rejects with its message.
    handled = handler_ && handler_(request);
  } catch (const std::exception& e) {
    request.reject(e.what());
    return;
  } catch (...) {
    request.reject("command " + message.name + " failed");
    return;
  }
  if (!handled && !request.answered()) {
    request.reject("Command " + message.name + " not found");
  } else if (!request.answered()) {
    request.reject("command " + message.name + " gave no answer");
  }
}

void Runtime::run_call(Window* caller, BridgeMessage message, const std::function<void(InvokeAnswer)>& answer) {
  // The name splits at its first slash: "window/inner_size" gives facility "window" and operation
  // "inner_size"; a name without a slash is all facility, with an empty operation.
  const size_t slash = message.name.find('/');
  const std::string facility = message.name.substr(0, slash);
  const std::string operation = slash == std::string::npos ? std::string() : message.name.substr(slash + 1);
  if (caller == nullptr) {
    answer({false, "shell operation " + message.name + " needs a calling window"});
    return;
  }
  // Only pages of the application's own origin get here (handle_message refuses the rest).
  if (auto allowed = check_permission(context_.permissions, facility, operation, caller->label(), true); !allowed) {
    answer({false, allowed.error()});
    return;
  }
  Invoke request(message.name, std::move(message.args), handle(), caller, answer);
  if (facility == "event") {
    call_event(*caller, request, operation);
  } else if (facility == "window") {
    call_window(*caller, request, operation);
  }
  // An unknown facility or operation leaves the request unanswered, and it ends here as not
  // available.
  if (!request.answered()) request.reject("shell operation " + message.name + " is not available");
}

void Runtime::call_event(Window& caller, Invoke& request, std::string_view operation) {
  if (operation == "listen") {
    auto event = request.arg_string("event");
    if (!event) return request.reject(event.error());
    request.resolve(listeners_.add(caller.label(), *event));
  } else if (operation == "unlisten") {
    auto id = request.arg("id");
    if (!id) return request.reject(id.error());
    // Only an unsigned JSON number is a listener id; a negative number or a string is refused with
    // the argument's type.
    if (!id->is_number_unsigned()) {
      return request.reject(invalid_args(request.command(), "id", "invalid type: " + std::string(json_type_name(*id)) +
                                                                      ", expected a listener id"));
    }
    listeners_.remove(caller.label(), id->get<uint64_t>());
    request.resolve(nullptr);
  } else if (operation == "emit" || operation == "emit_to") {
    auto event = request.arg_string("event");
    if (!event) return request.reject(event.error());
    auto payload = request.arg("payload");
    nlohmann::ordered_json body = payload ? page_value(*payload) : nullptr;
    if (operation == "emit") {
      emit(*event, body);
    } else {
      auto target = request.arg_string("target");
      if (!target) return request.reject(target.error());
      // emit_to reaches only a window that exists and listens for the event, and it resolves null
      // even when nothing was delivered.
      if (Window* w = window(*target); w && listeners_.listening(*target, *event)) {
        evaluate(*w, dispatch_script(key_, *event, body));
      }
    }
    request.resolve(nullptr);
  }
}

void Runtime::call_window(Window& caller, Invoke& request, std::string_view operation) {
  platform::Window& w = caller.platform_window();
  if (operation == "label") {
    request.resolve(caller.label());
  } else if (operation == "outer_position" || operation == "inner_position") {
    auto p = w.outer_position();
    p ? request.resolve(point_json(*p)) : request.reject(p.error());
  } else if (operation == "inner_size") {
    auto s = w.client_size();
    s ? request.resolve(size_json(s->width, s->height)) : request.reject(s.error());
  } else if (operation == "outer_size") {
    auto r = w.frame_rect();
    if (!r) return request.reject(r.error());
    // Outer size is the frame rectangle's extent: left 100 and right 900 give width 800.
    request.resolve(size_json(static_cast<uint32_t>(r->right - r->left), static_cast<uint32_t>(r->bottom - r->top)));
  } else if (operation == "is_focused") {
    request.resolve(w.is_focused());
  } else if (operation == "is_decorated") {
    auto d = w.decorated();
    d ? request.resolve(*d) : request.reject(d.error());
  } else if (operation == "is_always_on_top") {
    request.resolve(w.is_always_on_top());
  } else if (operation == "close") {
    // Closing asks the page first, exactly as a close from the window manager does.
    window_event(caller, kWindowCloseRequested, nullptr);
    // The request resolves whether or not the page listened; the window itself is not closed here.
    request.resolve(nullptr);
  }
}

void Runtime::window_event(Window& w, std::string_view event, const nlohmann::ordered_json& payload) {
  // Returning early for a page that does not listen keeps closing_ from hearing kMayEnd for a
  // close request no page will see; closing_ is told before the script runs.
  if (!listeners_.listening(w.label(), event)) return;
  if (event == kWindowCloseRequested && closing_) closing_(Closing::kMayEnd);
  evaluate(w, dispatch_script(key_, event, payload));
}

void Runtime::page_reset(Window& w) { listeners_.remove_window(w.label()); }

}  // namespace shell
