/*
 * Builds the script that the shell puts into each page, and the small scripts that later deliver
 * events and answers to it; it also reads the messages the page posts back. bridge_script fills
 * the holes of one fixed script with the handler name, the size bound, the event names, the
 * request key and the window label. dispatch_script and answer_script call the two functions that
 * script defines, passing the key's hex text, and the script acts only when that text equals its
 * own key. parse_message checks a posted text for the key before its shape and turns it into a
 * BridgeMessage; reply_text writes the answer that the script's settle reads.
 */
#include "shell/bridge.h"

#include <utility>

#include "shell/json_reader.h"

namespace shell {
namespace {

// Kept as one text with holes so that the page sees exactly this script. Every helper that the
// page could replace later (JSON, Promise, Map, Object.freeze, postMessage) is captured first; the
// message text is built by concatenation so that no page-defined toJSON ever sees the key; the key
// lives only in the closure's variable, so no function's source text shows it.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  var KEY = "@KEY@";
  var LABEL = @LABEL@;
  var MAX_MESSAGE = @MAX_MESSAGE@, TOO_LARGE = @TOO_LARGE@;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.@HANDLER@;
  if (!channel || window.__GLIMMER_SHELL__) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify, parse = JSON.parse;
  var PromiseCtor = Promise, MapCtor = Map, BufferCtor = ArrayBuffer, Bytes = Uint8Array;
  var isView = ArrayBuffer.isView, arrayFrom = Array.from, freeze = Object.freeze;
  var define = Object.defineProperty, later = setTimeout;
  var subscriptions = new MapCtor();
  // The messages waiting for their answer, by their number. The host answers each twice: as the engine's
  // reply, and as a script run in order with its events, which the engine runs at once while it settles a
  // reply in a task of its own, so that an event sent after an answer could come first. Whichever comes
  // first settles the message.
  var pending = new MapCtor(), lastId = 0;

  function settle(id, answer) {
    var waiting = pending.get(id);
    if (!waiting) return;
    pending.delete(id);
    if (answer.ok) waiting.resolve(answer.value); else waiting.reject(answer.error);
  }

  function errorText(e) {
    if (typeof e === "string") return e;
    return String(e && e.message !== undefined ? e.message : e);
  }

  function send(kind, name, args) {
    var body;
    try {
      var payload;
      // Each byte takes at least two characters ("0,"): more than half the bound cannot fit.
      if ((args instanceof BufferCtor || isView(args)) && args.byteLength > MAX_MESSAGE / 2) return PromiseCtor.reject(TOO_LARGE);
      if (args instanceof BufferCtor) payload = '"bytes":' + stringify(arrayFrom(new Bytes(args)));
      else if (isView(args)) payload = '"bytes":' + stringify(arrayFrom(new Bytes(args.buffer, args.byteOffset, args.byteLength)));
      else payload = '"args":' + (args === undefined || args === null ? "{}" : stringify(args));
      var id = ++lastId;
      body = '{"key":"' + KEY + '","id":' + id + ',"kind":"' + kind + '","name":' + stringify(String(name)) + "," + payload + "}";
    } catch (e) {
      return PromiseCtor.reject(errorText(e));
    }
    // Its UTF-16 length is at most its size as UTF-8: longer than the bound, it is larger.
    if (body.length > MAX_MESSAGE) return PromiseCtor.reject(TOO_LARGE);
    return new PromiseCtor(function (resolve, reject) {
      pending.set(id, { resolve: resolve, reject: reject });
      post(body).then(function (reply) {
        var answer;
        try { answer = parse(reply); } catch (e) { if (pending.delete(id)) reject(errorText(e)); return; }
        settle(id, answer);
      }, function (e) { if (pending.delete(id)) reject(errorText(e)); });
    });
  }

  function listen(event, handler) {
    event = String(event);
    if (typeof handler !== "function") return PromiseCtor.reject("listen needs a handler function");
    return send("call", "event/listen", { event: event }).then(function (id) {
      var forEvent = subscriptions.get(event);
      if (!forEvent) { forEvent = new MapCtor(); subscriptions.set(event, forEvent); }
      forEvent.set(id, handler);
      var active = true;
      return function unlisten() {
        if (!active) return;
        active = false;
        forEvent.delete(id);
        send("call", "event/unlisten", { event: event, id: id }).catch(function () {});
      };
    });
  }

  function rethrowLater(e) { later(function () { throw e; }); }

