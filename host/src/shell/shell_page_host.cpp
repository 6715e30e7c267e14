// A small program for the real-engine tests: serves the files of a test folder through the shell as the
// page's own origin, answers a few test commands, and prints what the page reports. Exits 0 when the
// page reported only passing checks, 1 otherwise.
//
//   shell_page_host <folder> <page.html> [extra arguments, ignored]

#include <gtk/gtk.h>
#include <spawn.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <thread>

#include "config/app_config.h"
#include "shell/app.h"
#include "shell/json_reader.h"
#include "shell/webkit_backend.h"

namespace {

class FolderAssets final : public shell::AssetSource {
 public:
  explicit FolderAssets(const std::filesystem::path& root) {
    // This iterator form throws std::filesystem::filesystem_error when the root cannot be opened,
    // so a missing folder ends the program before the shell starts.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      // Binary mode keeps the bytes exactly as stored, line endings included.
      std::ifstream in(entry.path(), std::ios::binary);
      files_["/" + std::filesystem::relative(entry.path(), root).generic_string()] =
          std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  // The lookup is exact. A path with a query string, a different letter case or a missing leading
  // slash finds nothing and yields nullopt.
  std::optional<std::string> get(std::string_view path) const override {
    auto it = files_.find(std::string(path));
    if (it == files_.end()) return std::nullopt;
    return it->second;
  }
  // No file has script hashes, whatever path is asked for, so the served policy gets no hash
  // sources from this source.
  std::vector<std::string> script_hashes(std::string_view) const override { return {}; }

 private:
  std::map<std::string, std::string> files_;
};

// The one window that the test pages run in.
constexpr const char* kWindow = "main";

// This is declared so that posix_spawn can hand the child this process's own environment.
extern "C" char** environ;

// This state lives for the whole run and is shared by every command. echo counts echo requests,
// including those whose argument fails to read. folder and page are this program's own arguments,
// reused to start the second copy.
struct Calls {
  int echo = 0;
  std::string folder, page;
};

// Starts this program again with extra arguments; its exit code arrives as the event "second-exit".
platform::Status spawn_second(const Calls& calls, const shell::AppHandle& app) {
  // On Linux, /proc/self/exe names this same program, so the child is another shell page host.
  const std::string exe = "/proc/self/exe";
  // The child gets the same folder and page, plus two extra arguments that main ignores. One of
  // them holds a space, so the page can check that arguments reach the second-instance event
  // unsplit.
  std::vector<std::string> args = {exe, calls.folder, calls.page, "--marker", "with space"};
  std::vector<char*> argv;
  // argv points into the strings of args, which stay alive until posix_spawn has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns its error number instead of setting errno, which is why strerror is given
  // e.
  if (int e = posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv.data(), environ); e != 0) {
    return platform::Status::Error(std::string("posix_spawn: ") + std::strerror(e));
  }
  // The handle is copied to the heap because it must outlive this function. The destroy callback
  // passed below frees it once the watch is removed.
  auto* handle = new shell::AppHandle(app);
  // The GLib child watch reaps the child and runs the callback once, on the main loop, when the
  // child ends.
  g_child_watch_add_full(
      G_PRIORITY_DEFAULT, child,
      +[](GPid, gint status, gpointer data) {
        auto* h = static_cast<shell::AppHandle*>(data);
        // A child ended by a signal has no exit status, so the page gets -1 in its place.
        h->emit("second-exit", nlohmann::ordered_json{{"code", WIFEXITED(status) ? WEXITSTATUS(status) : -1}});
      },
      handle, +[](gpointer data) { delete static_cast<shell::AppHandle*>(data); });
  return platform::Status::Ok();
}

// A rectangle of the page as the engine draws it, in CSS pixels.
struct SnapshotArea {
  int x = 0, y = 0, width = 0, height = 0;
};

// Asks the engine for a picture of the visible page and sends the area's pixels, row by row, three
// bytes each, as the event "snapshot" ({width, height, rgb: base64}; {error} when the engine fails).
platform::Status snapshot(const shell::AppHandle& app, SnapshotArea area) {
  // Only toplevels whose direct child is a WebKit view are considered, and the first one found is
  // used.
  WebKitWebView* view = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* l = toplevels; l != nullptr && view == nullptr; l = l->next) {
    GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) view = WEBKIT_WEB_VIEW(child);
  }
  // This frees only the list; the windows themselves are left alone.
  g_list_free(toplevels);
  if (view == nullptr) return platform::Status::Error("no web view");
  // Pending carries the handle, the area and the scale across the asynchronous snapshot call to
  // its callback.
  struct Pending {
    shell::AppHandle app;
    SnapshotArea area;
    double scale;
  };
  // The widget's scale factor turns CSS pixels into device pixels, for example 2 on a
  // double-density screen.
  auto* pending = new Pending{app, area, static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(view)))};
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        // Ownership passes to the unique_ptr here, so Pending is freed on every return path of the
        // callback, the error path included.
        std::unique_ptr<Pending> done(static_cast<Pending*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (surface == nullptr) {
          // When the engine gives no GError, the page gets the text "no snapshot".
          done->app.emit("snapshot", nlohmann::ordered_json{{"error", error ? error->message : "no snapshot"}});
          if (error) g_error_free(error);
          return;
        }
        // The surface is flushed so that its pixel data is complete before it is read directly.
        cairo_surface_flush(surface);
        // Rows are addressed by the stride, which can exceed width times 4, so rows are not
        // assumed to be packed.
        const int stride = cairo_image_surface_get_stride(surface);
        const int surface_w = cairo_image_surface_get_width(surface), surface_h = cairo_image_surface_get_height(surface);
        const unsigned char* data_bytes = cairo_image_surface_get_data(surface);
        const SnapshotArea& a = done->area;
        std::string rgb;
        // Exactly three bytes are reserved per CSS pixel, for example 10 by 2 pixels gives 60
        // bytes.
        rgb.reserve(static_cast<size_t>(a.width) * static_cast<size_t>(a.height) * 3);
        for (int y = 0; y < a.height; ++y) {
          for (int x = 0; x < a.width; ++x) {
            // The device pixel at the CSS pixel's top-left corner; outside the picture: black.
            const int sx = static_cast<int>((a.x + x) * done->scale), sy = static_cast<int>((a.y + y) * done->scale);
            uint32_t argb = 0;
            // Each pixel is copied as a native 32-bit word, so the shifts below take red, green
            // and blue and drop the top byte, alpha. Coordinates outside the surface leave argb at
            // 0, which is black.
            if (sx >= 0 && sy >= 0 && sx < surface_w && sy < surface_h)
              std::memcpy(&argb, data_bytes + static_cast<size_t>(sy) * stride + static_cast<size_t>(sx) * 4, 4);
            rgb.push_back(static_cast<char>((argb >> 16) & 0xff));
            rgb.push_back(static_cast<char>((argb >> 8) & 0xff));
            rgb.push_back(static_cast<char>(argb & 0xff));
          }
        }
        // The surface is released as soon as its pixels are copied into rgb.
        cairo_surface_destroy(surface);
        // The base64 text is 4/3 the size of the bytes; a 2 by 1 area gives 6 bytes and 8
        // characters.
        gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(rgb.data()), rgb.size());
        done->app.emit("snapshot", nlohmann::ordered_json{{"width", a.width}, {"height", a.height}, {"rgb", encoded}});
        g_free(encoded);
      },
      pending);
  // Ok means only that the request has started. The picture, or its error, arrives later as the
  // "snapshot" event.
  return platform::Status::Ok();
}

