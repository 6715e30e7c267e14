// The toplevel's signals of the WebKitGTK backend's windows: its destruction, close requests from the window
// manager, moves, and focus changes, with the focus loss that a popup's grab only seems to be.

#include <gtk/gtk.h>

#include "shell/webkit_runtime.h"

namespace shell {
namespace {

// The popup of this window that holds the keyboard (the list of a select), or none. Its grab reaches
// the window as a loss of the focus, though the desktop's focus stays with the window and the user is
// still working in it. A tooltip is a popup too, but takes nothing.
GtkWindow* open_popup(GtkWindow* gtk) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(gtk));
  GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
  if (keyboard == nullptr || !gdk_display_device_is_grabbed(display, keyboard)) return nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  GtkWindow* open = nullptr;
  for (GList* l = toplevels; l != nullptr && open == nullptr; l = l->next) {
    GtkWindow* other = GTK_WINDOW(l->data);
    if (gtk_window_get_window_type(other) == GTK_WINDOW_POPUP && gtk_window_get_transient_for(other) == gtk &&
        gtk_widget_get_mapped(GTK_WIDGET(other)))
      open = other;
  }
  g_list_free(toplevels);
  return open;
}

// The focus-out of a popup's grab is no loss, but the desktop's focus may go elsewhere while the popup
// is open (another program maps or activates a window), and then the window hears nothing more: the
// focus-in that ends the grab goes to the other program. So when the popup closes, the window that no
// longer holds the desktop's focus has lost it.
void on_popup_closed(GtkWidget* popup, gpointer toplevel) {
  g_signal_handlers_disconnect_by_func(popup, reinterpret_cast<gpointer>(&on_popup_closed), toplevel);
  // The window's own destruction closes its popups; its runtime window is gone by then.
  if (gtk_widget_in_destruction(GTK_WIDGET(toplevel))) return;
  auto* s = static_cast<WindowSignals*>(g_object_get_data(G_OBJECT(toplevel), kSignalsKey));
  if (s != nullptr && !s->window->platform_window().is_focused())
    s->runtime->window_event(*s->window, kWindowFocus, false);
}
void hear_focus_loss_when_closed(GtkWindow* popup, GtkWindow* gtk) {
  // Once per popup, however many focus-outs its grab brought.
  g_signal_handlers_disconnect_by_func(popup, reinterpret_cast<gpointer>(&on_popup_closed), gtk);
  // Tied to the toplevel too, so that a popup outliving it calls nothing.
  g_signal_connect_object(popup, "unmap", G_CALLBACK(&on_popup_closed), gtk, GConnectFlags{});
}

}  // namespace

void WebKitRuntime::connect_window_events(WebKitWindow& window, WindowSignals* signals) {
  GtkWindow* gtk = window.gtk();
  g_signal_connect(gtk, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* s = static_cast<WindowSignals*>(data);
                     s->runtime->remove_window(s->window->label());
                   }),
                   signals);
  // A close from the window manager only asks the page; the window stays unless the program acts.
  g_signal_connect(gtk, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     s->runtime->window_event(*s->window, kWindowCloseRequested, nullptr);
                     return TRUE;
                   }),
                   signals);
  g_signal_connect(gtk, "configure-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     auto position = s->window->platform_window().outer_position();
                     if (position && s->window->last_position != *position) {
                       s->window->last_position = *position;
                       s->runtime->window_event(*s->window, kWindowMoved,
                                                nlohmann::ordered_json{{"x", position->x}, {"y", position->y}});
                     }
                     return FALSE;
                   }),
                   signals);
  g_signal_connect(gtk, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     s->runtime->window_event(*s->window, kWindowFocus, true);
                     return FALSE;
                   }),
                   signals);
  g_signal_connect(gtk, "focus-out-event", G_CALLBACK(+[](GtkWidget* widget, GdkEvent*, gpointer data) -> gboolean {
                     auto* s = static_cast<WindowSignals*>(data);
                     if (GtkWindow* popup = open_popup(GTK_WINDOW(widget))) {
                       hear_focus_loss_when_closed(popup, GTK_WINDOW(widget));
                       return FALSE;
                     }
                     s->runtime->window_event(*s->window, kWindowFocus, false);
                     return FALSE;
                   }),
                   signals);
}


}  // namespace shell
