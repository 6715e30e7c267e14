// Figures for the page's messages, from their text to the answer and the script that hands an event on: an
// `event/emit` whose payload is an object of n members, beside one whose payload is an array of n items and a
// command that no handler knows with n members in its arguments. The time per member (per_member) stays flat
// as n grows when a message costs time linear in its size.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/fake/fake_desktop.h"
#include "shell/runtime.h"

namespace {

using shell::Runtime;

class BenchWindow final : public shell::Window {
 public:
  const std::string& label() const override { return label_; }
  platform::Window& platform_window() override { return fake_; }

 private:
  std::string label_ = "main";
  platform::FakeWindow fake_;
};

// The engine-free core with hooks that do nothing: what a message costs the host before the engine has it.
class BenchRuntime final : public Runtime {
 public:
  using Runtime::Runtime;
  shell::LoopSource watch_fd(int, std::function<bool()>) override { return 0; }
  shell::LoopSource after(std::chrono::milliseconds, std::function<void()>) override { return 0; }
  void cancel(shell::LoopSource) override {}

 protected:
  void wake_loop() override {}
  void evaluate(shell::Window&, const std::string& script) override { benchmark::DoNotOptimize(script.data()); }
  void run_loop(std::function<void()>) override {}
  void stop_loop() override {}
  std::unique_ptr<shell::Window> make_window(const shell::WindowConfig&, const std::string&) override {
    return std::make_unique<BenchWindow>();
  }
};

// Member names of three characters, in an order that is not theirs: up to 62^3 of them, all of one length,
// so that every size has the same cost per member.
std::string name(int i) {
  static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  const int scrambled = static_cast<int>((static_cast<long long>(i) * 7919) % (62 * 62 * 62));
  return {kDigits[scrambled / (62 * 62)], kDigits[scrambled / 62 % 62], kDigits[scrambled % 62]};
}

std::string object_of(int n) {
  std::string text = "{";
  for (int i = 0; i < n; ++i) text += (i ? ",\"" : "\"") + name(i) + "\":0";
  return text + "}";
}

std::string array_of(int n) {
  std::string text = "[";
  for (int i = 0; i < n; ++i) text += i ? ",0" : "0";
  return text + "]";
}

struct Bench {
  shell::RequestKey key = *shell::RequestKey::generate();
  std::shared_ptr<BenchRuntime> runtime;
  shell::Window* main = nullptr;
  bool listening = false;  // the page listens to the emitted event, so that each emit builds its script

  Bench() {
    shell::RuntimeOptions options;
    options.context.permissions = {{"event", "listen", true, {"main"}}, {"event", "emit", true, {"main"}}};
    options.key = key;
    runtime = std::make_shared<BenchRuntime>(std::move(options));
    shell::WindowConfig entry;
    entry.label = "main";
    main = *runtime->create_window(entry);
    listening = send(message("call", "event/listen", R"({"event":"tick"})")) == R"({"ok":true,"value":1})";
  }
  std::string message(const std::string& kind, const std::string& name, const std::string& args) const {
    return R"({"key":")" + key.hex() + R"(","kind":")" + kind + R"(","name":")" + name + R"(","args":)" + args + "}";
  }
  std::string send(const std::string& text) {
    std::string reply;
    runtime->handle_message(main, shell::kAppOrigin, text, [&](std::string r) { reply = std::move(r); });
    return reply;
  }
};

void run(benchmark::State& state, Bench& bench, const std::string& text, const std::string& expected) {
  if (!bench.listening || text.size() > bench.runtime->config().max_message_bytes) {
    state.SkipWithError(bench.listening ? "the message is larger than the bound" : "the page does not listen");
    return;
  }
  for (auto _ : state) {
    if (bench.send(text) != expected) state.SkipWithError("unexpected answer");
  }
  state.SetLabel(std::to_string(text.size()) + " bytes");
  state.counters["per_member"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void EmitObject(benchmark::State& state) {
  Bench b;
  const std::string args = R"({"event":"tick","payload":)" + object_of(static_cast<int>(state.range(0))) + "}";
  run(state, b, b.message("call", "event/emit", args), R"({"ok":true,"value":null})");
}

void EmitArray(benchmark::State& state) {
  Bench b;
  const std::string args = R"({"event":"tick","payload":)" + array_of(static_cast<int>(state.range(0))) + "}";
  run(state, b, b.message("call", "event/emit", args), R"({"ok":true,"value":null})");
}

void UnknownCommand(benchmark::State& state) {
  Bench b;
  run(state, b, b.message("invoke", "none", object_of(static_cast<int>(state.range(0)))),
      R"({"ok":false,"error":"Command none not found"})");
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {10000, 20000, 40000, 80000, 120000}) b->Arg(n);
  b->ArgName("members")->Unit(benchmark::kMillisecond);
}

BENCHMARK(EmitObject)->Apply(sizes);
BENCHMARK(EmitArray)->Apply(sizes);
BENCHMARK(UnknownCommand)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
