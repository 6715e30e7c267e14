#pragma once
// The script bridge between the page and the shell: the script injected at document start, the
// message that it sends, and the script that delivers an event to the page.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "shell/invoke.h"
#include "shell/request_key.h"

namespace shell {

// The name of the script message handler the page posts to.
inline constexpr const char* kMessageHandler = "glimmer";

// The window events that the shell sends to a window's page; the payloads are the new position
// ({"x", "y"}), whether the window has the focus (a popup of its own, such as a select's list, does
// not take it away), and nothing.
inline constexpr const char* kWindowMoved = "window:moved";
inline constexpr const char* kWindowFocus = "window:focus";
inline constexpr const char* kWindowCloseRequested = "window:close-requested";

// The injected script for a window's page: defines the frozen window.__GLIMMER_SHELL__ and closes over
// the request key, which no page global exposes. It refuses, without sending it, a message larger than
// max_message_bytes.
std::string bridge_script(const RequestKey& key, std::string_view window_label, size_t max_message_bytes);

// Delivers an event (an app event, or one of the window events above) to the page's handlers through
// the injected script's dispatcher.
std::string dispatch_script(const RequestKey& key, std::string_view event, const nlohmann::ordered_json& payload);

struct BridgeMessage {
  enum class Kind { kInvoke, kCall };
  Kind kind = Kind::kInvoke;
  std::string name;  // a command name, or "facility/operation" for a call
  Invoke::Payload args;
  std::optional<uint64_t> id;  // the page's number for it, when it wants its answer in order with events
};

// The answer to a message without this page's request key, also to one that is not text at all.
inline constexpr const char* kRefusedWithoutKey = "request refused: it does not carry this page's request key";
// How the answer to a message that cannot be read begins; what is wrong follows.
inline constexpr const char* kRefusedUnreadable = "request refused: the message cannot be read: ";
// What is wrong with a text that holds a lone surrogate: it has no UTF-8 form, so the host cannot read it.
inline constexpr const char* kLoneSurrogate = "it holds a lone surrogate, which has no UTF-8 form";

// The answer to a message larger than max_message_bytes as UTF-8, which is refused unread.
std::string refused_too_large(size_t max_message_bytes);

// Reads one message of the page (with read_json); fails when it holds a NUL, cannot be read, is malformed or
// does not carry the request key. Nothing has been run or copied by then.
platform::Result<BridgeMessage> parse_message(std::string_view text, const RequestKey& key);

// What the page's pending call receives: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
std::string reply_text(const InvokeAnswer& answer);
// The script that hands the page the answer to its message `id`, in order with the events sent to it: `reply`
// is the answer's reply_text.
std::string answer_script(const RequestKey& key, uint64_t id, std::string_view reply);

}  // namespace shell
