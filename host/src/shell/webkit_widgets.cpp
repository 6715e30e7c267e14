#include "shell/webkit_widgets.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

namespace shell {
namespace {

// The engine's switches that slow or suspend a page while its view is hidden (unmapped, minimised) or
// covered: its timers, also ever more with time, its CSS animations, its web process, and its sounds.
constexpr const char* kBackgroundThrottlingFeatures[] = {
    "HiddenPageDOMTimerThrottling",         "HiddenPageDOMTimerThrottlingAutoIncreases",
    "HiddenPageCSSAnimationSuspension",     "PageVisibilityBasedProcessSuppression",
    "InterruptAudioOnPageVisibilityChange", "RequiresPageVisibilityToPlayAudio",
};

void disable_background_throttling(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    for (const char* throttling : kBackgroundThrottlingFeatures)
      if (id == throttling) webkit_settings_set_feature_enabled(settings, feature, FALSE);
  }
  webkit_feature_list_unref(features);
}

// The engine answers a contextmenu event that the page lets through with a menu of its own (back,
// forward, stop, reload); a desktop program offers no browsing. The event is turned down on its way in,
// before any listener of the page, which still gets it. (Refusing the menu itself, in the view's signal
// for it, leaves the right button held down for the page, which takes the next press for a move.)
constexpr const char* kNoEngineMenu = "addEventListener('contextmenu', (e) => e.preventDefault(), true);";

// The page's CSS pixel made dpi / 96 physical pixels, for the dpi the window is laid out for. The engine
// draws a CSS pixel as the GDK window scale times a zoom of its own, GTK's font dpi over 96, and tells the
// page the window scale alone as its device pixel ratio: the view's zoom level makes up the difference,
// and the page is told the ratio it is drawn at. Kept on the view under kDensityKey.
struct ContentDensity {
  uint32_t dpi = 0;
  WebKitUserScript* script = nullptr;  // the ratio for every later load, at its start
};
constexpr const char* kDensityKey = "glimmer-density";

// Gives the page `ratio` as its device pixel ratio, with a resize event when it changes, as a change of
// monitor brings one.
std::string device_pixel_ratio_script(double ratio) {
  char number[32];
  std::snprintf(number, sizeof number, "%.17g", ratio);
  return std::string("(() => { const ratio = ") + number +
         "; if (window.devicePixelRatio === ratio) return;"
         " Object.defineProperty(window, 'devicePixelRatio', { configurable: true, enumerable: true, get: () => ratio });"
         " dispatchEvent(new Event('resize')); })();";
}

void apply_content_density(WebKitWebView* view) {
  auto* density = static_cast<ContentDensity*>(g_object_get_data(G_OBJECT(view), kDensityKey));
  if (density == nullptr || density->dpi == 0) return;
  const double ratio = density->dpi / 96.0;
  const double window_scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
  const double font_dpi = gdk_screen_get_resolution(gtk_widget_get_screen(GTK_WIDGET(view)));
  const double engine_zoom = font_dpi > 0 ? font_dpi / 96.0 : 1.0;
  const std::string script = device_pixel_ratio_script(ratio);
  // The ratio first, so that the page reads it with the zoom's resize.
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  if (density->script != nullptr) {
    webkit_user_content_manager_remove_script(content, density->script);
    webkit_user_script_unref(density->script);
  }
  density->script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, density->script);
  webkit_web_view_set_zoom_level(view, ratio / (window_scale * engine_zoom));
}

}  // namespace

