// The shell's engine-free core: argument readers and their texts, the page-request checks, permissions,
// events, posted jobs and serving the page's files (the single-instance guard's tests are handover_test.cpp and
// save_folder_guard_test.cpp).

#include <atomic>
#include <functional>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "shell/bridge.h"
#include "shell/guarded.h"
#include "shell/invoke.h"
#include "shell/json_reader.h"
#include "shell/permissions.h"
#include "shell/runtime.h"
#include "shell/serve.h"

namespace shell {
namespace {

using json = nlohmann::json;

// A platform window that answers from fields and records what was asked of it.
class RecordingPlatformWindow final : public platform::Window {
 public:
  // The position that outer_position returns; the tests expect {40, 50}.
  platform::Point position{40, 50};
  // Set by every call that would change the window and by run_move_loop; focus and the reads leave
  // it false.
  bool destroyed_or_moved = false;
  platform::Result<uintptr_t> native_handle() override { return uintptr_t{1}; }
  platform::Result<platform::Point> outer_position() override { return position; }
  platform::Result<platform::Size> client_size() override { return platform::Size{320, 160}; }
  platform::Status set_client_size(platform::Size) override { return mark(); }
  platform::Status set_outer_position(platform::Point) override { return mark(); }
  platform::Status set_always_on_top(bool) override { return mark(); }
  void set_content_dpi(uint32_t) override { (void)mark(); }
  platform::Status show() override { return mark(); }
  platform::Status focus() override { return platform::Status::Ok(); }
  platform::Result<platform::Rect> frame_rect() override { return platform::Rect{40, 50, 360, 210}; }
  platform::Status set_region(const std::vector<platform::Rect>&) override { return mark(); }
  std::optional<std::vector<platform::Rect>> region() override { return std::nullopt; }
  bool is_always_on_top() override { return true; }
  platform::Result<bool> decorated() override { return false; }
  bool is_focused() override { return false; }
  void run_move_loop() override { destroyed_or_moved = true; }

 private:
  // Records that a changing call was made, and reports success.
  platform::Status mark() {
    destroyed_or_moved = true;
    return platform::Status::Ok();
  }
};

// A shell window that holds only its label and a recording platform window.
class TestWindow final : public Window {
 public:
  explicit TestWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  platform::Window& platform_window() override { return ops; }
  RecordingPlatformWindow ops;

 private:
  std::string label_;
};

// The core with its engine hooks recorded instead of run.
class TestRuntime final : public Runtime {
 public:
  using Runtime::Runtime;
  std::vector<std::pair<std::string, std::string>> evaluated;  // window label, script
  // The count is atomic because post, which can wake the loop, may run on other threads.
  std::atomic<int> wakes{0};
  // Stays empty until stop_loop runs, which happens only when the loop runs the exit job.
  std::optional<int> quit_code;

  std::vector<std::string> loaded;  // the page address of each window made

  // Goes through create_window, so the label checks apply. On failure the test is marked failed
  // and nullptr is returned. The cast holds because make_window only ever makes TestWindow
  // objects.
  TestWindow* add(const std::string& label) {
    WindowConfig entry;
    entry.label = label;
    platform::Result<Window*> made = create_window(entry);
    EXPECT_TRUE(made.ok()) << made.error();
    return made ? static_cast<TestWindow*>(*made) : nullptr;
  }
  using Runtime::remove_window;
  // Runs queued jobs until run_next_job reports that none is left, jobs posted during the drain
  // included.
  void drain() {
    while (run_next_job()) {
    }
  }
  // No descriptors or timers are watched in these tests.
  LoopSource watch_fd(int, std::function<bool()>) override { return 0; }
  LoopSource after(std::chrono::milliseconds, std::function<void()>) override { return 0; }
  void cancel(LoopSource) override {}

 protected:
  void wake_loop() override { ++wakes; }
  void evaluate(Window& w, const std::string& script) override { evaluated.emplace_back(w.label(), script); }
  // run_loop runs the first callback and then drains, so run returns once the queue is empty.
  void run_loop(std::function<void()> first) override {
    first();
    drain();
  }
  // Records the code that was requested for exit.
  void stop_loop() override { quit_code = exit_code(); }
  // Each made window's address is recorded. A refused label never reaches this point, as the
  // Windows test checks.
  std::unique_ptr<Window> make_window(const WindowConfig& config, const std::string& url) override {
    loaded.push_back(url);
    return std::make_unique<TestWindow>(config.label);
  }
};

struct Counter {
  int value = 0;
};

struct Fixture {
  // Each fixture gets a fresh key. Dereferencing assumes that generation succeeded.
  RequestKey key = *RequestKey::generate();
  std::vector<std::string> handled;  // commands that reached the handler
  std::shared_ptr<TestRuntime> runtime;
  TestWindow* main = nullptr;