  // All close handlers run; the window goes only when none of them prevented it.
  function closeRequested(forEvent) {
    var prevented = false;
    var event = freeze({ preventDefault: function () { prevented = true; } });
    var pending = [];
    forEvent.forEach(function (handler) {
      pending.push(PromiseCtor.resolve().then(function () { return handler(event); }).catch(rethrowLater));
    });
    PromiseCtor.all(pending).then(function () {
      if (!prevented) send("call", "window/destroy", {}).catch(function () {});
    });
  }

  function answered(key, id, answer) {
    if (key === KEY) settle(id, answer);
  }

  function dispatch(key, event, payload) {
    if (key !== KEY) return;
    var forEvent = subscriptions.get(event);
    if (!forEvent || forEvent.size === 0) return;
    if (event === @CLOSE_REQUESTED@) { closeRequested(forEvent); return; }
    forEvent.forEach(function (handler) {
      try { handler(payload); } catch (e) { rethrowLater(e); }
    });
  }

  var currentWindow = freeze({
    label: LABEL,
    onMoved: function (handler) { return listen(@MOVED@, handler); },
    onFocusChanged: function (handler) { return listen(@FOCUS@, handler); },
    onCloseRequested: function (handler) { return listen(@CLOSE_REQUESTED@, handler); }
  });
  var shell = freeze({
    inHost: true,
    invoke: function (name, args) { return send("invoke", name, args); },
    call: function (facility, operation, args) { return send("call", String(facility) + "/" + String(operation), args); },
    listen: listen,
    currentWindow: currentWindow
  });
  define(window, "__GLIMMER_SHELL__", { value: shell, enumerable: false, configurable: false, writable: false });
  define(window, "__GLIMMER_SHELL_DISPATCH__", { value: dispatch, enumerable: false, configurable: false, writable: false });
  define(window, "__GLIMMER_SHELL_ANSWER__", { value: answered, enumerable: false, configurable: false, writable: false });
})();
)JS";

// Each search resumes just past the inserted value, so a value that contains the hole is never
// filled again. For example, filling "@K@" with "@K@x" in "@K@@K@" finds 0, then 4, and gives
// "@K@x@K@x".
void replace_all(std::string& text, std::string_view hole, std::string_view value) {
  for (size_t at = text.find(hole); at != std::string::npos; at = text.find(hole, at + value.size())) {
    text.replace(at, hole.size(), value);
  }
}

