/*
 * Reaches the display beneath the window: X test functions are looked up at run time so pointer
 * input can be faked, and the screen and the page are written as PNG files. The screen is saved
 * before capture_screen returns, while the page's snapshot arrives later through the main loop,
 * which must keep running until then.
 */
#include "shell/gtk/smoke_display.hpp"

#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace calderix {

FakeInput FakeInput::open() {
  FakeInput in;
  GdkDisplay* gdk = gdk_display_get_default();
  if (!gdk || !GDK_IS_X11_DISPLAY(gdk)) return in;
  // Stays loaded on success, since the two function pointers point into it.
  void* lib = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
  if (!lib) return in;
  in.motion = reinterpret_cast<Motion>(dlsym(lib, "XTestFakeMotionEvent"));
  in.button = reinterpret_cast<Button>(dlsym(lib, "XTestFakeButtonEvent"));
  in.display = gdk_x11_display_get_xdisplay(gdk);
  return in;
}

void capture_screen(WebKitWebView* view) {
  const char* path = std::getenv("CALDERIX_SMOKE_CAPTURE");
  if (!path || !*path) return;
  GdkWindow* root = gdk_get_default_root_window();
  if (GdkPixbuf* shot =
          gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root))) {
    if (gdk_pixbuf_save(shot, path, "png", nullptr, nullptr)) std::fprintf(stderr, "smoke: screen saved to %s\n", path);
    g_object_unref(shot);
  }
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* v, GAsyncResult* result, gpointer) {
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(v), result, nullptr);
        if (!surface) return;
        // The variable is read again because a captureless callback carries no path: "/tmp/a.png"
        // gives "/tmp/a.png.page.png".
        const std::string page = std::string(std::getenv("CALDERIX_SMOKE_CAPTURE")) + ".page.png";
        if (cairo_surface_write_to_png(surface, page.c_str()) == CAIRO_STATUS_SUCCESS)
          std::fprintf(stderr, "smoke: page saved to %s\n", page.c_str());
        cairo_surface_destroy(surface);
      },
      nullptr);
}

}  // namespace calderix
