#include "shell/webkit_widgets.h"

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

}  // namespace shell
