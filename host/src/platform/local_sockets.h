#pragma once
// Local stream sockets, as the hand-over between a later start and the running tank uses them: listening at a
// socket file in a folder or under a claim on a path, accepting, connecting, moving bytes without waiting, waiting
// until a socket is ready, and the process at the other end. Sockets are closed on exec. A refused call answers the
// system's message for the error (os_message), for the caller to say what it was doing; the claims' calls answer it
// as a command does (os_error_text). Implementation: linux/local_sockets.cpp (Unix-domain sockets, and the kernel's
// abstract namespace for the claims).

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform {

// Where a socket file is reached.
class SocketFileAddress {
 public:
  // The socket file at `path`; none when the path is longer than an address holds.
  static std::optional<SocketFileAddress> at(const std::string& path);
  // The socket file `name` in the open `folder`, reached through the folder's descriptor, so that the address stays
  // short however long the folder's path is, and is that folder's whatever its path names now; none when it does
  // not fit all the same.
  static std::optional<SocketFileAddress> in(int folder, const std::string& name);

  const std::string& path() const { return path_; }

 private:
  explicit SocketFileAddress(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// A new socket, neither bound nor connected; non-blocking when asked.
Result<UniqueFd> new_local_socket(bool non_blocking);
// Binds the socket at the address and listens, with room for as many waiting connections as the system allows.
// The file made there has the mode that the umask leaves.
Status listen_at(int socket, const SocketFileAddress& address);
// Connects the socket to the address, its sends bounded by `patience` (the holder's queue of connections may be
// full). False when nothing took the connection.
bool connect_to(int socket, const SocketFileAddress& address, std::chrono::milliseconds patience);

// The names under which this user claims `path` for `identifier`: one for the path as given (in its one normal
// spelling) and one for where its links lead, when that differs, so that two spellings of one folder meet.
std::vector<std::string> path_claim_names(const std::string& identifier, const std::string& path);
// The claim bound and listening, non-blocking: a socket under the name in a namespace that no folder holds, which
// the kernel lets go with the process, however it ends. An empty descriptor when another socket holds the name. Any
// user may bind any name there, so whoever connects checks the holder's user.
Result<UniqueFd> take_path_claim(const std::string& name);
// A connection to the claim's holder, its sends bounded by `patience`; an empty descriptor when nothing listens
// under the name.
Result<UniqueFd> reach_path_claim(const std::string& name, std::chrono::milliseconds patience);

// One connection waiting on the listening socket, taken non-blocking; an empty descriptor when none waits (or the
// take fails).
UniqueFd accept_waiting(int listener);

// The process at the other end of a connection, as the kernel recorded it when the connection was made.
struct SocketPeer {
  pid_t pid;       // 0 when it runs in another process namespace
  bool same_user;  // it runs as this process's user
};
// None when the kernel does not say.
std::optional<SocketPeer> socket_peer(int connection);

// How a send or a receive that does not wait came out. Interrupted calls are made again.
struct Transfer {
  enum class Outcome {
    kMoved,      // `bytes` bytes, at least one
    kWouldWait,  // nothing moves without waiting
    kEnded,      // a receive: the peer has closed its side; a send: the peer is gone (closed or reset)
    kFailed,     // `error`, the system's message
  };
  Outcome outcome;
  std::size_t bytes = 0;
  std::string error;
};
// Sends what of `data` the socket takes now; a peer that is gone raises no signal.
Transfer send_now(int connection, std::string_view data);
// Receives into `buffer` what has arrived, up to `size` bytes.
Transfer receive_now(int connection, char* buffer, std::size_t size);
// Tells the peer that nothing more will be sent.
void finish_sending(int connection);

// Waits at most `within` until the socket can be read (or written, when `for_writing`), or has an error or a
// hang-up to tell. False when the time ran out or a signal came first.
Result<bool> wait_until_ready(int socket, bool for_writing, std::chrono::milliseconds within);

}  // namespace platform