  // By default the main window may read its position and listen and unlisten, from its own origin
  // only.
  explicit Fixture(std::vector<Permission> permissions = {{"window", "outer_position", true, {"main"}},
                                                          {"event", "listen", true, {"main"}},
                                                          {"event", "unlisten", true, {"main"}}},
                   InvokeHandler handler = {}) {
    RuntimeOptions o;
    o.context.permissions = std::move(permissions);
    o.managed = std::make_shared<ManagedState>();
    // The state is a Counter with value 0, which commands can fetch by type.
    o.managed->manage(std::make_shared<Counter>());
    o.key = key;
    // The default handler records every command name. It answers only echo, and returns false for
    // any other command, which then comes back as not found.
    o.handler = handler ? std::move(handler) : InvokeHandler([this](Invoke& r) {
      handled.push_back(r.command());
      if (r.command() != "echo") return false;
      auto v = r.arg("value");
      v ? r.resolve(page_value(*v)) : r.reject(v.error());
      return true;
    });
    runtime = std::make_shared<TestRuntime>(std::move(o));
    main = runtime->add("main");
  }

  // Builds a well-formed envelope carrying this fixture's key.
  std::string message(const std::string& kind, const std::string& name, const json& args = json::object()) const {
    return json{{"key", key.hex()}, {"kind", kind}, {"name", name}, {"args", args}}.dump();
  }
  // The reply envelope's text, as the page's pending call receives it.
  std::string reply(const std::string& text, Window* from = nullptr, const std::string& origin = kAppOrigin) {
    std::string answer;
    // The answer is taken only if the runtime replies during this call. Otherwise answer stays
    // empty and send fails to parse it.
    runtime->handle_message(from ? from : main, origin, text, [&](std::string r) { answer = std::move(r); });
    return answer;
  }
  // The page's pending call as it settles: the reply envelope.
  json send(const std::string& text, Window* from = nullptr, const std::string& origin = kAppOrigin) {
    return json::parse(reply(text, from, origin));
  }
};

json ok(const json& value) { return {{"ok", true}, {"value", value}}; }
json err(const std::string& text) { return {{"ok", false}, {"error", text}}; }

TEST(InvokeReaders, TextsOfEachFault) {
  // A bytes payload in place of an object of arguments.
  const auto bytes = Invoke::Payload(std::vector<uint8_t>{1, 2, 3});
  const auto object = [](json j) { return Invoke::Payload(std::move(j)); };
  struct Case {
    const char* what;
    Invoke::Payload args;
    char reader;  // b: bool, s: string
    const char* key;
    std::string expected;  // the value read, as JSON, or the error text
  };
  const std::vector<Case> cases = {
      {"bool present, extra members ignored", object({{"enabled", true}, {"state", 3}}), 'b', "enabled", "true"},
      {"string present", object({{"json", "{}"}}), 's', "json", "\"{}\""},
      {"missing", object(json::object()), 'b', "reset",
       "invalid args `reset` for command `cmd`: command cmd missing required key reset"},
      {"bool as string", object({{"enabled", "yes"}}), 'b', "enabled",
       "invalid args `enabled` for command `cmd`: invalid type: string, expected a boolean"},
      {"bool as null", object({{"enabled", nullptr}}), 'b', "enabled",
       "invalid args `enabled` for command `cmd`: invalid type: null, expected a boolean"},
      {"string as object", object({{"json", {{"version", 1}}}}), 's', "json",
       "invalid args `json` for command `cmd`: invalid type: object, expected a string"},
      {"bytes payload", bytes, 's', "json",
       "invalid args `json` for command `cmd`: command cmd expected a value for key json but the IPC call used a "
       "bytes payload"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The request has no app and no answer sink, since only the readers are used.
    Invoke request("cmd", c.args, AppHandle(nullptr, std::make_shared<ManagedState>()), nullptr, {});
    std::string got;
    if (c.reader == 'b') {
      auto r = request.arg_bool(c.key);
      // A value that is read is written as JSON, so a bool compares as "true" and a string as
      // "\"{}\"".
      got = r ? json(*r).dump() : r.error();
    } else {
      auto r = request.arg_string(c.key);
      got = r ? json(*r).dump() : r.error();
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(InvokeReaders, StateWindowAndSingleAnswer) {
  auto managed = std::make_shared<ManagedState>();
  managed->manage(std::make_shared<Counter>(Counter{7}));
  std::vector<InvokeAnswer> answers;
  // Every answer is collected here, so the test can check that only one got through.
  Invoke request("layout", json::object(), AppHandle(nullptr, managed), nullptr,
                 [&](InvokeAnswer a) { answers.push_back(std::move(a)); });

  // State is found by its type; the name given is used only in the error text.
  auto counter = request.state<Counter>("state");
  ASSERT_TRUE(counter.ok());
  EXPECT_EQ((*counter)->value, 7);
  auto missing = request.state<std::string>("lock");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find("`lock`"), std::string::npos);
  EXPECT_NE(missing.error().find("`layout`"), std::string::npos);
  // A request made with no window has no window to give.
  EXPECT_FALSE(request.window().ok());

  // The first answer wins, and the later resolve is dropped.
  request.reject("first");
  request.resolve(1);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].ok);
  EXPECT_EQ(answers[0].value, "first");
}

TEST(PageRequests, RefusedBeforeAnyHandler) {
  Fixture f;
  // Thirty-two zeros have the length of a real key's hex text but do not match it.
  const std::string other_key(32, '0');
  struct Case {
    const char* what;
    std::string text;
    std::string origin;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no key", json{{"kind", "invoke"}, {"name", "echo"}, {"args", json::object()}}.dump(), kAppOrigin,
       "request refused: it does not carry this page's request key"},
      {"wrong key", json{{"key", other_key}, {"kind", "invoke"}, {"name", "echo"}}.dump(), kAppOrigin,
       "request refused: it does not carry this page's request key"},
      {"key with extra characters", json{{"key", f.key.hex() + "0"}, {"kind", "invoke"}, {"name", "echo"}}.dump(),
       kAppOrigin, "request refused: it does not carry this page's request key"},
      {"valid JSON, not an object", "[1]", kAppOrigin, "request refused: it does not carry this page's request key"},
      {"unknown kind", f.message("eval", "echo"), kAppOrigin, "request refused: malformed message"},
      {"args not an object", f.message("invoke", "echo", json::array()), kAppOrigin,
       "request refused: malformed message"},
      {"foreign origin", f.message("invoke", "echo", {{"value", 1}}), "http://evil.example",
       "request refused: origin http://evil.example is not the page's own"},
      {"opaque origin", f.message("invoke", "echo", {{"value", 1}}), "null",
       "request refused: origin null is not the page's own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(f.send(c.text, nullptr, c.origin), err(c.error));
  }
  // None of the refused messages reached the handler.
  EXPECT_TRUE(f.handled.empty());
}

// A message nested `depth` levels deep, its own object the first: an echo of arrays inside arrays.
std::string nested_message(const Fixture& f, int depth) {
  // The first "null" in the head is the echo's value, since the key is hex digits. Removing the
  // outer object and args object leaves depth − 2 arrays, so depth 5 becomes "[[[]]]".
  const std::string head = f.message("invoke", "echo", {{"value", nullptr}});
  const size_t hole = head.find("null");
  // The offset hole + 4 skips the four letters of null.
  return head.substr(0, hole) + std::string(depth - 2, '[') + std::string(depth - 2, ']') + head.substr(hole + 4);
}

TEST(PageRequests, WhatCannotBeReadIsAnsweredAsSuchEvenWithTheKey) {
  Fixture f;
  // The text is written by hand so that broken JSON can follow it.
  const std::string start =
      "{\"key\":\"" + f.key.hex() + "\",\"kind\":\"invoke\",\"name\":\"echo\",\"args\":{\"value\":";
  // What is wrong, in the parser's words: the part that names the fault.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {start + "1e400}}", "number overflow parsing '1e400'"},
      {start + "\"\xed\xa0\x80\"}}", "invalid string: ill-formed UTF-8 byte"},
      {start + "\"\\ud800\"}}", "invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF"},
      {start + "1}} x", "syntax error while parsing value - invalid literal"},
      {start + "1}}" + std::string(1, '\0') + "{\"x\":", "it holds a NUL character at byte " + std::to_string(start.size() + 3)},
      {"{\"key\":", "syntax error while parsing value - unexpected end of input"},
      {nested_message(f, kMaxJsonDepth + 1), "it nests deeper than 128 levels"},
      {nested_message(f, 100000), "it nests deeper than 128 levels"},
  };
  // The NUL case puts the byte right after "1}}", so its offset is start.size() + 3. Only the part
  // of the parser's text that names the fault is checked.
  for (const auto& [text, fault] : cases) {
    SCOPED_TRACE(text.substr(0, 120));
    const json reply = f.send(text);
    ASSERT_EQ(reply["ok"], false);
    const std::string error = reply["error"];
    // Every fault, with the key or without it, gets this fixed prefix.
    EXPECT_TRUE(error.starts_with("request refused: the message cannot be read: ")) << error;
    EXPECT_NE(error.find(fault), std::string::npos) << error;
  }
  EXPECT_TRUE(f.handled.empty()) << "a message that could not be read ran a command";
  // The deepest message allowed is read and answered whole.
  const json deepest = f.send(nested_message(f, kMaxJsonDepth));
  ASSERT_EQ(deepest["ok"], true) << deepest.dump();
  EXPECT_EQ(deepest["value"].dump(), std::string(kMaxJsonDepth - 2, '[') + std::string(kMaxJsonDepth - 2, ']'));
}

TEST(PageRequests, ALargerMessageThanTheBoundIsRefusedUnread) {
  Fixture f;
  // The bound checked is the default in the config.
  const size_t bound = AppConfig{}.max_message_bytes;
  // An echo of a text that makes the message `size` bytes long.
  const auto of_size = [&](size_t size) {
    // hole points just past the opening quote of the empty string, where the filler goes.
    const std::string empty = f.message("invoke", "echo", {{"value", ""}});
    const size_t hole = empty.find("\"\"") + 1;
    // If the empty message is 80 bytes and size is 100, 20 x's are inserted, which gives 100
    // bytes. size must not be less than the empty message.
    return empty.substr(0, hole) + std::string(size - empty.size(), 'x') + empty.substr(hole);
  };
  // A message of exactly the bound is read and answered.
  const json largest = f.send(of_size(bound));
  ASSERT_EQ(largest["ok"], true) << largest.dump().substr(0, 200);
  EXPECT_EQ(largest["value"].get<std::string>().size(), bound - f.message("invoke", "echo", {{"value", ""}}).size());
  // One byte more is refused, and the error names the bound.
  EXPECT_EQ(f.send(of_size(bound + 1)),
            err("request refused: the message is larger than " + std::to_string(bound) + " bytes, the most a page may send"));
  // Only the message at the bound ran the handler.
  EXPECT_EQ(f.handled.size(), 1u) << "the larger message reached the handler";
}

TEST(PageRequests, IntegersBeyond64BitsStayIntegers) {
  // a is 2^64 and b is −2^63 − 1, both outside 64-bit integers. c is written with an exponent, and
  // d is 2^64 − 1, which still fits unsigned.
  auto read = read_json(R"({"a":18446744073709551616,"b":[-9223372036854775809],"c":1e20,"d":18446744073709551615})");
  ASSERT_TRUE(read.ok()) << read.error();
  // wide_integer keeps the digits of integer literals that do not fit in 64 bits. It gives nullopt
  // for the exponent form and for values that fit.
  EXPECT_EQ(wide_integer((*read)["a"]), "18446744073709551616");
  EXPECT_EQ(wide_integer((*read)["b"][0]), "-9223372036854775809");
  EXPECT_EQ(wide_integer((*read)["c"]), std::nullopt);
  EXPECT_EQ(wide_integer((*read)["d"]), std::nullopt);
  EXPECT_EQ(json_type_name((*read)["a"]), std::string("number"));
  // The page sees them again as the numbers they are.
  EXPECT_EQ(page_value(*read).dump(), R"({"a":1.8446744073709552e+19,"b":[-9.223372036854776e+18],"c":1e+20,)"
                                      R"("d":18446744073709551615})");
}

TEST(PageRequests, MembersReachThePageInKeyOrderAndARepeatedKeyKeepsItsLastValue) {
  Fixture f({{"event", "listen", true, {"main"}}, {"event", "emit", true, {"main"}}});
  // The main window subscribes to "e" so that each emit produces one dispatch script.
  ASSERT_EQ(f.send(f.message("call", "event/listen", {{"event", "e"}}))["ok"], true);
  // The message as the page's script writes it, around the members' text as it stands.
  const auto message = [&](const std::string& kind, const std::string& name, const std::string& members) {
    // The text is assembled by hand so that repeated keys and key order reach the reader as
    // written; a json object would merge and sort them.
    return R"({"key":")" + f.key.hex() + R"(","kind":")" + kind + R"(","name":")" + name + R"(",)" + members + "}";
  };
  // What the page receives of an emitted payload: the dispatch script's last argument.
  const auto emitted = [&](const std::string& members) {
    f.runtime->evaluated.clear();
    const std::string answer = f.reply(message("call", "event/emit", members));
    // Anything but a null success and exactly one script is returned as text, so the comparison
    // fails and shows it.
    if (answer != R"({"ok":true,"value":null})" || f.runtime->evaluated.size() != 1) return "not emitted: " + answer;
    const std::string& script = f.runtime->evaluated[0].second;
    const std::string before = "\"e\", ";
    const size_t at = script.find(before);
    // This strips the text up to the event name and the trailing ");", which leaves only the
    // payload.
    return at == std::string::npos ? script : script.substr(at + before.size(), script.size() - at - before.size() - 2);
  };
  struct Case {
    const char* value;  // as the page wrote it
    const char* seen;   // as the page sees it again
  };
  // Keys come out in byte order. A repeated key keeps its last value whole; values are never
  // merged.
  const Case cases[] = {
      {R"({"b":1,"a":2,"c":3})", R"({"a":2,"b":1,"c":3})"},
      {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
      {R"({"x":{"q":1,"p":2},"x":[3,{"s":1,"r":2}]})", R"({"x":[3,{"r":2,"s":1}]})"},
      {R"({"x":[1],"y":0,"x":{"z":1,"y":2,"z":{"d":4,"c":5}}})", R"({"x":{"y":2,"z":{"c":5,"d":4}},"y":0})"},
      {R"([{"b":{"d":null,"c":true}},{},{"a":[]},{"k":"v","k":"w"}])", R"([{"b":{"c":true,"d":null}},{},{"a":[]},{"k":"w"}])"},
      // Inner objects with the outer one's keys, closed before the outer one goes on.
      {R"({"a":{"a":1,"b":2,"a":[{"b":0,"a":{"b":9,"a":8}}]},"b":3,"a":{"b":4,"c":{}},"c":5,"b":6})",
       R"({"a":{"b":4,"c":{}},"b":6,"c":5})"},
      {R"({"z":1,"m":{"y":2,"x":{"w":3,"v":4}},"a":[{"n":0,"m":1}],"m":{"x":5,"y":{"u":6,"t":7}}})",
       R"({"a":[{"m":1,"n":0}],"m":{"x":5,"y":{"t":7,"u":6}},"z":1})"},
      // Byte order of the keys as UTF-8, an escaped NUL inside one.
      {R"({"\u00e9":1,"e":2,"E":3,"":4,"a\u0000b":5,"a":6,"\ud83d\ude00":7})",
       "{\"\":4,\"E\":3,\"a\":6,\"a\\u0000b\":5,\"e\":2,\"\u00e9\":1,\"\U0001F600\":7}"},
      // Integers beyond 64 bits become the numbers they stand for; the widest 64-bit ones stay exact.
      {R"({"n":18446744073709551616,"m":-9223372036854775809,"u":18446744073709551615,"i":-9223372036854775808,)"
       R"("f":1.5,"e":1E20,"z":-0,"w":[100000000000000000000000]})",
       R"({"e":1e+20,"f":1.5,"i":-9223372036854775808,"m":-9.223372036854776e+18,"n":1.8446744073709552e+19,)"
       R"("u":18446744073709551615,"w":[9.999999999999999e+22],"z":0})"},
      {R"("text")", R"("text")"},
      {"null", "null"},
  };
  // Each value goes two ways, through an emit and through an echo, and must come back the same
  // both times.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(emitted(std::string(R"("args":{"event":"e","payload":)") + c.value + "}"), c.seen);
    EXPECT_EQ(f.reply(message("invoke", "echo", std::string(R"("args":{"value":)") + c.value + "}")),
              std::string(R"({"ok":true,"value":)") + c.seen + "}");
  }
  // Repeated members of the message and of its arguments: the last one counts there too.
  EXPECT_EQ(emitted(R"("args":{"event":"e","payload":1,"payload":{"k":2,"j":3}})"), R"({"j":3,"k":2})");
  // A repeated args member: only the last one counts, whole, so event "none" is never seen.
  EXPECT_EQ(emitted(R"("args":{"event":"none","payload":1},"args":{"payload":2,"event":"e"})"), "2");
  // A repeated name counts too, so the last name, "quit", is the command looked up.
  EXPECT_EQ(f.reply(message("invoke", "echo", R"("args":{"value":1},"name":"quit")")),
            R"({"ok":false,"error":"Command quit not found"})");
}

TEST(PageRequests, AWideObjectIsHandedOnWithoutALookupPerMember) {
  // The ordered object that the page is handed gets its members appended in the order the read value holds them,
  // into storage sized once for all of them. A lookup per member would be a linear search there, a wide object
  // would cost time quadratic in its width, and the storage would grow as the members came.
  json wide = json::object();
  // A json object sorts its keys, so the page value dumps the same text when it keeps that order.
  for (int i = 0; i < 1000; ++i) wide["k" + std::to_string(i)] = i;
  const auto members = [](const nlohmann::ordered_json& object) -> const nlohmann::ordered_json::object_t& {
    return object.get_ref<const nlohmann::ordered_json::object_t&>();
  };
  const nlohmann::ordered_json seen = page_value(wide);
  EXPECT_EQ(seen.dump(), wide.dump());
  // A capacity of exactly 1000 shows that the storage was sized once, not grown member by member.
  EXPECT_EQ(members(seen).capacity(), 1000u);
  // Also within another object (alone in it, so that nothing copies it after it was built).
  const nlohmann::ordered_json within = page_value(json{{"within", wide}});
  EXPECT_EQ(members(within.at("within")).capacity(), 1000u);
}

TEST(PageRequests, CommandsReachTheHandlerUnchecked) {
  // An empty allow-list: commands never pass through the permission check.
  Fixture f(std::vector<Permission>{});
  EXPECT_EQ(f.send(f.message("invoke", "echo", {{"value", {{"b", 1}, {"a", 2}}}})), ok({{"b", 1}, {"a", 2}}));
  EXPECT_EQ(f.send(f.message("invoke", "echo", json::object())),
            err("invalid args `value` for command `echo`: command echo missing required key value"));
  // Names match exactly: letter case, trailing space, an extra letter and other commands are all
  // not found.
  for (const char* name : {"Echo", "echo ", "echoo", "quit"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(f.send(f.message("invoke", name)), err(std::string("Command ") + name + " not found"));
  }
  // A bytes payload reaches the readers, which answer the bytes message.
  const std::string bytes = json{{"key", f.key.hex()}, {"kind", "invoke"}, {"name", "echo"}, {"bytes", {1, 2}}}.dump();
  EXPECT_EQ(f.send(bytes),
            err("invalid args `value` for command `echo`: command echo expected a value for key value but the IPC "
                "call used a bytes payload"));
}

TEST(PageRequests, FailingCommandPoisonsItsLockAndIsAnswered) {
  auto lock = std::make_shared<Guarded<int>>(0);
  Fixture f(std::vector<Permission>{}, [lock](Invoke& r) {
    if (r.command() != "write") return false;
    // The throw escapes the handler, which poisons the lock. The runtime answers with the
    // exception's text.
    auto s = lock->with([](int&) -> int { throw std::runtime_error("disk on fire"); });
    r.resolve(*s);
    return true;
  });
  EXPECT_EQ(f.send(f.message("invoke", "write")), err("disk on fire"));
  EXPECT_TRUE(lock->poisoned());
  // Once poisoned, the lock refuses all later use.
  EXPECT_FALSE(lock->with([](int& v) { return v; }).ok());
}

TEST(ShellOperations, AllowListDecides) {
  Fixture f;
  // A second window that no permission names.
  TestWindow* other = f.runtime->add("other");
  struct Case {
    const char* what;
    std::string name;
    Window* from;
    json expected;
  };
  const std::vector<Case> cases = {
      {"allowed read", "window/outer_position", f.main, ok({{"x", 40}, {"y", 50}})},
      {"destroy refused", "window/destroy", f.main,
       err("shell operation window/destroy is not allowed for window \"main\"")},
      {"move refused", "window/set_position", f.main,
       err("shell operation window/set_position is not allowed for window \"main\"")},
      {"another window's label", "window/outer_position", other,
       err("shell operation window/outer_position is not allowed for window \"other\"")},
      {"no operation", "window", f.main, err("shell operation window/ is not allowed for window \"main\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // x and y are sent with every call; the refusals come before anything uses them.
    EXPECT_EQ(f.send(f.message("call", c.name, {{"x", 1}, {"y", 2}}), c.from), c.expected);
  }
  // No refused operation changed or destroyed the window.
  EXPECT_FALSE(f.main->ops.destroyed_or_moved);
  EXPECT_NE(f.runtime->window("main"), nullptr);
  // Shell operations never go to the command handler.
  EXPECT_TRUE(f.handled.empty());
}

TEST(Permissions, GlobsAndLocality) {
  // * matches any run of characters, including none. ? matches exactly one character, case counts,
  // and an empty pattern matches only the empty label.
  const std::vector<std::tuple<const char*, const char*, bool>> globs = {
      {"main", "main", true},   {"main", "main2", false}, {"main", "Main", false}, {"m*", "main", true},
      {"*n", "main", true},     {"m?in", "main", true},   {"m?in", "mn", false},   {"*", "", true},
      {"a*b*c", "abxbc", true}, {"a*b*c", "abxb", false}, {"", "", true},          {"", "x", false},
  };
  for (const auto& [pattern, text, expected] : globs) {
    EXPECT_EQ(glob_match(pattern, text), expected) << pattern << " ~ " << text;
  }
  const std::vector<Permission> allowed = {{"event", "listen", true, {"main"}}, {"app", "version", false, {"*"}}};
  // The last argument tells whether the request comes from the app's own origin.
  EXPECT_TRUE(check_permission(allowed, "event", "listen", "main", true).ok());
  EXPECT_EQ(check_permission(allowed, "event", "listen", "main", false).error(),
            "shell operation event/listen is not allowed for a page from another origin");
  // An entry with false allows any origin, and "*" matches any label.
  EXPECT_TRUE(check_permission(allowed, "app", "version", "any", false).ok());
  // An operation with no entry is refused.
  EXPECT_FALSE(check_permission(allowed, "event", "emit", "main", true).ok());
}

TEST(Events, ReachOnlyListeningPages) {
  Fixture f;
  TestWindow* other = f.runtime->add("other");
  (void)other;
  // The listen answer's value is the id that unlisten needs later.
  json id = f.send(f.message("call", "event/listen", {{"event", "native-layout"}}));
  ASSERT_TRUE(id["ok"].get<bool>());
  f.send(f.message("call", "event/listen", {{"event", "window:moved"}}));

  f.runtime->emit("native-layout", nlohmann::ordered_json{{"width", 1}, {"height", 2}});
  f.runtime->emit("native-position-error", "No usable display monitor");  // nobody listens
  f.runtime->window_event(*f.main, "window:focus", true);                 // not subscribed
  f.runtime->window_event(*f.main, "window:moved", nlohmann::ordered_json{{"x", 3}, {"y", 4}});
  // Only the two subscribed events produced scripts, both for main.
  ASSERT_EQ(f.runtime->evaluated.size(), 2u);
  EXPECT_EQ(f.runtime->evaluated[0].first, "main");
  // The script checks that the dispatcher exists and passes the key, the event name and the
  // payload.
  EXPECT_EQ(f.runtime->evaluated[0].second,
            "window.__GLIMMER_SHELL_DISPATCH__ && window.__GLIMMER_SHELL_DISPATCH__(\"" + f.key.hex() +
                "\", \"native-layout\", {\"width\":1,\"height\":2});");
  EXPECT_NE(f.runtime->evaluated[1].second.find("\"window:moved\", {\"x\":3,\"y\":4}"), std::string::npos);

  // After unlisten, and after the page reloaded, nothing more is sent.
  EXPECT_EQ(f.send(f.message("call", "event/unlisten", {{"event", "native-layout"}, {"id", id["value"]}})), ok(nullptr));
  f.runtime->emit("native-layout", 1);
  // page_reset drops the window's remaining subscriptions, as after a reload.
  f.runtime->page_reset(*f.main);
  f.runtime->window_event(*f.main, "window:moved", 1);
  EXPECT_EQ(f.runtime->evaluated.size(), 2u);
}

TEST(Events, EmitFromAnotherThreadRunsOnTheMainThread) {
  Fixture f;
  f.send(f.message("call", "event/listen", {{"event", "tick"}}));
  // An emit from another thread is queued, so nothing is evaluated until the main thread drains.
  std::thread([&] { f.runtime->emit("tick", 1); }).join();
  EXPECT_TRUE(f.runtime->evaluated.empty());
  f.runtime->drain();
  EXPECT_EQ(f.runtime->evaluated.size(), 1u);
}

TEST(Jobs, AThrowingJobIsReportedAndTheQueueGoesOn) {
  Fixture f;
  std::vector<int> ran;
  ASSERT_TRUE(f.runtime->post([] { throw std::runtime_error("layout exploded"); }));
  ASSERT_TRUE(f.runtime->post([] { throw 42; }));
  ASSERT_TRUE(f.runtime->post([&ran] { ran.push_back(3); }));
  // The job failures are reported on stderr, which is captured here to check the texts.
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(f.runtime->drain());
  const std::string reported = testing::internal::GetCapturedStderr();
  // The two throwing jobs did not stop the third from running.
  EXPECT_EQ(ran, std::vector<int>{3});
  EXPECT_EQ(reported,
            "a job on the main thread failed: layout exploded\n"
            "a job on the main thread failed: an exception that is not a std::exception\n");
}

TEST(Jobs, FifoFromManyThreadsAndRefusedAfterTheLoop) {
  Fixture f;
  // Four threads post 200 jobs each, 800 in all.
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::pair<int, int>> ran;  // thread, sequence (touched on this thread only)
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(f.runtime->post([&ran, t, i] { ran.emplace_back(t, i); }));
    });
  }
  for (auto& p : posters) p.join();
  // Posting woke the loop at least once.
  EXPECT_GE(f.runtime->wakes.load(), 1);
  f.runtime->drain();
  ASSERT_EQ(ran.size(), size_t{kThreads * kEach});
  std::map<int, int> next;
  // Each thread's jobs ran in the order it posted them; next[t] starts at 0.
  for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++) << "thread " << t;

