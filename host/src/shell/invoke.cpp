/*
 * Holds one page command with its payload, window and responder, and answers it once. arg() does
 * the lookup of a named member in the JSON object; arg_bool and arg_string pass its failure on
 * unchanged and add their own type check. Every failure is wrapped in invalid_args text. resolve
 * and reject share answered_, so only the first answer of either kind reaches the responder.
 */
#include "shell/invoke.h"

#include <utility>

#include "shell/json_reader.h"

namespace shell {
namespace {

// "command {name} ..." messages carry the names as they came, without quotes.
std::string missing_key(const std::string& command, const std::string& key) {
  // Example: missing_key("open", "path") gives "command open missing required key path".
  return "command " + command + " missing required key " + key;
}

std::string bytes_payload(const std::string& command, const std::string& key) {
  return "command " + command + " expected a value for key " + key + " but the IPC call used a bytes payload";
}

// The JSON reader's type message: what was found, what was expected.
std::string type_message(const nlohmann::json& found, const char* expected) {
  // Example: a wide integer where a string is wanted gives "invalid type: number, expected a
  // string", because json_type_name names wide integers "number".
  return std::string("invalid type: ") + json_type_name(found) + ", expected " + expected;
}

}  // namespace

std::string invalid_args(const std::string& command, const std::string& key, const std::string& message) {
  // Example: key "path" of command "open" gives "invalid args `path` for command `open`: "
  // followed by the message.
  return "invalid args `" + key + "` for command `" + command + "`: " + message;
}

Invoke::Invoke(std::string command, Payload args, AppHandle app, Window* window, Responder responder)
    : command_(std::move(command)),
      args_(std::move(args)),
      app_(std::move(app)),
      window_(window),
      responder_(std::move(responder)) {}

platform::Result<Window*> Invoke::window() const {
  // window_ is null when the caller is not a window's web view, so the caller gets this error text
  // instead of a pointer.
  if (window_ == nullptr) {
    return platform::Result<Window*>::Error("the web view that called command `" + command_ +
                                            "` does not belong to a window");
  }
  return window_;
}

std::string Invoke::state_not_managed(const std::string& key) const {
  return "state `" + key + "` is not managed for command `" + command_ +
         "`: register it with manage() before the application is built";
}

platform::Result<nlohmann::json> Invoke::arg(const std::string& key) const {
  using R = platform::Result<nlohmann::json>;
  // A bytes payload has no members, so every key fails here with the bytes-payload text.
  if (std::holds_alternative<std::vector<uint8_t>>(args_)) {
    return R::Error(invalid_args(command_, key, bytes_payload(command_, key)));
  }
  const auto& object = std::get<nlohmann::json>(args_);
  // A JSON payload that is not an object, such as an array or null, is reported as if the key were
  // missing.
  if (!object.is_object()) return R::Error(invalid_args(command_, key, missing_key(command_, key)));
  auto it = object.find(key);
  if (it == object.end()) return R::Error(invalid_args(command_, key, missing_key(command_, key)));
  return *it;
}

platform::Result<bool> Invoke::arg_bool(const std::string& key) const {
  auto value = arg(key);
  // Converting the status carries arg()'s error text through unchanged.
  if (!value) return value.status();
  if (!value->is_boolean()) {
    return platform::Result<bool>::Error(invalid_args(command_, key, type_message(*value, "a boolean")));
  }
  return value->get<bool>();
}

platform::Result<std::string> Invoke::arg_string(const std::string& key) const {
  auto value = arg(key);
  if (!value) return value.status();
  if (!value->is_string()) {
    return platform::Result<std::string>::Error(invalid_args(command_, key, type_message(*value, "a string")));
  }
  return value->get<std::string>();
}

void Invoke::resolve(nlohmann::ordered_json value) {
  // answered_ is set even when there is no responder, so a later resolve or reject is still
  // ignored.
  if (answered_) return;
  answered_ = true;
  if (responder_) responder_(InvokeAnswer{true, std::move(value)});
}

void Invoke::reject(const std::string& message) {
  if (answered_) return;
  answered_ = true;
  // The error text travels as a JSON string with ok false.
  if (responder_) responder_(InvokeAnswer{false, nlohmann::ordered_json(message)});
}

}  // namespace shell