// JSON text that is also a safe script literal: invalid UTF-8 is replaced rather than thrown on.
std::string literal(const nlohmann::ordered_json& value) {
  // Indent -1 gives one compact line, and ensure_ascii false keeps non-ASCII characters as UTF-8.
  // The replace handler puts U+FFFD for each invalid sequence where dump would otherwise throw.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// The holes are filled in a fixed order: values filled earlier are searched for later holes, but
// the label, filled last, is never searched.
std::string bridge_script(const RequestKey& key, std::string_view window_label, size_t max_message_bytes) {
  std::string script(kScript);
  // Goes in bare after "handlers.", so it must read as a script property name.
  replace_all(script, "@HANDLER@", kMessageHandler);
  replace_all(script, "@MAX_MESSAGE@", std::to_string(max_message_bytes));
  // The refusal text goes in as a string literal, so the page rejects an oversized message with
  // the same text that refused_too_large gives.
  replace_all(script, "@TOO_LARGE@", literal(refused_too_large(max_message_bytes)));
  replace_all(script, "@MOVED@", literal(kWindowMoved));
  replace_all(script, "@FOCUS@", literal(kWindowFocus));
  replace_all(script, "@CLOSE_REQUESTED@", literal(kWindowCloseRequested));
  // The key's hex text goes between the script's own quotes as it stands, not through literal.
  replace_all(script, "@KEY@", key.hex());
  // Last, so that no hole inside the label is ever filled.
  replace_all(script, "@LABEL@", literal(std::string(window_label)));
  return script;
}

// The leading test makes the call do nothing on a page where the bridge never defined the
// function, for example when the message channel was absent. Event and payload pass through
// literal, so a quote in either cannot end the call early.
std::string dispatch_script(const RequestKey& key, std::string_view event, const nlohmann::ordered_json& payload) {
  return "window.__GLIMMER_SHELL_DISPATCH__ && window.__GLIMMER_SHELL_DISPATCH__(\"" + key.hex() + "\", " +
         literal(std::string(event)) + ", " + literal(payload) + ");";
}

// The reply goes in unquoted, so it must already be JSON text such as reply_text gives. The script
// settles the message with this id only if it is still waiting; the second of its two answers
// finds nothing and is dropped.
std::string answer_script(const RequestKey& key, uint64_t id, std::string_view reply) {
  return "window.__GLIMMER_SHELL_ANSWER__ && window.__GLIMMER_SHELL_ANSWER__(\"" + key.hex() + "\", " +
         std::to_string(id) + ", " + std::string(reply) + ");";
}

// For a bound of 1048576 this reads "request refused: the message is larger than 1048576 bytes,
// the most a page may send".
std::string refused_too_large(size_t max_message_bytes) {
  return "request refused: the message is larger than " + std::to_string(max_message_bytes) +
         " bytes, the most a page may send";
}

platform::Result<BridgeMessage> parse_message(std::string_view text, const RequestKey& key) {
  using R = platform::Result<BridgeMessage>;
  // The key check comes before any shape check, so a message without the matching key gets this
  // one refusal whatever else it holds.
  const auto refused = [] { return R::Error(kRefusedWithoutKey); };
  // The page's JSON writer escapes every NUL: a raw one is no message of its scripts.
  if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
    // The offset counts from zero: "ab" followed by a NUL reports byte 2.
    return R::Error(kRefusedUnreadable + std::string("it holds a NUL character at byte ") + std::to_string(nul));
  }
  auto read = read_json(text);
  // The reader's own text follows the unreadable prefix.
  if (!read) return R::Error(kRefusedUnreadable + read.error());
  nlohmann::json& message = *read;
  // An array, number or string at the top counts as a message without a key.
  if (!message.is_object()) return refused();
  auto k = message.find("key");
  // The key must be a JSON string; get_ref compares it without copying.
  if (k == message.end() || !k->is_string() || !key.matches(k->get_ref<const std::string&>())) return refused();

  const auto malformed = [] { return R::Error("request refused: malformed message"); };
  auto kind = message.find("kind");
  auto name = message.find("name");
  if (kind == message.end() || !kind->is_string() || name == message.end() || !name->is_string()) {
    return malformed();
  }
  BridgeMessage out;
  // The id may be absent, leaving out.id at its default. A negative or fractional id is not an
  // unsigned number and is malformed.
  if (auto id = message.find("id"); id != message.end()) {
    if (!id->is_number_unsigned()) return malformed();
    out.id = id->get<uint64_t>();
  }
  // Only the exact texts "invoke" and "call" are accepted; any other kind is malformed.
  if (*kind == "invoke") {
    out.kind = BridgeMessage::Kind::kInvoke;
  } else if (*kind == "call") {
    out.kind = BridgeMessage::Kind::kCall;
  } else {
    return malformed();
  }
  out.name = name->get<std::string>();
  // When "bytes" is present, "args" is ignored. Each element must be an unsigned integer up to
  // 255: [0,255] gives two bytes, while [256], [-1] or [1.5] is malformed.
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_array()) return malformed();
    std::vector<uint8_t> raw;
    raw.reserve(bytes->size());
    for (const auto& b : *bytes) {
      if (!b.is_number_unsigned() || b.get<uint64_t>() > 255) return malformed();
      raw.push_back(static_cast<uint8_t>(b.get<uint64_t>()));
    }
    out.args = std::move(raw);
  } else {
    // An absent "args" becomes an empty object, as the script sends "{}" for undefined or null.
    // The script writes any other value as it is: a number such as 5 arrives as "args":5 and is
    // malformed here, as is an array.
    auto args = message.find("args");
    if (args == message.end()) {
      out.args = nlohmann::json::object();
    } else if (args->is_object()) {
      out.args = std::move(*args);
    } else {
      return malformed();
    }
  }
  return out;
}

// Writes {"ok":true,"value":...} or {"ok":false,"error":...}, with "ok" first since ordered_json
// keeps insertion order. The script's settle resolves with value or rejects with error; a failed
// answer holding "x" gives {"ok":false,"error":"x"}.
std::string reply_text(const InvokeAnswer& answer) {
  nlohmann::ordered_json reply = nlohmann::ordered_json::object();
  reply["ok"] = answer.ok;
  reply[answer.ok ? "value" : "error"] = answer.value;
  return literal(reply);
}

}  // namespace shell
