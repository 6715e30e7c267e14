/*
 * Checks the context that build_app_context assembles against the constants it is built from: the
 * window entry, the identity and packaging texts, the message bound against the largest save, and
 * the policy string. It also checks the icon's pixels in memory and in the packaging PNG, the
 * permission grants, and both parsers on valid and invalid input. Most tests pass a null asset
 * source, since none reads the page's files. The last test compares a context built on the context
 * thread with one built directly.
 */
#include "main/app_context.h"

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "config/app_config.h"
#include "storage/save_store.h"

namespace app {
namespace {

TEST(AppContext, WindowEntryIsTheHiddenTransparentMainWindow) {
  const shell::Context context = build_app_context(nullptr);
  ASSERT_EQ(context.config.windows.size(), 1u);
  const shell::WindowConfig& w = context.config.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_FALSE(w.create) << "the setup hook is the only place that builds the window";
  EXPECT_FALSE(w.visible) << "shown only after the first layout";
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Glimmerdeep");
  EXPECT_EQ(w.width, 320.0);
  EXPECT_EQ(w.height, 160.0);
  EXPECT_FALSE(w.position.has_value());
  EXPECT_TRUE(w.transparent);
  ASSERT_TRUE(w.background_color.has_value());
  EXPECT_EQ(*w.background_color, (shell::Rgba{0, 0, 0, 0}));
  EXPECT_FALSE(w.min_size.has_value());
  EXPECT_FALSE(w.max_size.has_value());
  // Every flag of the entry, against the engine-neutral defaults of a plain window where they differ.
  const struct {
    const char* name;
    bool value, expected;
  } flags[] = {
      {"center", w.center, false},
      {"decorations", w.decorations, false},
      {"shadow", w.shadow, false},
      {"resizable", w.resizable, false},
      {"always_on_top", w.always_on_top, true},
      {"always_on_bottom", w.always_on_bottom, false},
      {"skip_taskbar", w.skip_taskbar, true},
      {"focus", w.focus, true},
      {"focusable", w.focusable, true},
      {"maximizable", w.maximizable, true},
      {"minimizable", w.minimizable, true},
      {"closable", w.closable, true},
      {"maximized", w.maximized, false},
      {"fullscreen", w.fullscreen, false},
      {"visible_on_all_workspaces", w.visible_on_all_workspaces, false},
      {"content_protected", w.content_protected, false},
      {"drag_drop", w.drag_drop, true},
      {"background_throttling", w.background_throttling, false},
      {"zoom_hotkeys", w.zoom_hotkeys, false},
      {"use_https_scheme", w.use_https_scheme, false},
      {"incognito", w.incognito, false},
      {"browser_extensions", w.browser_extensions, false},
  };
  for (const auto& f : flags) EXPECT_EQ(f.value, f.expected) << f.name;
}

TEST(AppContext, IdentityBuildSettingsPackagingAndPackageInformation) {
  const shell::Context context = build_app_context(nullptr);
  const shell::AppConfig& cfg = context.config;
  const shell::PackageInfo& package = context.package_info;
  const struct {
    const char* name;
    std::string value;
    const char* expected;
  } texts[] = {
      {"product name", cfg.product_name, "Glimmerdeep"},
      {"version", cfg.version, "0.1.0"},
      {"identifier", cfg.identifier, "com.glimmerdeep.app"},
      {"development URL", cfg.dev_url, "http://127.0.0.1:1420/"},
      {"front-end folder", cfg.frontend_dist, "../web/dist"},
      {"packaging icon", cfg.packaging_icon, "icons/icon.png"},
      {"package: name", package.name, "Glimmerdeep"},
      {"package: authors", package.authors, ""},
      {"package: description", package.description, "A quiet pixel aquarium for the desktop"},
      {"package: package name", package.package_name, "glimmer-deep"},
  };
  // A failure message names the field. The development URL is checked in its normalised form, with
  // the "/" that normalise_http_url adds.
  for (const auto& t : texts) EXPECT_EQ(t.value, t.expected) << t.name;
  // The version is compared after parsing. The weakly_canonical check that follows resolves
  // "../web/dist" against GLIMMERDEEP_CONFIG_DIR, so only the folder reached has to match, not its
  // spelling.
  EXPECT_EQ(package.version, (shell::SemanticVersion{0, 1, 0, "", ""}));
  // The program's build embeds the folder that the configuration names.
  EXPECT_EQ(std::filesystem::weakly_canonical(std::filesystem::path(GLIMMERDEEP_CONFIG_DIR) / cfg.frontend_dist),
            std::filesystem::weakly_canonical(GLIMMERDEEP_EMBEDDED_PAGE_DIR));
}

TEST(AppContext, TheLargestSaveWriteFitsTheMessageBound) {
  // A save of the largest size, nearly all of it characters that escaping doubles: backslashes in a string.
  const std::string head = "{\"version\":1,\"s\":\"", tail = "\"}";
  // head is 18 bytes and tail 2, so the save is exactly MAX_SAVE_BYTES long and holds
  // MAX_SAVE_BYTES − 20 backslashes. It must still pass is_valid_save, so that the case measured
  // is a save the store accepts.
  const std::string save = head + std::string(storage::MAX_SAVE_BYTES - head.size() - tail.size(), '\\') + tail;
  ASSERT_TRUE(storage::is_valid_save(save));
  // As the page's bridge sends it: request key, kind, command name, and the text as a JSON string.
  const std::string message = "{\"key\":\"" + std::string(32, '0') +
                              "\",\"kind\":\"invoke\",\"name\":\"write_save\",\"args\":{\"json\":" +
                              nlohmann::json(save).dump() + "}}";
  // nlohmann's dump doubles each backslash, escapes the six quotes of head and tail, and adds two
  // enclosing quotes. With MAX_SAVE_BYTES at 2,000,000 that gives 2,000,000 + 1,999,980 + 6 + 2 =
  // 3,999,988 bytes. The 95 bytes of envelope, with its 32-character key, bring the message to
  // 4,000,083, under the bound of 4,001,024.
  EXPECT_LE(message.size(), build_app_context(nullptr).config.max_message_bytes);
}

TEST(AppContext, PolicyHasItsSevenDirectivesInOrder) {
  EXPECT_EQ(build_app_context(nullptr).config.csp,
            "default-src 'self'; img-src 'self' asset: data:; style-src 'self' 'unsafe-inline'; "
            "script-src 'self'; connect-src 'self' ipc:; media-src 'self' blob:; object-src 'none'");
  // An empty list gives an empty text. A directive without sources gives its bare name, and "; "
  // appears only between directives.
  EXPECT_EQ(config::csp_text({}), "");
  EXPECT_EQ(config::csp_text({{"a", {}}, {"b", {"x", "y"}}}), "a; b x y");
}

TEST(AppContext, IconHasTheColourTableCounts) {
  const shell::Icon icon = default_icon();
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 4096 is 32 × 32 pixels of four bytes each.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Counting pixels by colour checks the whole drawing without listing it. The seven counts add up
  // to 1024, every pixel, so a misplaced or extra key shifts some count.
  std::map<std::tuple<int, int, int, int>, int> counts;
  for (size_t i = 0; i < icon.rgba.size(); i += 4)
    ++counts[{icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2], icon.rgba[i + 3]}];
  const std::map<std::tuple<int, int, int, int>, int> expected = {
      {{0, 0, 0, 0}, 436},         {{24, 62, 82, 255}, 156},  {{49, 116, 134, 255}, 265},
      {{189, 158, 107, 255}, 48},  {{231, 141, 82, 255}, 32}, {{243, 179, 94, 255}, 86},
      {{18, 43, 61, 255}, 1},
  };
  EXPECT_EQ(counts, expected);
  // The eye sits at column 22, row 15; the corners are margin.
  const auto pixel = [&](int x, int y) {
    // Pixels are stored row by row, 32 to a row and four bytes each, so pixel (x, y) starts at
    // byte (y × 32 + x) × 4.
    const size_t at = (size_t(y) * 32 + size_t(x)) * 4;
    return std::make_tuple(int(icon.rgba[at]), int(icon.rgba[at + 1]), int(icon.rgba[at + 2]), int(icon.rgba[at + 3]));
  };
  EXPECT_EQ(pixel(22, 15), std::make_tuple(18, 43, 61, 255));
  EXPECT_EQ(pixel(0, 0), std::make_tuple(0, 0, 0, 0));
  // (2, 6) is the frame's top-left corner, the first "F" of the first frame row.
  EXPECT_EQ(pixel(2, 6), std::make_tuple(24, 62, 82, 255));
}

TEST(AppContext, PackagingIconFileHoldsTheSamePixels) {
  const std::string path = std::string(GLIMMERDEEP_HOST_DIR) + "/" + build_app_context(nullptr).config.packaging_icon;
  GError* error = nullptr;
  GdkPixbuf* png = gdk_pixbuf_new_from_file(path.c_str(), &error);
  ASSERT_NE(png, nullptr) << (error ? error->message : "");
  ASSERT_EQ(gdk_pixbuf_get_width(png), 32);
  ASSERT_EQ(gdk_pixbuf_get_height(png), 32);
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
  const shell::Icon icon = default_icon();
  // A gdk-pixbuf row may be padded, so each PNG row is found through the rowstride, while the
  // icon's rows are packed 128 bytes apart. With alpha asserted, both hold four bytes per pixel.
  // Every differing byte over the 128 bytes of each row is counted.
  const int stride = gdk_pixbuf_get_rowstride(png);
  const guchar* bytes = gdk_pixbuf_read_pixels(png);
  int differing = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32 * 4; ++x) differing += bytes[y * stride + x] != icon.rgba[size_t(y) * 128 + size_t(x)];
  EXPECT_EQ(differing, 0) << path << " is stale: run tools/make_icon.py";
  g_object_unref(png);
}

