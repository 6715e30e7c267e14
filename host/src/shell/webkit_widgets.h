#pragma once
// The widgets of the WebKitGTK backend's windows: the toplevel as its entry describes it, and the web view in it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/desktop.h"
#include "platform/linux/gtk_window.h"
#include "shell/config.h"
#include "shell/window.h"

namespace shell {

// The page in the view drawn for `dpi`: one CSS pixel of it dpi / 96 physical pixels, told to the page as
// its device pixel ratio. Kept as the window scale and GTK's font dpi change, once keep_content_density
// has set the view up for it.
void set_content_dpi(WebKitWebView* view, uint32_t dpi);
void keep_content_density(WebKitWebView* view);

// A window of the backend: its toplevel, the web view in it, and the platform's operations on the toplevel.
class WebKitWindow final : public Window {
 public:
  WebKitWindow(std::string label, GtkWindow* gtk, WebKitWebView* view)
      : label_(std::move(label)),
        gtk_(gtk),
        view_(view),
        ops_(platform::make_gtk_window(gtk, [view](uint32_t dpi) { set_content_dpi(view, dpi); })) {
    keep_content_density(view);
  }
  const std::string& label() const override { return label_; }
  platform::Window& platform_window() override { return *ops_; }
  GtkWindow* gtk() const { return gtk_; }
  WebKitWebView* view() const { return view_; }
  std::optional<platform::Point> last_position;

 private:
  std::string label_;
  GtkWindow* gtk_;
  WebKitWebView* view_;
  std::unique_ptr<platform::Window> ops_;
};

// The toplevel as the entry describes it, with the default icon; not shown yet.
GtkWindow* make_gtk_window(const WindowConfig& config, const Icon& icon);

// The web view in the program's web context, with the bridge script injected into its top frame, no menu
// of the engine, and the entry's background and throttling.
WebKitWebView* make_web_view(WebKitWebContext* web_context, const std::string& bridge, const WindowConfig& config);

}  // namespace shell
