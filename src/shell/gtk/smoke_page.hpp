// What the window's self-checks share for driving the page: a callback once the page has loaded
// (again), and the text a page function answered.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <utility>

#include "shell/gtk/gtk_shell.hpp"

namespace calderix {

// Calls on_loaded once, at the next finished load of the window's page.
template <class F>
void after_load(GtkShell& shell, F on_loaded) {
  struct Once {
    F f;
    bool fired = false;
  };
  auto* once = new Once{std::move(on_loaded)};
  g_signal_connect_data(
      shell.web_view(), "load-changed",
      G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
        auto* o = static_cast<Once*>(p);
        if (event != WEBKIT_LOAD_FINISHED || o->fired) return;
        o->fired = true;
        o->f();
      }),
      once, [](gpointer p, GClosure*) { delete static_cast<Once*>(p); }, GConnectFlags(0));
}

// The string a page function called with webkit_web_view_call_async_javascript_function
// answered; empty, with the reason in *error_text, when it threw or did not run.
inline std::string js_result(GObject* view, GAsyncResult* result, std::string* error_text) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    if (error_text) *error_text = error ? error->message : "no result";
    if (error) g_error_free(error);
    return {};
  }
  char* s = jsc_value_to_string(value);
  std::string out = s ? s : "";
  g_free(s);
  g_object_unref(value);
  return out;
}

}  // namespace calderix