TEST(AppContext, PermissionsGrantReadsAndCloseToMainOnly) {
  const std::vector<shell::Permission> grants = build_app_context(nullptr).permissions;
  // 93 is the sum of the per-facility counts checked below: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 29.
  EXPECT_EQ(grants.size(), 93u);
  std::map<std::string, int> per_facility;
  std::set<std::string> names;
  for (const shell::Permission& p : grants) {
    ++per_facility[p.facility];
    names.insert(p.facility + "/" + p.operation);
    EXPECT_TRUE(p.local_only) << p.operation;
    EXPECT_EQ(p.windows, std::vector<std::string>{"main"}) << p.operation;
  }
  // The set keys each grant as "facility/operation", so a size equal to the grant count means no
  // pair appears twice.
  EXPECT_EQ(names.size(), grants.size()) << "an operation is listed twice";
  const std::map<std::string, int> expected = {{"app", 8},  {"event", 4},     {"image", 5},
                                               {"menu", 22}, {"path", 8},     {"resources", 1},
                                               {"tray", 12}, {"webview", 4},  {"window", 29}};
  EXPECT_EQ(per_facility, expected);
  // The first list holds operations that must stay granted. The second holds window and webview
  // changes that must never appear.
  for (const char* used : {"event/listen", "event/unlisten", "window/close", "window/outer_position"})
    EXPECT_TRUE(names.count(used)) << used;
  for (const char* refused : {"window/destroy", "window/show", "window/hide", "window/set_position",
                              "window/set_size", "window/set_always_on_top", "window/set_focus",
                              "window/start_dragging", "window/set_decorations", "webview/close"})
    EXPECT_FALSE(names.count(refused)) << refused;
}