  // The exit request is posted as a job and returns true when it is accepted.
  EXPECT_TRUE(f.runtime->request_exit(3));
  EXPECT_FALSE(f.runtime->quit_code.has_value());  // only when the loop runs the job
  f.runtime->drain();
  EXPECT_EQ(f.runtime->quit_code, 3);

  // A destroyed window is no longer found and hears no more events.
  f.send(f.message("call", "event/listen", {{"event", "tick"}}));
  // Removing the window also drops its subscription to "tick".
  f.runtime->remove_window("main");
  EXPECT_EQ(f.runtime->window("main"), nullptr);
  f.runtime->emit("tick", 1);
  f.runtime->drain();
  EXPECT_TRUE(f.runtime->evaluated.empty());

  // Once the jobs are closed, both post and request_exit are refused.
  f.runtime->close_jobs();
  EXPECT_FALSE(f.runtime->post([] {}));
  EXPECT_FALSE(f.runtime->request_exit(0));
}

TEST(Windows, ATakenLabelIsRefusedBeforeTheEngineMakesAWindow) {
  Fixture f;
  WindowConfig entry;
  entry.label = "main";
  entry.url = "/panel.html";
  // The taken label is refused before make_window runs, so no page is loaded for it.
  EXPECT_EQ(f.runtime->create_window(entry).error(), "a window with the label \"main\" already exists");
  EXPECT_EQ(f.runtime->loaded, std::vector<std::string>{"app://localhost/index.html"}) << "only the fixture's";
  entry.label = "second";
  ASSERT_TRUE(f.runtime->create_window(entry).ok());
  EXPECT_NE(f.runtime->window("second"), nullptr);
  EXPECT_EQ(f.runtime->loaded.back(), "app://localhost/panel.html");
}

TEST(Jobs, TheLoopEndsWithTheRequestedCodeAndTakesNoMoreJobs) {
  Fixture f;
  // The first callback requests exit 5, the drain runs that job and run returns 5. After run ends,
  // no more jobs are taken.
  EXPECT_EQ(f.runtime->run([&] { f.runtime->request_exit(5); }), 5);
  EXPECT_FALSE(f.runtime->post([] {}));
}

// A fixed set of three files, used to test serving.
class Files final : public AssetSource {
 public:
  std::optional<std::string> get(std::string_view path) const override {
    if (path == "/index.html") return std::string("<!doctype html>");
    if (path == "/assets/app-X1.js") return std::string("export {}");
    if (path == "/assets/a.PNG") return std::string("png");
    return std::nullopt;
  }
  std::vector<std::string> script_hashes(std::string_view path) const override {
    // Every path reports two hashes, and /index.html a third.
    std::vector<std::string> h = {"'sha256-AAA='", "'sha256-BBB='"};
    if (path == "/index.html") h.push_back("'sha256-INLINE='");
    return h;
  }
};

TEST(Serving, ExactPathsTypesAndPolicy) {
  const Files files;
  const std::string csp = "default-src 'self'; script-src 'self'; object-src 'none'";
  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* policy;  // nullptr: no policy header
  };
  // The query string is dropped and the extension's case is ignored. Only the HTML page gets the
  // policy. Paths without a leading slash, directories, a different case or "..": all give 404.
  const std::vector<Case> cases = {
      {"/index.html", 200, "text/html",
       "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB=' 'sha256-INLINE='; object-src 'none'"},
      {"/index.html?x=1", 200, "text/html",
       "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB=' 'sha256-INLINE='; object-src 'none'"},
      {"/assets/app-X1.js", 200, "text/javascript", nullptr},
      {"/assets/a.PNG", 200, "image/png", nullptr},
      {"index.html", 404, "text/plain", nullptr},
      {"/", 404, "text/plain", nullptr},
      {"/INDEX.html", 404, "text/plain", nullptr},
      {"/assets/", 404, "text/plain", nullptr},
      {"/../index.html", 404, "text/plain", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    AssetResponse r = serve_asset(files, c.path, csp);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.mime_type, c.type);
    if (c.policy) {
      ASSERT_EQ(r.headers.size(), 1u);
      EXPECT_EQ(r.headers[0].first, "Content-Security-Policy");
      EXPECT_EQ(r.headers[0].second, c.policy);
    } else {
      EXPECT_TRUE(r.headers.empty());
    }
  }
  // When the policy has no script-src, one is added with 'self' and the hashes. When it has one,
  // the hashes are added to it, as in the index.html case.
  EXPECT_EQ(complete_csp("default-src 'self'; img-src data:", {"'sha256-A='"}),
            "default-src 'self'; img-src data:; script-src 'self' 'sha256-A='");
  EXPECT_EQ(mime_type_for("/a.wav"), "audio/wav");
  // A dot in a directory name is not taken as the file's extension.
  EXPECT_EQ(mime_type_for("/dir.d/file"), "application/octet-stream");
}

TEST(BridgeScript, KeyOnlyInTheClosure) {
  const RequestKey a = *RequestKey::generate(), b = *RequestKey::generate();
  EXPECT_NE(a.hex(), b.hex());
  // A key's hex text is 32 characters.
  EXPECT_EQ(a.hex().size(), 32u);
  EXPECT_TRUE(a.matches(a.hex()));
  EXPECT_FALSE(a.matches(b.hex()));
  const std::string script = bridge_script(a, "ma\"in", 4096);
  // The key appears once, as the closure's variable, and the label is a safe string literal.
  EXPECT_EQ(script.find(a.hex()), script.rfind(a.hex()));
  EXPECT_NE(script.find("var KEY = \"" + a.hex() + "\";"), std::string::npos);
  EXPECT_NE(script.find("var LABEL = \"ma\\\"in\";"), std::string::npos);
  EXPECT_EQ(script.find('@'), std::string::npos);
  // Invalid UTF-8 in a payload is replaced, never thrown on.
  EXPECT_NO_THROW(dispatch_script(a, "e", std::string("\xff")));
}
}  // namespace
}  // namespace shell