// handle answers each command it knows exactly once and returns true. It returns false for any
// other name, which leaves the answer to the shell.
bool handle(shell::Invoke& request, Calls& calls) {
  const std::string& name = request.command();
  const shell::AppHandle& app = request.app();
  if (name == "echo") {
    // The count goes up before the argument is read, so echo_calls also counts echoes that were
    // rejected.
    ++calls.echo;
    auto value = request.arg("value");
    // page_value turns the read argument back into the value the page receives.
    value ? request.resolve(shell::page_value(*value)) : request.reject(value.error());
  } else if (name == "fail") {
    auto text = request.arg_string("text");
    // On success the page's own text becomes the rejection. When the argument cannot be read, the
    // reader's error is used in its place.
    request.reject(text ? *text : text.error());
  } else if (name == "max_message_bytes") {
    // This reports the bound in effect, so the page can build messages just under it and just over
    // it.
    request.resolve(app.config().max_message_bytes);
  } else if (name == "echo_calls") {
    request.resolve(calls.echo);
  } else if (name == "emit") {
    auto event = request.arg_string("event");
    auto payload = request.arg("payload");
    if (!event || !payload) {
      // When both arguments fail, the event's error is the one reported.
      request.reject(!event ? event.error() : payload.error());
    } else {
      app.emit(*event, shell::page_value(*payload));
      request.resolve(nullptr);
    }
  } else if (name == "answer_then_emit") {
    // The answer goes first, the event right after it, as a re-layout's event can follow an answer.
    auto event = request.arg_string("event");
    if (!event) {
      request.reject(event.error());
    } else {
      // The order matters: the call settles first, and only then is the event sent.
      request.resolve(nullptr);
      app.emit(*event, nullptr);
    }
  } else if (name == "window_state") {
    shell::Window* w = app.window(kWindow);
    // exists is false when the window has not been made, or has been closed.
    nlohmann::ordered_json state{{"exists", w != nullptr}};
    if (w) {
      auto p = w->platform_window().outer_position();
      // x and y are added only when the platform can tell the position; otherwise the answer holds
      // just exists.
      if (p) state["x"] = p->x, state["y"] = p->y;
    }
    request.resolve(state);
  } else if (name == "move_window") {
    shell::Window* w = app.window(kWindow);
    auto x = request.arg("x"), y = request.arg("y");
    // The coordinates must be JSON integers, so 10.5 or "10" is rejected with the single text
    // below.
    if (!w || !x || !y || !x->is_number_integer() || !y->is_number_integer()) {
      request.reject("move_window needs the window and integer x, y");
    } else {
      auto moved = w->platform_window().set_outer_position({x->get<int32_t>(), y->get<int32_t>()});
      moved ? request.resolve(nullptr) : request.reject(moved.error());
    }
  } else if (name == "spawn_second") {
    auto spawned = spawn_second(calls, app);
    // When getcwd fails, the page gets an empty string.
    char cwd[4096];
    // The page receives this program's working directory and can compare it with the cwd in the
    // second-instance event.
    spawned ? request.resolve(getcwd(cwd, sizeof cwd) ? cwd : "") : request.reject(spawned.error());
  } else if (name == "snapshot") {
    SnapshotArea area;
    // The four arguments are read in order, and the first one that is missing or not an integer
    // ends the command with a rejection.
    for (auto [key, field] : {std::pair{"x", &area.x}, {"y", &area.y}, {"width", &area.width}, {"height", &area.height}}) {
      auto value = request.arg(key);
      if (!value || !value->is_number_integer()) {
        request.reject("snapshot needs integer x, y, width and height");
        return true;
      }
      *field = value->get<int>();
    }
    // Each side must be 1 to 4096 pixels, which caps the pixel buffer at 4096 × 4096 × 3 =
    // 50,331,648 bytes.
    if (area.width < 1 || area.height < 1 || area.width > 4096 || area.height > 4096) {
      request.reject("snapshot takes 1 to 4096 pixels each way");
      return true;
    }
    // This resolves as soon as the snapshot has started; the pixels come afterwards as an event.
    auto started = snapshot(app, area);
    started ? request.resolve(nullptr) : request.reject(started.error());
  } else if (name == "focus_window") {
    shell::Window* w = app.window(kWindow);
    // With no window, the page gets the error text "no window".
    auto focused = w ? w->platform_window().focus() : platform::Status::Error("no window");
    focused ? request.resolve(nullptr) : request.reject(focused.error());
  } else if (name == "request_close") {
    // What a window manager's close button does: a delete event to the toplevel, after this answer.
    g_idle_add(
        +[](gpointer) -> gboolean {
          // This runs on an idle callback, after the answer below has been sent, and closes every
          // toplevel window.
          GList* toplevels = gtk_window_list_toplevels();
          for (GList* l = toplevels; l; l = l->next) gtk_window_close(GTK_WINDOW(l->data));
          g_list_free(toplevels);
          // Returning G_SOURCE_REMOVE makes the idle callback run only once.
          return G_SOURCE_REMOVE;
        },
        nullptr);
    request.resolve(nullptr);
  } else if (name == "print") {
    // A line of figures from a benchmark page.
    auto line = request.arg_string("line");
    if (line) {
      // stdout is flushed so that the test runner sees each line as it is printed.
      std::printf("%s\n", line->c_str());
      std::fflush(stdout);
      request.resolve(nullptr);
    } else {
      request.reject(line.error());
    }
  } else if (name == "report") {
    // results is expected to be an array of objects holding ok, name and detail; anything else
    // counts as no checks at all.
    auto results = request.arg("results");
    int passed = 0, failed = 0;
    if (results && results->is_array()) {
      for (const auto& r : *results) {
        // An entry with no ok member counts as failing.
        const bool ok = r.value("ok", false);
        (ok ? passed : failed)++;
        // A passing entry prints "PASS name". A failing one prints "FAIL name: detail", with "?"
        // when the name is missing.
        std::printf("%s %s%s%s\n", ok ? "PASS" : "FAIL", r.value("name", "?").c_str(), ok ? "" : ": ",
                    ok ? "" : r.value("detail", "").c_str());
      }
    }
    std::printf("page checks: %d ok, %d failing\n", passed, failed);
    request.resolve(nullptr);
    // The exit code is 0 only with no failures and at least one pass. An empty or missing results
    // array therefore gives 1.
    app.request_exit(failed == 0 && passed > 0 ? 0 : 1);
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Fewer than two arguments exits with code 2, which keeps usage errors apart from page failures
  // (1) and startup failures (101).
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <folder> <page.html> [arguments]\n", argv[0]);
    return 2;
  }
  shell::Context context;
  context.config.product_name = "shell page host";
  context.config.identifier = "com.glimmerdeep.shell-page-host";
  // The program's own policy, so that the policy page checks what the real page runs under.
  context.config.csp = config::csp_text(config::csp_directives());
  // And its bound on messages, which the bridge page tests.
  context.config.max_message_bytes = config::kMaxPageMessageBytes;
  context.config.dev_url = "http://127.0.0.1:1420/";
  shell::WindowConfig window;
  window.label = kWindow;
  // The window is not built at startup; the setup callback builds it from the first configured
  // window.
  window.create = false;
  // The page path is passed as given and is looked up among the folder's files.
  window.url = argv[2];
  window.title = "shell page host";
  window.width = 320;
  window.height = 160;
  window.visible = true;
  // A transparent window with a fully transparent background, so the page's own pixels decide what
  // the snapshot shows.
  window.transparent = true;
  window.background_color = shell::Rgba{0, 0, 0, 0};
  window.decorations = false;
  window.resizable = false;
  window.always_on_top = true;
  window.skip_taskbar = true;
  context.config.windows.push_back(window);
  // The true field limits each entry to pages of the app's own origin, and the list limits it to
  // the "main" window.
  for (const char* op : {"listen", "unlisten", "emit"}) context.permissions.push_back({"event", op, true, {kWindow}});
  // Window operations are limited in the same way as the events above: own-origin pages only,
  // window "main" only.
  for (const char* op : {"outer_position", "inner_size", "label", "close"}) {
    context.permissions.push_back({"window", op, true, {kWindow}});
  }
  // Every file in the folder is read here, before the shell is built.
  context.assets = std::make_shared<FolderAssets>(argv[1]);

  // The invoke handler's copy of the shared_ptr keeps Calls alive for as long as the app exists.
  auto calls = std::make_shared<Calls>();
  calls->folder = argv[1];
  calls->page = argv[2];
  // The thread id is kept so the second-instance event can tell the page whether its callback ran
  // on the main thread.
  const std::thread::id main_thread = std::this_thread::get_id();
  shell::Builder builder;
  builder
      // As the program's callback does: the window is shown and focused; the page hears of it too.
      .single_instance([main_thread](shell::AppHandle app, std::vector<std::string> args, std::string cwd) {
        if (shell::Window* w = app.window(kWindow)) {
          (void)w->platform_window().show();
          (void)w->platform_window().focus();
        }
        app.emit("second-instance", nlohmann::ordered_json{{"argv", args},
                                                           {"cwd", cwd},
                                                           {"onMainThread", std::this_thread::get_id() == main_thread}});
      })
      .invoke_handler([calls](shell::Invoke& r) { return handle(r, *calls); })
      .setup([](shell::AppHandle app) -> platform::Status {
        // front() is the single window pushed into the config above.
        auto built = app.create_window(app.config().windows.front());
        if (!built) return built.status();
        // A page that never reports fails instead of hanging the test.
        g_timeout_add_seconds(60, +[](gpointer) -> gboolean {
          std::printf("page checks: the page did not report\n");
          std::fflush(stdout);
          std::_Exit(1);
        }, nullptr);
        return platform::Status::Ok();
      });
  auto app = std::move(builder).build(std::move(context), shell::webkit_engine());
  if (!app) {
    std::fprintf(stderr, "shell page host could not start: %s\n", app.error().c_str());
    // 101 keeps a failed start apart from page failures (1) and usage errors (2).
    return 101;
  }
  app->run();
}