GtkWindow* make_gtk_window(const WindowConfig& config, const Icon& icon) {
  GtkWindow* gtk = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(gtk, config.title.c_str());
  gtk_window_set_default_size(gtk, static_cast<int>(config.width), static_cast<int>(config.height));
  // GTK sizes a window that the user may not resize by its size request, not by its default size.
  if (!config.resizable)
    gtk_widget_set_size_request(GTK_WIDGET(gtk), static_cast<int>(config.width), static_cast<int>(config.height));
  gtk_window_set_decorated(gtk, config.decorations);
  gtk_window_set_resizable(gtk, config.resizable);
  gtk_window_set_deletable(gtk, config.closable);
  gtk_window_set_skip_taskbar_hint(gtk, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(gtk, config.skip_taskbar);
  gtk_window_set_accept_focus(gtk, config.focusable);
  gtk_window_set_focus_on_map(gtk, config.focus && config.focusable);
  if (config.visible_on_all_workspaces) gtk_window_stick(gtk);
  if (config.min_size || config.max_size) {
    GdkGeometry geometry{};
    int hints = 0;
    if (config.min_size) {
      geometry.min_width = static_cast<int>(config.min_size->width);
      geometry.min_height = static_cast<int>(config.min_size->height);
      hints |= GDK_HINT_MIN_SIZE;
    }
    if (config.max_size) {
      geometry.max_width = static_cast<int>(config.max_size->width);
      geometry.max_height = static_cast<int>(config.max_size->height);
      hints |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(gtk, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  }
  if (config.center) {
    gtk_window_set_position(gtk, GTK_WIN_POS_CENTER);
  } else if (config.position) {
    gtk_window_move(gtk, static_cast<int>(config.position->x), static_cast<int>(config.position->y));
  }
  if (config.transparent) {
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(gtk)))) {
      gtk_widget_set_visual(GTK_WIDGET(gtk), rgba);
    }
    gtk_widget_set_app_paintable(GTK_WIDGET(gtk), TRUE);
  }
  // A native window exists also while hidden, made with the visual. GTK hands keep-above and keep-below
  // to it only when it maps it; set once it exists, they are its state from the start, which it reports
  // while hidden.
  gtk_widget_realize(GTK_WIDGET(gtk));
  gtk_window_set_keep_above(gtk, config.always_on_top);
  gtk_window_set_keep_below(gtk, config.always_on_bottom);
  if (icon.width > 0 && icon.height > 0 && icon.rgba.size() == size_t{icon.width} * icon.height * 4) {
    GBytes* pixels = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(gtk, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(pixels);
  }
  return gtk;
}

WebKitWebView* make_web_view(WebKitWebContext* web_context, const std::string& bridge, const WindowConfig& config) {
  WebKitSettings* settings = webkit_settings_new();
  if (!config.background_throttling) disable_background_throttling(settings);
  // The shaped window paints only partly with accelerated compositing; software compositing keeps
  // WebGL and paints the whole shape.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* script = webkit_user_script_new(bridge.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  WebKitUserScript* no_menu = webkit_user_script_new(kNoEngineMenu, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, no_menu);
  webkit_user_script_unref(no_menu);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "settings", settings,
                                            "user-content-manager", content, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  if (const std::optional<Rgba>& background = config.background_color) {
    GdkRGBA rgba{background->red / 255.0, background->green / 255.0, background->blue / 255.0,
                 background->alpha / 255.0};
    webkit_web_view_set_background_color(view, &rgba);
  }
  return view;
}

void set_content_dpi(WebKitWebView* view, uint32_t dpi) {
  auto* density = static_cast<ContentDensity*>(g_object_get_data(G_OBJECT(view), kDensityKey));
  if (density->dpi == dpi) return;
  density->dpi = dpi;
  apply_content_density(view);
}

// Also when the window scale or GTK's font dpi changes under the view.
void keep_content_density(WebKitWebView* view) {
  g_object_set_data_full(G_OBJECT(view), kDensityKey, new ContentDensity, +[](gpointer p) {
    auto* density = static_cast<ContentDensity*>(p);
    if (density->script != nullptr) webkit_user_script_unref(density->script);
    delete density;
  });
  auto reapply = +[](GObject*, GParamSpec*, gpointer v) { apply_content_density(WEBKIT_WEB_VIEW(v)); };
  g_signal_connect(view, "notify::scale-factor", G_CALLBACK(reapply), view);
  g_signal_connect_object(gtk_settings_get_default(), "notify::gtk-xft-dpi", G_CALLBACK(reapply), view,
                          G_CONNECT_DEFAULT);
}

}  // namespace shell
