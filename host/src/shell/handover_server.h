#pragma once
// The running instance's end of the hand-over: every later start is read as its bytes arrive and dropped when it
// has not finished within kHandoverPatience, so that a silent or trickling peer never holds up the loop. The loop
// serves the socket when nothing else waits (Runtime::watch_fd), so that a flood of later starts never keeps the
// page's messages waiting, and a flood's callbacks are folded (kCoalescing). A loop that has no such turn for long
// (starting up, or drawing, on a loaded machine, where every turn has work: seconds) serves it all the same every
// kServeWithin, from a timer, so that a later start never waits long for a tank that runs.
//
// A tank that may be quitting confirms nothing: a later start it confirmed would end, and no tank would run once it
// has quit. From a close request that its page hears (the page quits on one, saving first) or an exit request on,
// it takes no connection and holds the hand-overs it has read; its later starts wait, seeing it run, until it ends,
// when the kernel closes their connections and one of them takes the free lock and is the next tank, the others
// handing over to that one. However long the quit takes (a slow save): only a quit known to have failed lets them in
// (the page's quit stopped at a failed step, Closing::kRunsOn), the held ones confirmed, the waiting ones taken. A
// tank whose quit hangs is a hung holder to its later starts, which give up on it within their bounds.
//
// It also keeps the guard's folder: when the folder, or a folder above it, is deleted or moved away, the guard makes
// it again and holds the new one, seen by the serving timer once the change has settled and, before each command of
// the save store, by the store's take of the folder (platform::KeptPath), so that later starts find this instance
// there and the store never writes a folder it does not hold. A folder that stays but loses its socket (emptied by
// hand) gets it back from the serving timer, within two of its turns.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/result.h"
#include "shell/handover_connection.h"
#include "shell/handover_wire.h"
#include "shell/runtime.h"
#include "shell/save_folder_guard.h"

namespace shell {

class HandoverServer {
 public:
  using Deliver = std::function<void(Handover)>;

  HandoverServer(Runtime& loop, InstanceGuard guard, Deliver deliver);
  HandoverServer(const HandoverServer&) = delete;
  HandoverServer& operator=(const HandoverServer&) = delete;
  ~HandoverServer();

  // See above.
  void closing(Closing closing);

 private:
  struct Pending;

  void listen();
  void stop_listening();
  // Listens on the guard's sockets as they are now, after it held its folder again.
  void listen_anew();
  void serve_soon();
  void accept_waiting();
  bool read(Pending* p);
  void finish(HandoverConnection& connection);
  void deliver_latest();
  void drop(Pending* p);
  void resume();
  platform::Status hold_folder();
  void tell(const platform::Status& held);

  Runtime& loop_;
  InstanceGuard guard_;
  Deliver deliver_;
  platform::KeptPath kept_;
  // While the tank may be quitting: no connection is taken then, and complete hand-overs wait in held_.
  bool holding_ = false;
  // Once an exit was requested: the tank holds them back until it ends.
  bool ending_ = false;
  // None while holding.
  std::vector<LoopSource> listening_;
  std::string told_;
  // Oldest first.
  std::vector<std::unique_ptr<Pending>> pending_;
  std::vector<HandoverConnection> held_;
  LoopSource serving_ = 0;
  std::optional<Handover> latest_;
  LoopSource delivery_ = 0;
  std::chrono::steady_clock::time_point last_delivery_{};
};

}  // namespace shell
