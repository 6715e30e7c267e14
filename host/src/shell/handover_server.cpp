#include "shell/handover_server.h"

#include <cstdio>
#include <utility>

#include "shell/job_queue.h"

namespace shell {
namespace {

// Peers read at the same time. A later start beyond them takes the place of the one waiting longest once that
// one has had kHearing, far more than a later start needs to send its few bytes; before then it is turned away
// and tries again. Peers that say nothing never lock a later start out, and peers that keep coming back never
// push out one that is still sending.
constexpr size_t kMaxPending = 8;
constexpr std::chrono::milliseconds kHearing{500};
// Later starts confirmed within this time of the last callback wait for its end and make one callback there,
// with the latest of them: one show and focus for a burst, however many starts it holds.
constexpr std::chrono::milliseconds kCoalescing{200};
// A later start waits at most this long, and a flood takes at most kMaxPending connections this often, beyond
// what the loop's idle turns serve.
constexpr std::chrono::milliseconds kServeWithin{250};

}  // namespace

struct HandoverServer::Pending {
  HandoverConnection connection;
  std::chrono::steady_clock::time_point accepted;
  LoopSource io = 0;
  LoopSource timer = 0;
};

HandoverServer::HandoverServer(Runtime& loop, InstanceGuard guard, Deliver deliver)
    : loop_(loop),
      guard_(std::move(guard)),
      deliver_(std::move(deliver)),
      kept_(guard_.folder(), [this] { return hold_folder(); }) {
  listen();
  serve_soon();
}

HandoverServer::~HandoverServer() {
  stop_listening();
  if (delivery_) loop_.cancel(delivery_);
  loop_.cancel(serving_);
  while (!pending_.empty()) drop(pending_.front().get());
}

// Takes later starts on the path's claims and the folder's socket, unless the tank may be quitting. A guard without
// a socket (read-only media) is reached only by its claims.
void HandoverServer::listen() {
  if (holding_) return;
  for (const int listener : guard_.listening()) {
    listening_.push_back(loop_.watch_fd(listener, [this] {
      accept_waiting();
      return true;
    }));
  }
}

void HandoverServer::stop_listening() {
  for (const LoopSource source : std::exchange(listening_, {})) loop_.cancel(source);
}

void HandoverServer::listen_anew() {
  stop_listening();
  listen();
}

// What the watches do, every kServeWithin, from a timer: the loop runs timers also when every turn has work. It
// also keeps the guard's folder: a path that names another folder or none, or a folder held that lost its socket,
// is put right at the second look that finds it so (InstanceGuard::look), within two of its turns of the change's
// end, and not while a deletion above it goes on. Nothing watches the folder's parent, whose other files may come
// and go as fast as another user likes: they cost nothing.
void HandoverServer::serve_soon() {
  serving_ = loop_.after(kServeWithin, [this] {
    platform::Result<bool> looked = guard_.look();
    tell(looked.status());
    if (looked && *looked) listen_anew();
    if (!listening_.empty()) accept_waiting();
    std::vector<Pending*> reading;
    for (const std::unique_ptr<Pending>& p : pending_) reading.push_back(p.get());
    for (Pending* p : reading) read(p);  // a peer that is done with drops only itself
    serve_soon();
  });
}

// At most kMaxPending connections per turn of the loop: the loop comes back for the rest.
void HandoverServer::accept_waiting() {
  for (size_t taken = 0; taken < kMaxPending; ++taken) {
    std::optional<HandoverConnection> connection = guard_.accept_one();
    if (!connection) return;
    // A later start sends all at once, right after connecting: most are complete here already.
    switch (connection->read_available()) {
      case HandoverConnection::Progress::kComplete: finish(*connection); continue;
      case HandoverConnection::Progress::kFailed: continue;  // closed as it goes out of scope
      case HandoverConnection::Progress::kPending: break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (pending_.size() >= kMaxPending) {
      if (now - pending_.front()->accepted < kHearing) continue;  // closed as it goes out of scope
      drop(pending_.front().get());
    }
    auto pending = std::make_unique<Pending>(Pending{std::move(*connection), now});
    Pending* p = pending.get();
    p->io = loop_.watch_fd(p->connection.fd(), [this, p] { return read(p); });
    p->timer = loop_.after(kHandoverPatience, [this, p] { drop(p); });
    pending_.push_back(std::move(pending));
  }
}

// False once the peer is done with, which ends its watch (drop has cancelled it already).
bool HandoverServer::read(Pending* p) {
  switch (p->connection.read_available()) {
    case HandoverConnection::Progress::kPending: return true;
    case HandoverConnection::Progress::kComplete: finish(p->connection); break;
    case HandoverConnection::Progress::kFailed: break;
  }
  drop(p);
  return false;
}

// A complete hand-over: held while the tank may be quitting; else confirmed to its later start, then handed to
// the callback, at once or folded into the coming one.
void HandoverServer::finish(HandoverConnection& connection) {
  if (holding_) {
    held_.push_back(std::move(connection));
    return;
  }
  std::optional<Handover> handover = connection.confirm();
  if (!handover) return;
  latest_ = std::move(*handover);
  if (delivery_) return;
  const auto since = std::chrono::steady_clock::now() - last_delivery_;
  if (since >= kCoalescing) {
    deliver_latest();
    return;
  }
  delivery_ = loop_.after(std::chrono::ceil<std::chrono::milliseconds>(kCoalescing - since), [this] {
    delivery_ = 0;  // this timer has ended
    deliver_latest();
  });
}

void HandoverServer::deliver_latest() {
  Handover handover = std::exchange(latest_, std::nullopt).value();
  last_delivery_ = std::chrono::steady_clock::now();
  run_contained("the single-instance callback", [&] { deliver_(std::move(handover)); });
}

// Ends both sources of the peer and closes its connection.
void HandoverServer::drop(Pending* p) {
  if (p->io) loop_.cancel(p->io);
  if (p->timer) loop_.cancel(p->timer);
  std::erase_if(pending_, [p](const std::unique_ptr<Pending>& q) { return q.get() == p; });
}

void HandoverServer::closing(Closing closing) {
  switch (closing) {
    case Closing::kMayEnd:
    case Closing::kEnding:
      ending_ = ending_ || closing == Closing::kEnding;
      holding_ = true;
      stop_listening();
      return;
    case Closing::kRunsOn:
      // A requested exit is for good.
      if (holding_ && !ending_) resume();
      return;
  }
}

void HandoverServer::resume() {
  holding_ = false;
  listen();
  for (HandoverConnection& connection : std::exchange(held_, {})) finish(connection);
}

// The folder's path names the folder held again, and later starts are taken on its socket.
platform::Status HandoverServer::hold_folder() {
  platform::Result<bool> moved = guard_.hold_again();
  if (!moved) return moved.status();
  if (*moved) listen_anew();
  return platform::Status::Ok();
}

// A failure to hold the folder again is told once, until it changes or ends.
void HandoverServer::tell(const platform::Status& held) {
  const std::string failure = held ? std::string() : held.error();
  if (!failure.empty() && failure != told_) {
    std::fprintf(stderr, "%s cannot be held again: %s\n", guard_.folder().c_str(), failure.c_str());
  }
  told_ = failure;
}

}  // namespace shell
