// Lets `set_app_icon` change the icon of the program's windows: the chosen picture becomes
// the default icon of every window and of the ones already open.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include "desktop/app_icon.hpp"

namespace calderix {
namespace {

void apply_window_icon(std::span<const unsigned char> png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (!loader) return;
  bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  bool ok = written && closed;
  GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) {
    gtk_window_set_default_icon(pixbuf);
    GList* windows = gtk_window_list_toplevels();
    for (GList* w = windows; w; w = w->next) gtk_window_set_icon(GTK_WINDOW(w->data), pixbuf);
    g_list_free(windows);
  }
  g_object_unref(loader);  // an undecodable picture changes nothing
}

// Installed when the desktop program starts; the headless host has no windows to change.
const bool installed = [] {
  set_app_icon_handler(apply_window_icon);
  return true;
}();

}  // namespace
}  // namespace calderix
