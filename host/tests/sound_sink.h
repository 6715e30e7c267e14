#pragma once
// Hearing what the real program plays on a machine with no sound card: a PulseAudio server of the
// test's own with one null sink, in the sandbox's runtime folder (where the program started in that
// sandbox looks for its sound server), and a recording of everything that reaches the sink.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "harness.h"

namespace sound_sink {

// Samples per second of the recording (mono, 16-bit).
inline constexpr std::size_t kRate = 22050;
// A peak above this is sound: the null sink's silence is exactly zero, the program's quietest sound (the
// music's swell) peaks at about 340.
inline constexpr int kAudible = 64;

class NullSink {
 public:
  // Starts the server and the recording once both run; throws, saying why, when they cannot.
  explicit NullSink(const harness::Sandbox& home);
  NullSink(const NullSink&) = delete;
  NullSink& operator=(const NullSink&) = delete;
  ~NullSink();

  // Samples recorded so far: the sink's own clock, which runs on whatever the program does.
  std::size_t recorded() const;
  // The largest absolute sample from sample `from` on (to the end of the recording so far).
  int peak_since(std::size_t from) const;
  // The first sample from `from` on that is sound, or none within the patience.
  std::optional<std::size_t> heard_since(std::size_t from,
                                         std::chrono::milliseconds patience = harness::kPatience) const;
  // Waits until the recording holds `samples` more after `from`; false when it does not within the patience.
  bool recorded_past(std::size_t from, std::size_t samples) const;
  // Waits until the last second recorded is silent; the samples recorded then, or none within the patience.
  std::optional<std::size_t> quiet() const;
  // What the server and the recorder said, for a failure's message.
  std::string log() const;

 private:
  std::string folder_;
  std::string recording_;
  std::unique_ptr<harness::Background> server_;
  std::unique_ptr<harness::Background> recorder_;
};

}  // namespace sound_sink
