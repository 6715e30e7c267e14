/*
 * Tests of invoke_handler, run through a fixture that builds a shell handle over a TestApp. The
 * handle's managed state holds the position state, a storage lock, POSIX files and a fake
 * autostart entry. Each call wraps a name and a JSON or bytes payload in a shell::Invoke whose
 * answer callback fills an Answered, so a test sees both whether the handler took the name and
 * what it answered. SetUp points XDG_DATA_HOME at a temporary folder for this process and clears
 * it, so save files land there and tests can check that nothing was created.
 */
#include "main/commands.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "platform/fake/fake_autostart.h"
#include "platform/linux/posix_files.h"
#include "storage/storage_lock.h"
#include "window_position/layout_records.h"
#include "window_position/test_app.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using window_position::testing::TestApp;

struct Answered {
  bool handled = false;
  std::optional<shell::InvokeAnswer> answer;
  std::string text() const { return answer ? answer->value.dump() : "<none>"; }
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Files and AutostartEntry are registered under their interface types, not under the concrete
    // PosixFiles and FakeAutostartEntry.
    managed->manage(app.state);
    managed->manage(lock);
    managed->manage<platform::Files>(std::make_shared<platform::PosixFiles>());
    managed->manage<platform::AutostartEntry>(autostart);
    handle = std::make_shared<shell::AppHandle>(app.backend, managed);
    // One primary monitor with a 1920x1040 work area at 96 dpi, which is scale 1; the layout and
    // metrics answers below depend on it.
    app.desktop().monitor_list = {{"D1", {0, 0, 1920, 1040}, 96, true}};
    // The process id keeps concurrent test runs apart, and remove_all clears leftovers so the
    // checks that the folder does not exist start from nothing.
    data_home = fs::temp_directory_path() / ("commands_test_" + std::to_string(::getpid()));
    fs::remove_all(data_home);
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(data_home); }

  // out is captured by reference and returned right after invoke_handler, so these tests only see
  // answers given before the handler returns.
  Answered call(const std::string& name, shell::Invoke::Payload args) {
    Answered out;
    shell::Invoke request(name, std::move(args), *handle, &app.backend->main_window,
                          [&](shell::InvokeAnswer a) { out.answer = std::move(a); });
    out.handled = invoke_handler(request);
    return out;
  }
  // The default payload "{}" is an object with no keys; the text is parsed as JSON before the
  // call.
  Answered call(const std::string& name, const char* args = "{}") { return call(name, json::parse(args)); }

  TestApp app;
  std::shared_ptr<storage::StorageLock> lock = std::make_shared<storage::StorageLock>();
  std::shared_ptr<platform::FakeAutostartEntry> autostart = std::make_shared<platform::FakeAutostartEntry>();
  std::shared_ptr<shell::ManagedState> managed = std::make_shared<shell::ManagedState>();
  std::shared_ptr<shell::AppHandle> handle;
  fs::path data_home;
};

// The payload carries every argument the commands take, so a refusal here comes from the name
// alone: case changes, added spaces or newlines, near misses and the empty name. Afterwards no
// window call, exit request, data folder or autostart call may have happened.
TEST_F(Dispatch, OnlyTheNineExactNamesAreHandled) {
  for (const char* name : {"Layout", "layout ", " layout", "layouts", "LOAD_SAVE", "save-path", "syncWindowPosition",
                           "", "quit\n", "window_metric"}) {
    SCOPED_TRACE(name);
    Answered got = call(name, R"({"request":[160,80,2,false,true],"reset":false,"enabled":false,"json":"{}"})");
    EXPECT_FALSE(got.handled);
    EXPECT_FALSE(got.answer.has_value());
  }
  EXPECT_TRUE(app.window().calls.empty());
  EXPECT_TRUE(app.backend->exit_codes.empty());
  EXPECT_FALSE(fs::exists(data_home));
  EXPECT_TRUE(autostart->calls.empty());
}

