/*
 * Carries out the page's named commands. invoke_handler looks up the request's command in
 * kCommands, runs its body, and answers the request with the body's JSON or its error. Each body
 * takes from the shell::Invoke the window, the managed state it needs by name and its arguments,
 * then passes them to the storage, autostart or window_position code. A failed write_save or
 * sync_window_position also tells the app that a quit under way will not happen.
 */
#include "main/commands.h"

#include <cstdlib>
#include <string_view>

#include "platform/autostart_entry.h"
#include "platform/files.h"
#include "platform/utf8_text.h"
#include "shell/window.h"
#include "storage/save_store.h"
#include "storage/storage_lock.h"
#include "window_position/drag.h"
#include "window_position/layout_records.h"
#include "window_position/placement.h"
#include "window_position/position_state.h"

namespace {

using Answer = platform::Result<nlohmann::ordered_json>;
using window_position::PositionState;

// Every body reads its arguments in the order of the command table, first fault answered, before
// taking any lock or touching the window.

Answer quit(shell::Invoke& request) {
  // When request_exit returns true, the loop has taken the exit, so the command answers JSON null
  // and the process ends later through the loop.
  if (request.app().request_exit(0)) return nlohmann::ordered_json(nullptr);
  // The loop can no longer take the request: end here, after the process's own clean-up. No answer.
  std::exit(0);
}

Answer layout(shell::Invoke& request) {
  auto window = request.window();
  if (!window) return window.status();
  auto state = request.state<PositionState>("state");
  if (!state) return state.status();
  auto value = request.arg("request");
  if (!value) return value.status();
  auto layout_request = window_position::read_layout_request(*value);
  // A request the layout reader refuses is answered as an invalid-argument error naming the
  // "request" argument, with the reader's message inside.
  if (!layout_request) return Answer::Error(shell::invalid_args(request.command(), "request", layout_request.error()));
  return window_position::layout(request.app().desktop(), (*window)->platform_window(), **state, *layout_request);
}

Answer load_save(shell::Invoke& request) {
  auto lock = request.state<storage::StorageLock>("lock");
  if (!lock) return lock.status();
  auto files = request.state<platform::Files>("files");
  if (!files) return files.status();
  // load_save yields an optional text inside its result. A failure answers with its status, no
  // text answers JSON null, and a text is answered as a JSON string.
  auto text = storage::load_save(**lock, **files);
  if (!text) return text.status();
  if (!*text) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(std::move(**text));
}

Answer save_path(shell::Invoke& request) {
  auto files = request.state<platform::Files>("files");
  if (!files) return files.status();
  auto dir = storage::save_dir(**files);
  if (!dir) return dir.status();
  // The path goes through platform::valid_utf8 before it becomes a JSON string. By default,
  // nlohmann::json throws when it dumps a string that is not valid UTF-8, and a file path need not
  // be valid UTF-8.
  return nlohmann::ordered_json(platform::valid_utf8(*dir + "/" + storage::kSaveFileName));
}

Answer write_save(shell::Invoke& request) {
  auto lock = request.state<storage::StorageLock>("lock");
  if (!lock) return lock.status();
  auto files = request.state<platform::Files>("files");
  if (!files) return files.status();
  auto json = request.arg_string("json");
  if (!json) return json.status();
  // A failed write is returned as it stands, so its error becomes the rejection. Because
  // write_save is a step of the quit, invoke_handler then reports the quit as failed.
  if (auto written = storage::write_save(**lock, *json, **files); !written) return written;
  return nlohmann::ordered_json(nullptr);
}

Answer set_startup(shell::Invoke& request) {
  auto autostart = request.state<platform::AutostartEntry>("autostart");
  if (!autostart) return autostart.status();
  auto enabled = request.arg_bool("enabled");
  if (!enabled) return enabled.status();
  // The single "enabled" argument chooses between enable and disable, and a failure from either
  // becomes the answer.
  if (auto done = *enabled ? (*autostart)->enable() : (*autostart)->disable(); !done) return done;
  return nlohmann::ordered_json(nullptr);
}

Answer window_metrics(shell::Invoke& request) {
  auto window = request.window();
  if (!window) return window.status();
  return window_position::window_metrics(request.app().desktop(), (*window)->platform_window());
}

Answer start_window_drag(shell::Invoke& request) {
  auto window = request.window();
  if (!window) return window.status();
  auto state = request.state<PositionState>("state");
  if (!state) return state.status();
  return window_position::start_window_drag((*window)->platform_window(), **state);
}

Answer sync_window_position(shell::Invoke& request) {
  auto window = request.window();
  if (!window) return window.status();
  auto state = request.state<PositionState>("state");
  if (!state) return state.status();
  auto reset = request.arg_bool("reset");
  if (!reset) return reset.status();
  return window_position::sync_window_position(request.app().desktop(), (*window)->platform_window(), **state,
                                               *reset);
}

struct Command {
  std::string_view name;
  Answer (*body)(shell::Invoke&);
  // The page quits by syncing the window's position, saving and then asking to quit, and stops at the first of
  // these steps that fails, running on: a failed step means that a quit under way will not come.
  bool step_of_the_quit = false;
};

// Names are tried in this order and the first match wins. Only write_save and sync_window_position
// are marked as quit steps; quit's own body never answers with an error.
constexpr Command kCommands[] = {
    {"quit", quit},
    {"layout", layout},
    {"load_save", load_save},
    {"save_path", save_path},
    {"write_save", write_save, true},
    {"set_startup", set_startup},
    {"window_metrics", window_metrics},
    {"start_window_drag", start_window_drag},
    {"sync_window_position", sync_window_position, true},
};

}  // namespace

// Returns false when no entry matches, leaving the request unanswered here. Returns true once the
// matching body's answer has resolved or rejected the request.
bool invoke_handler(shell::Invoke& request) {
  for (const Command& command : kCommands) {
    // Byte for byte: "Layout", "layout " and "layouts" are not commands.
    if (request.command() != command.name) continue;
    Answer answer = command.body(request);
    if (answer) {
      request.resolve(std::move(*answer));
    } else {
      request.reject(answer.error());
      // Only a rejected quit step reaches quit_failed. A success, or the failure of any other
      // command, leaves a quit under way untouched.
      if (command.step_of_the_quit) request.app().quit_failed();
    }
    return true;
  }
  return false;
}