TEST(AppContext, SemanticVersions) {
  const struct {
    const char* text;
    shell::SemanticVersion expected;
  } valid[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"10.20.30", {10, 20, 30, "", ""}},
      {"1.0.0-alpha.1", {1, 0, 0, "alpha.1", ""}},
      {"1.0.0+build.7", {1, 0, 0, "", "build.7"}},
      {"1.2.3-rc-1+x", {1, 2, 3, "rc-1", "x"}},
  };
  for (const auto& c : valid) EXPECT_EQ(parse_semantic_version(c.text), c.expected) << c.text;
  // Among the refused texts, "1.2.3-" and "1.2.3+" leave an empty part, "1..3" an empty number,
  // "-1.2.3" an empty core, and the last overflows uint64_t.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1..3", "1.2.3-", "1.2.3+", "1.2.3-a..b",
                          "-1.2.3", "1.2.3 ", "99999999999999999999.0.0"})
    EXPECT_THROW(parse_semantic_version(bad), std::invalid_argument) << bad;
}

TEST(AppContext, DevelopmentUrls) {
  const struct {
    const char* text;
    const char* normalised;
  } valid[] = {
      {"http://127.0.0.1:1420", "http://127.0.0.1:1420/"},
      {"http://127.0.0.1:1420/", "http://127.0.0.1:1420/"},
      {"HTTP://LocalHost:80/app", "http://localhost:80/app"},
      {"https://example.test?x=1", "https://example.test/?x=1"},
  };
  for (const auto& c : valid) EXPECT_EQ(normalise_http_url(c.text), c.normalised) << c.text;
  for (const char* bad : {"", "127.0.0.1:1420", "ftp://host/", "http://", "http://:80/", "http://h:99999/",
                          "http://h:/", "http://u@h/", "http://h:1x/"})
    EXPECT_THROW(normalise_http_url(bad), std::invalid_argument) << bad;
}

TEST(AppContext, ContextThreadHandsBackTheSameContext) {
  // The threaded build must succeed and match a direct build in policy, icon bytes, grant count
  // and version, which shows that the context crosses back from the thread whole.
  platform::Result<shell::Context> threaded = build_context_on_thread(nullptr);
  ASSERT_TRUE(threaded.ok()) << threaded.error();
  const shell::Context direct = build_app_context(nullptr);
  EXPECT_EQ(threaded->config.csp, direct.config.csp);
  EXPECT_EQ(threaded->config.icon.rgba, direct.config.icon.rgba);
  EXPECT_EQ(threaded->permissions.size(), direct.permissions.size());
  EXPECT_EQ(threaded->package_info.version, direct.package_info.version);
}

}  // namespace
}  // namespace app