// Argument faults are answered before any lock is taken: both locks are poisoned here, so a body that
// ran would answer the poisoned-lock text instead.
TEST_F(Dispatch, ArgumentFaultsComeFirstAndTouchNothing) {
  app.state->poison();
  lock->poison();
  // With the button held, a sync body that ran would answer null, not the fault text, so the sync
  // cases also prove that arguments are checked first.
  app.desktop().button_down = true;
  struct Case {
    const char* name;
    const char* args;
    const char* want;  // the whole text, or its start when it ends with "..."
  };
  const Case cases[] = {
      {"layout", "{}", "invalid args `request` for command `layout`: command layout missing required key request"},
      {"layout", R"({"request":5})",
       "invalid args `request` for command `layout`: invalid type: integer `5`, expected a LayoutRequest"},
      {"layout", R"({"request":{"width":160.0,"height":80,"pixelScale":2,"menu":false,"alwaysOnTop":true}})",
       "invalid args `request` for command `layout`: invalid type: floating-point number `160.0`, expected an "
       "unsigned 32-bit integer"},
      {"layout", R"({"request":[160,80,2,false]})",
       "invalid args `request` for command `layout`: invalid length 4, expected a LayoutRequest of 7 elements"},
      {"write_save", "{}", "invalid args `json` for command `write_save`: command write_save missing required key json"},
      {"write_save", R"({"json":{"version":1}})", "invalid args `json` for command `write_save`: ..."},
      {"set_startup", "{}",
       "invalid args `enabled` for command `set_startup`: command set_startup missing required key enabled"},
      {"set_startup", R"({"enabled":"true"})", "invalid args `enabled` for command `set_startup`: ..."},
      {"sync_window_position", R"({"state":1})",
       "invalid args `reset` for command `sync_window_position`: command sync_window_position missing required key "
       "reset"},
      {"sync_window_position", R"({"reset":0})", "invalid args `reset` for command `sync_window_position`: ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    Answered got = call(c.name, c.args);
    ASSERT_TRUE(got.handled);
    ASSERT_TRUE(got.answer.has_value());
    EXPECT_FALSE(got.answer->ok);
    ASSERT_TRUE(got.answer->value.is_string());
    std::string text = got.answer->value.get<std::string>();
    std::string want = c.want;
    // A want ending in "..." becomes a prefix check, and EXPECT_GT requires some detail text after
    // that prefix.
    if (want.ends_with("...")) {
      want.resize(want.size() - 3);
      EXPECT_TRUE(text.starts_with(want)) << text;
      EXPECT_GT(text.size(), want.size());
    } else {
      EXPECT_EQ(text, want);
    }
  }
  // Nothing was touched by any fault: no window call, no monitor enumeration, no data folder and
  // no autostart call.
  EXPECT_TRUE(app.window().calls.empty());
  EXPECT_EQ(app.desktop().enumerations, 0);
  EXPECT_FALSE(fs::exists(data_home));
  EXPECT_TRUE(autostart->calls.empty());

  // A bytes payload names the key that was looked for.
  Answered bytes = call("set_startup", std::vector<uint8_t>{1, 2, 3});
  ASSERT_TRUE(bytes.answer.has_value());
  EXPECT_EQ(bytes.answer->value,
            "invalid args `enabled` for command `set_startup`: command set_startup expected a value for key "
            "enabled but the IPC call used a bytes payload");
}

// Runs the bodies in sequence, each depending on the previous state: a held button makes sync
// answer null; layout stores last_layout; sync with reset repeats that layout; a bad geometry
// fails; metrics and drag read the window; poisoning the position state turns both into the lock
// text.
TEST_F(Dispatch, BodiesAnswerThroughTheHandler) {
  // sync while the button is held: null without the lock, extra members ignored.
  app.desktop().button_down = true;
  Answered held = call("sync_window_position", R"({"reset":false,"state":7})");
  EXPECT_EQ(held.text(), "null");
  EXPECT_TRUE(held.answer->ok);
  app.desktop().button_down = false;

  // The object form with an extra "theme" member is accepted, as the extra "state" member of sync
  // was above.
  Answered laid = call("layout", R"({"request":{"width":160,"height":80,"pixelScale":2,"menu":false,)"
                                 R"("alwaysOnTop":true,"theme":"dark"}})");
  ASSERT_TRUE(laid.answer && laid.answer->ok) << laid.text();
  // The expected answer is write_layout applied to the layout that the position state recorded.
  EXPECT_EQ(laid.text(), window_position::write_layout(*app.state->with([](auto& f) { return *f.last_layout; })));
  EXPECT_TRUE(app.window().visible);

  Answered synced = call("sync_window_position", R"({"reset":true})");
  EXPECT_EQ(synced.text(), laid.text());

  // The array form of the request, in the order width, height, pixelScale, menu, alwaysOnTop.
  Answered geometry = call("layout", R"({"request":[200,100,2,false,true]})");
  EXPECT_EQ(geometry.text(), R"("Invalid aquarium geometry")");
  EXPECT_FALSE(geometry.answer->ok);

  Answered metrics = call("window_metrics");
  ASSERT_TRUE(metrics.answer && metrics.answer->ok) << metrics.text();
  // The width 320 and height 160 are the 160x80 request at pixel scale 2; only the start of the
  // object is compared.
  EXPECT_TRUE(metrics.text().starts_with(R"({"left":1592,"top":872,"width":320,"height":160,"alwaysOnTop":true,)"))
      << metrics.text();

  Answered drag = call("start_window_drag");
  EXPECT_EQ(drag.text(), "null");

  // The button is no longer held here, so sync takes the poisoned position lock and answers its
  // text, as start_window_drag does.
  app.state->poison();
  EXPECT_EQ(call("start_window_drag").text(), R"("poisoned lock: another task failed inside")");
  EXPECT_EQ(call("sync_window_position", R"({"reset":false})").text(),
            R"("poisoned lock: another task failed inside")");
}

// The save path is the app identifier's folder under XDG_DATA_HOME. load_save answers null before
// any write, a written string reads back byte for byte, and a JSON array is refused. Poisoning the
// storage lock turns load into the lock text.
TEST_F(Dispatch, SaveCommandsAndPath) {
  Answered path = call("save_path");
  EXPECT_EQ(path.text(), json((data_home / "com.glimmerdeep.app" / "save.json").string()).dump());
  EXPECT_FALSE(fs::exists(data_home));  // the path is answered, nothing is created

  EXPECT_EQ(call("load_save").text(), "null");
  EXPECT_EQ(call("write_save", R"({"json":"{\"version\":1,\"coins\":5}"})").text(), "null");
  EXPECT_EQ(call("load_save").text(), R"("{\"version\":1,\"coins\":5}")");
  EXPECT_EQ(call("write_save", R"({"json":"[1]"})").text(), R"("Invalid save payload")");

  lock->poison();
  EXPECT_EQ(call("load_save").text(), R"("poisoned lock: another task failed inside")");
}

TEST_F(Dispatch, StartupEnablesOrDisablesTheEntryAndAnswersItsFailure) {
  EXPECT_EQ(call("set_startup", R"({"enabled":true})").text(), "null");
  EXPECT_TRUE(autostart->enabled);
  EXPECT_EQ(call("set_startup", R"({"enabled":false})").text(), "null");
  EXPECT_FALSE(autostart->enabled);

  // While failure is set the fake still records the call but leaves enabled unchanged, and the
  // text is answered verbatim as an error.
  autostart->failure = "Is a directory (os error 21)";
  Answered refused = call("set_startup", R"({"enabled":true})");
  EXPECT_FALSE(refused.answer->ok);
  EXPECT_EQ(refused.text(), R"x("Is a directory (os error 21)")x");
  EXPECT_EQ(autostart->calls, (std::vector<std::string>{"enable", "disable", "enable"}));
}

// The page's quit syncs the window's position and saves before it asks to quit, and runs on when either fails.
TEST_F(Dispatch, AFailedStepOfThePagesQuitTellsTheShellThatNoQuitComes) {
  struct Case {
    const char* name;
    const char* args;
    bool fails;
    bool told;  // the shell heard that no quit comes
  };
  const Case cases[] = {
      {"write_save", R"({"json":"{\"version\":1}"})", false, false},
      {"write_save", R"({"json":"[1]"})", true, true},
      {"write_save", "{}", true, true},
      {"sync_window_position", R"({"reset":false})", false, false},
      {"sync_window_position", R"({"reset":0})", true, true},
      {"layout", R"({"request":[200,100,2,false,true]})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args);
    // Reset for each case, so the count reflects only this call.
    app.backend->quit_failures = 0;
    Answered got = call(c.name, c.args);
    ASSERT_TRUE(got.answer.has_value());
    EXPECT_EQ(got.answer->ok, !c.fails) << got.text();
    EXPECT_EQ(app.backend->quit_failures, c.told ? 1 : 0);
  }
}

// The code argument is ignored: quit always asks for exit code 0 while the loop runs.
TEST_F(Dispatch, QuitRequestsExitZero) {
  Answered got = call("quit", R"({"code":3})");
  EXPECT_EQ(got.text(), "null");
  EXPECT_EQ(app.backend->exit_codes, std::vector<int>{0});
}

// With no running loop, quit ends the process itself; EXPECT_EXIT runs the call in a child process
// and checks exit code 0.
TEST_F(Dispatch, QuitEndsTheProcessWhenTheLoopIsGone) {
  app.backend->loop_running = false;
  EXPECT_EXIT(call("quit"), ::testing::ExitedWithCode(0), "");
}

}  // namespace
