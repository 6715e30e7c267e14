#pragma once
// The hand-over between a later start and the running instance, as it goes over the socket: the later start sends
// its working directory and then each argument, every field ended by a NUL, and closes its side; the running
// instance answers one byte, kHandoverConfirmation, once it has taken all of it.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace shell {

struct Handover {
  std::vector<std::string> argv;
  std::string cwd;
};

// How long a hand-over may go without a sign of life: the running instance drops a later start that has not
// sent all of it by then, and a later start gives up on a holder of the lock that does not answer on the socket,
// keeps turning it away, or is stopped.
inline constexpr std::chrono::milliseconds kHandoverPatience{2000};
// A hand-over longer than this is dropped unread. Longer than any later start's: Linux gives a command line
// (arguments and environment together) at most 6 MiB, three quarters of the 8 MiB stack it reckons from, and the
// working directory is one path.
inline constexpr size_t kMaxHandoverBytes = size_t{8} << 20;
// The byte with which the running instance confirms a hand-over.
inline constexpr char kHandoverConfirmation = '\n';

// NUL-terminated fields: the working directory, then each argument.
std::string encode_handover(const Handover& h);
// The fields of NUL-terminated text, in order; a last field without its NUL counts too.
std::vector<std::string> nul_fields(const std::string& data);
// None when the text is not a whole hand-over.
std::optional<Handover> decode_handover(const std::string& data);

}  // namespace shell
