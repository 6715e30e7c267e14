/*
 * Runs a private PulseAudio server inside the sandbox, with one null sink as its default, and a
 * parec process that records that sink's monitor into a file as mono 16-bit little-endian samples.
 * The constructor first waits for the server to answer `pactl info`, then waits for the recording
 * to start growing. If either step fails, it throws with both processes' logs. Every query
 * re-reads the recording file: `recorded` uses its size, and the others decode the samples from an
 * offset. The waiting queries poll through `harness::wait_for`.
 */
#include "sound_sink.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace sound_sink {
namespace {

namespace fs = std::filesystem;

// One name serves three places: the load script's sink, the default-sink line and parec's
// `.monitor` source.
constexpr const char* kSink = "glimmerdeep_test";

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The recording's samples from `from` on.
std::vector<int16_t> samples_since(const std::string& recording, std::size_t from) {
  std::ifstream in(recording, std::ios::binary);
  // Converts a sample index to a byte offset at 2 bytes per sample, so from 100 seeks to byte 200.
  // A seek past the end leaves the stream failed, so the loop reads nothing and the result is
  // empty.
  in.seekg(static_cast<std::streamoff>(from * 2));
  std::vector<int16_t> samples;
  char pair[2];
  while (in.read(pair, 2)) {
    const auto low = static_cast<uint8_t>(pair[0]), high = static_cast<uint8_t>(pair[1]);
    // Decodes low byte first: the bytes 0x34, 0x12 give 0x1234. Widening through uint8_t keeps a
    // high bit in the low byte from sign-extending into the result.
    samples.push_back(static_cast<int16_t>(low | (high << 8)));
  }
  return samples;
}

}  // namespace

NullSink::NullSink(const harness::Sandbox& home)
    : folder_(home.root() + "/sound"), recording_(folder_ + "/recording.s16") {
  const std::string runtime = home.runtime_dir() + "/pulse";
  fs::create_directories(folder_);
  fs::create_directories(runtime);
  // Replaces the folder's mode with owner read, write and execute only, which clears any group or
  // other bits.
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::string script = folder_ + "/server.pa";
  std::ofstream(script) << "load-module module-native-protocol-unix auth-anonymous=1\n"
                        << "load-module module-null-sink sink_name=" << kSink << "\n"
                        << "set-default-sink " << kSink << "\n";
  // Both pactl and parec reach this server through PULSE_SERVER, so neither looks for any other
  // server.
  const std::string server = "unix:" + runtime + "/native";

  // The server's own folders are the sandbox's, so it meets no other server and leaves nothing behind.
  server_ = std::make_unique<harness::Background>(
      std::vector<std::string>{"pulseaudio", "-n", "-F", script, "--daemonize=no", "--exit-idle-time=-1",
                               "--use-pid-file=no", "--log-target=stderr"},
      std::vector<std::string>{"XDG_RUNTIME_DIR=" + home.runtime_dir(), "PULSE_RUNTIME_PATH=" + runtime,
                               "HOME=" + home.home_dir(), "XDG_CONFIG_HOME=" + home.config_home()},
      folder_ + "/server.log", folder_ + "/server.log");
  const bool answers = harness::wait_for([&] {
    // Ending the wait as soon as the server dies avoids waiting out the patience. The check below
    // then tells a death apart from an answer.
    if (!server_->running()) return true;
    return harness::run("PULSE_SERVER=" + harness::shell_quoted(server) + " pactl info").has_value();
  });
  if (!answers || !server_->running()) {
    const std::string said = log();
    throw std::runtime_error("PulseAudio (installed by tools/setup.sh with pulseaudio-utils) cannot run here: " +
                             std::string(answers ? "it ended" : "it did not answer") + "; " +
                             (said.empty() ? "it said nothing (is pulseaudio installed?)" : "it said: " + said));
  }

  // A small latency: with the default one the recorder may hand back nothing of a short sound.
  recorder_ = std::make_unique<harness::Background>(
      std::vector<std::string>{"parec", "-d", std::string(kSink) + ".monitor", "--format=s16le", "--channels=1",
                               "--rate=" + std::to_string(kRate), "--latency-msec=20"},
      std::vector<std::string>{"PULSE_SERVER=" + server}, recording_, folder_ + "/recorder.log");
  // Uses the same pattern: the wait stops at the recorder's death or at its first whole sample,
  // and the running check decides which one happened.
  if (!harness::wait_for([&] { return !recorder_->running() || recorded() > 0; }) || !recorder_->running())
    throw std::runtime_error("parec (pulseaudio-utils) records nothing of the null sink; it said: " + log());
}

NullSink::~NullSink() {
  recorder_.reset();  // before the server it records from
  server_.reset();
}

std::size_t NullSink::recorded() const {
  struct stat info{};
  // Gives half the file's size, rounding down, so a half-written sample is not counted. A file
  // that does not exist yet counts as 0.
  return stat(recording_.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) / 2 : 0;
}

int NullSink::peak_since(std::size_t from) const {
  int peak = 0;
  // Takes the absolute value as an int, so -32768 becomes 32768 instead of overflowing int16_t.
  for (int16_t s : samples_since(recording_, from)) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak;
}

std::optional<std::size_t> NullSink::heard_since(std::size_t from, std::chrono::milliseconds patience) const {
  return harness::wait_for(
      [&]() -> std::optional<std::size_t> {
        const std::vector<int16_t> samples = samples_since(recording_, from);
        for (std::size_t i = 0; i < samples.size(); ++i)
          if (std::abs(static_cast<int>(samples[i])) > kAudible) return from + i;
        return std::nullopt;
      },
      patience);
}

bool NullSink::recorded_past(std::size_t from, std::size_t samples) const {
  return harness::wait_for([&] { return recorded() >= from + samples; });
}

std::optional<std::size_t> NullSink::quiet() const {
  return harness::wait_for([&]() -> std::optional<std::size_t> {
    const std::size_t now = recorded();
    // Needs at least a full second on record. For example, with now = 30000 it checks the samples
    // from 7950 on, and it returns now so a later `heard_since` starts after the silence.
    if (now < kRate || peak_since(now - kRate) > kAudible) return std::nullopt;
    return now;
  });
}

std::string NullSink::log() const {
  return read_text(folder_ + "/server.log") + read_text(folder_ + "/recorder.log");
}

}  // namespace sound_sink
