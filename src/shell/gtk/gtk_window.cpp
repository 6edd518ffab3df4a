// The window "main": created hidden, with the page's own title bar as its only one (client-side
// decorations without a system title bar), placed on its screen's work area, operated on behalf
// of the pages, and the place files are dropped from other programs.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "core/app_identity.hpp"
#include "shell/gtk/gtk_shell_impl.hpp"
#include "shell/window_placement.hpp"

namespace calderix {

namespace {

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  // Closing the window hides it; the program lives on in the menu bar.
  gtk_widget_hide(widget);
  return TRUE;
}

GObjectPtr<GdkPixbuf> decode_png(std::span<const unsigned char> png) {
  if (png.empty()) return {};
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
  if (!loader) return {};
  const bool written = gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
  if (!written || !closed) return {};
  return GObjectPtr<GdkPixbuf>::ref(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// A drag from another program: the URIs it offers arrive while the pointer moves over the view
// and are kept here until it is dropped.
struct DropState {
  GdkDragContext* context = nullptr;  // identity only
  std::vector<std::string> uris;
  bool dropped = false;
  double x = 0, y = 0;
};

DropState& drop_state(GtkShell::Impl& impl) {
  auto* state = static_cast<DropState*>(g_object_get_data(G_OBJECT(impl.view), "calderix-drop"));
  if (!state) {
    state = new DropState;
    g_object_set_data_full(G_OBJECT(impl.view), "calderix-drop", state,
                           [](gpointer p) { delete static_cast<DropState*>(p); });
  }
  return *state;
}

void on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint, gpointer p) {
  auto& impl = *static_cast<GtkShell::Impl*>(p);
  if (gtk_drag_get_source_widget(context)) return;  // a drag inside the program
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  DropState& drop = drop_state(impl);
  if (drop.context != context) drop = DropState{context};
  drop.uris.clear();
  for (gchar** u = uris; *u; ++u) drop.uris.emplace_back(*u);
  g_strfreev(uris);
  if (drop.dropped) {
    const DropState done = std::exchange(drop, DropState{});
    impl.self.files_dropped(done.uris, done.x, done.y);
  }
}

gboolean on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer p) {
  auto& impl = *static_cast<GtkShell::Impl*>(p);
  if (gtk_drag_get_source_widget(context)) return FALSE;
  DropState& drop = drop_state(impl);
  if (drop.context == context && !drop.uris.empty()) {
    const DropState done = std::exchange(drop, DropState{});
    impl.self.files_dropped(done.uris, x, y);
  } else {
    // No list yet: ask for it; the event goes out when it arrives.
    drop = DropState{context, {}, true, static_cast<double>(x), static_cast<double>(y)};
    gtk_drag_get_data(widget, context, gdk_atom_intern_static_string("text/uri-list"), time);
  }
  return FALSE;  // the view goes on with the drop as well
}

}  // namespace

void GtkShell::Impl::create_window() {
  GtkWidget* widget = gtk_application_window_new(app);
  window = GTK_WINDOW(widget);
  gtk_window_set_title(window, std::string(kProductName).c_str());
  gtk_window_set_default_size(window, 1200, 800);
  GdkGeometry geometry{};
  geometry.min_width = 800;
  geometry.min_height = 600;
  gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  // The page draws the title bar: an empty, hidden title bar widget makes GTK draw the frame
  // itself and ask the window manager for none, so no system title bar is shown.
  gtk_window_set_titlebar(window, gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  if (icon) gtk_window_set_icon(window, icon.get());
  g_signal_connect(widget, "delete-event", G_CALLBACK(on_delete), nullptr);
}

void GtkShell::Impl::apply_icon(std::span<const unsigned char> png) {
  GObjectPtr<GdkPixbuf> pixbuf = decode_png(png);
  if (!pixbuf) return;  // an undecodable picture changes nothing
  gtk_window_set_default_icon(pixbuf.get());
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) gtk_window_set_icon(GTK_WINDOW(w->data), pixbuf.get());
  g_list_free(windows);
  icon = std::move(pixbuf);
}

void GtkShell::Impl::place_window() {
  if (!window) return;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window)))
    monitor = gdk_display_get_monitor_at_window(display, gdk_window);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);  // application pixels (logical)
  const int scale = gdk_monitor_get_scale_factor(monitor);
  WorkArea work{area.x * scale, area.y * scale, static_cast<std::uint32_t>(area.width * scale),
                static_cast<std::uint32_t>(area.height * scale), static_cast<double>(scale)};
  const WindowPlacement p = calderix::place_main_window(work);
  gtk_window_resize(window, static_cast<int>(p.width), static_cast<int>(p.height));
  gtk_window_move(window, p.x / scale, p.y / scale);
}

void GtkShell::Impl::window_op(WindowOp op) {
  if (!window) return;
  switch (op) {
    case WindowOp::Show:
      gtk_widget_show(GTK_WIDGET(window));
      gtk_window_present(window);
      break;
    case WindowOp::Hide:
    case WindowOp::Close:
      gtk_widget_hide(GTK_WIDGET(window));
      break;
    case WindowOp::Focus:
      gtk_window_present(window);
      break;
    case WindowOp::Unminimize:
      gtk_window_deiconify(window);
      break;
    case WindowOp::ToggleMaximize:
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
      break;
    case WindowOp::StartDragging: {
      GdkDisplay* display = gdk_display_get_default();
      GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (!pointer) break;
      gint x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
      break;
    }
  }
}

void GtkShell::Impl::connect_drops() {
  // The handlers run before the view's own, which still sees the drop.
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), this);
}

void GtkShell::files_dropped(const std::vector<std::string>& uris, double x, double y) {
  Json paths = Json::array();
  for (const auto& uri : uris) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path) paths.push_back(path);
    g_free(path);
  }
  if (paths.empty()) return;
  // The position is in physical pixels.
  const int scale = impl_->window ? gtk_widget_get_scale_factor(GTK_WIDGET(impl_->window)) : 1;
  Json payload = {{"paths", std::move(paths)}, {"position", {{"x", x * scale}, {"y", y * scale}}}};
  emit(kDragDropEvent, payload, kMainWindow);
}

}  // namespace calderix
