#pragma once
// One command request from the page, as the shell hands it to the program's command handler.
// The argument readers yield the argument or the shell's error text, which the command answers.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/result.h"
#include "shell/app_handle.h"

namespace shell {

// The shell's invalid-arguments text: invalid args `key` for command `name`: message
std::string invalid_args(const std::string& command, const std::string& key, const std::string& message);

struct InvokeAnswer {
  bool ok = true;
  // The JSON answer, or the error text as a JSON string. Ordered: object members reach the page in the
  // order the command wrote them.
  nlohmann::ordered_json value;
};

class Invoke {
 public:
  using Payload = std::variant<nlohmann::json, std::vector<uint8_t>>;  // JSON object, or raw bytes
  using Responder = std::function<void(InvokeAnswer)>;

  Invoke(std::string command, Payload args, AppHandle app, Window* window, Responder responder);

  const std::string& command() const { return command_; }
  const AppHandle& app() const { return app_; }
  // The calling window; fails with the shell's text when the caller is not a window's web view.
  platform::Result<Window*> window() const;

  // A managed value by type; `key` only names it in the error text.
  template <class T>
  platform::Result<T*> state(const std::string& key) const {
    if (T* v = app_.state<T>()) return v;
    return platform::Result<T*>::Error(state_not_managed(key));
  }

  // A named member of the argument object: missing, bytes payload and type faults give the
  // invalid-arguments text with the messages the page can rely on.
  platform::Result<nlohmann::json> arg(const std::string& key) const;
  platform::Result<bool> arg_bool(const std::string& key) const;
  platform::Result<std::string> arg_string(const std::string& key) const;

  void resolve(nlohmann::ordered_json value);
  void reject(const std::string& message);
  bool answered() const { return answered_; }

 private:
  std::string state_not_managed(const std::string& key) const;

  std::string command_;
  Payload args_;
  AppHandle app_;
  Window* window_;
  Responder responder_;
  bool answered_ = false;
};

// The program's command handler: true when it answered a known command, false (no answer) otherwise.
using InvokeHandler = std::function<bool(Invoke&)>;

}  // namespace shell
