// The web view on the embedded pages: its persistent data, the page scheme, the start script,
// the bridge's message handler in and the event deliveries out, and the navigation lock.
#include <cstdio>

#include "core/app_identity.hpp"
#include "shell/bridge_wire.hpp"
#include "shell/gtk/gtk_shell_impl.hpp"
#include "shell/gtk/page_scheme.hpp"

namespace calderix {

namespace {

// Runs in every page before its own scripts: marks the page as inside the desktop shell, turns
// alert and confirm into native dialogs (alert does not wait; confirm answers a promise), and
// makes an element marked `data-drag-region` move the window (a press and a move drag it, a
// double click maximises or restores it; controls inside the region keep their clicks).
constexpr const char* kStartScript = R"JS((function () {
  if (window.__CALDERIX__ === undefined) window.__CALDERIX__ = { transport: "webkit" };
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.calderix;
  if (!handler) return;
  var next = -1;
  function call(cmd, args) {
    return handler.postMessage(JSON.stringify({ id: next--, cmd: cmd, args: args })).then(function (raw) {
      return typeof raw === "string" ? JSON.parse(raw) : raw;
    });
  }
  function text(args) { return args.length ? String(args[0]) : ""; }
  window.alert = function () { call("plugin:dialog|message", { message: text(arguments) }).catch(function () {}); };
  window.confirm = function () {
    return call("plugin:dialog|confirm", { message: text(arguments) }).then(
      function (r) { return r.ok === true && r.value === true; },
      function () { return false; });
  };
  var controls = 'button, a[href], input, select, textarea, label, summary, [role="button"], [role="combobox"],' +
    ' [role="menuitem"], [role="tab"], [contenteditable=""], [contenteditable="true"]';
  function inDragRegion(target) {
    for (var n = target instanceof Element ? target : null; n; n = n.parentElement) {
      if (n.hasAttribute("data-drag-region")) return true;
      if (n.matches(controls)) return false;
    }
    return false;
  }
  var pressed = null;
  document.addEventListener("mousedown", function (e) {
    pressed = null;
    if (e.button !== 0 || !inDragRegion(e.target)) return;
    e.preventDefault();
    if (e.detail === 2) {
      call("plugin:window|internal_toggle_maximize", {}).catch(function () {});
      return;
    }
    pressed = { x: e.screenX, y: e.screenY };
  }, true);
  document.addEventListener("mousemove", function (e) {
    if (!pressed || (e.buttons & 1) === 0) { pressed = null; return; }
    if (Math.abs(e.screenX - pressed.x) + Math.abs(e.screenY - pressed.y) < 2) return;
    pressed = null;
    call("plugin:window|start_dragging", {}).catch(function () {});
  }, true);
  document.addEventListener("mouseup", function () { pressed = null; }, true);
})();)JS";

bool is_app_page(const char* uri) {
  if (!uri) return false;
  static const std::string prefix = fmt::format("{}://{}/", kPageScheme, kPageHost);
  return std::string_view(uri).starts_with(prefix);
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer p) {
  auto* impl = static_cast<GtkShell::Impl*>(p);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  // Both are released on the main thread, after the answer went back.
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  auto call = parse_wire_call(text);
  const std::int64_t id = call ? call->id : 0;
  // The answer may come from any thread; WebKit is touched on the main thread only.
  GtkShell& shell = impl->self;
  ReplyHandle handle(ReplyHandle::DetailedSink([&shell, reply, js, id](bool ok, Json answer, const Json& failure) {
    std::string out = wire_reply(id, ok, answer, {}, failure);
    shell.run_on_main([reply, js, out = std::move(out)] {
      GObjectPtr<JSCContext> context(js);
      GObjectPtr<JSCValue> result(jsc_value_new_string(js, out.c_str()));
      webkit_script_message_reply_return_value(reply, result.get());
      webkit_script_message_reply_unref(reply);
    });
  }));
  if (!call) {
    handle.reject(std::string(kNotAValidCall));
    return TRUE;
  }
  // Only the app's own pages reach the back end: the navigation lock keeps every frame on them
  // and the policy admits no other frames; the view's document must be ours.
  const CallSource source{std::string(kMainWindow), is_app_page(webkit_web_view_get_uri(impl->view))};
  impl->bridge.handle(source, std::move(call->cmd), std::move(call->args), handle);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer p) {
  auto* impl = static_cast<GtkShell::Impl*>(p);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool allowed = block_navigation(uri ? uri : "", impl->options.security_log);
  if (!allowed || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The program opens no second window.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer p) {
  // A new document: the subscriptions of the old one are gone with it.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<GtkShell::Impl*>(p)->bridge.page_loaded(kMainWindow);
}

}  // namespace

void GtkShell::Impl::create_web_view() {
  const std::string data_dir = options.web_data_dir.string();
  const std::string cache_dir = options.web_cache_dir.string();
  GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
      "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
      cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr));
  context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
  register_page_scheme(context.get());

  content.reset(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), "calderix", nullptr);
  g_signal_connect(content.get(), "script-message-with-reply-received::calderix", G_CALLBACK(on_script_message),
                   this);
  WebKitUserScript* script = webkit_user_script_new(kStartScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);

  view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Without a GPU, accelerated compositing runs OpenGL in software (llvmpipe): compositing on the
  // CPU draws the same pages with a web process about 200 MB smaller and switches no slower.
  if (options.draw_without_gpu)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason, gpointer) {
                     webkit_web_view_reload(v);
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));  // the window itself stays hidden until set-up shows it
  webkit_web_view_load_uri(view, std::string(kStartUrl).c_str());
}

void GtkShell::Impl::deliver(const Json& items) {
  if (!view) return;
  const std::string script =
      "window.__CALDERIX__&&window.__CALDERIX__.deliver&&window.__CALDERIX__.deliver(" + dump_json(items) + ")";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkShell::Impl::set_zoom(double factor) {
  if (view) webkit_web_view_set_zoom_level(view, factor);
}

}  // namespace calderix
