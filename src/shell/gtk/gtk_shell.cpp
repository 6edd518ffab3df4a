#include "shell/gtk/gtk_shell.hpp"

#include <libnotify/notify.h>

#include <cstdio>

#include "shell/app_identity.hpp"
#include "shell/bridge_wire.hpp"
#include "shell/gtk/page_scheme.hpp"
#include "shell/window_placement.hpp"

namespace calderix {

namespace {

// Runs in every page before its own scripts: marks the page as inside the desktop shell and turns
// alert and confirm into native dialogs (alert does not wait; confirm answers a promise).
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
})();)JS";

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

bool is_app_page(const char* uri) {
  if (!uri) return false;
  static const std::string prefix = fmt::format("{}://{}/", kPageScheme, kPageHost);
  return std::string_view(uri).starts_with(prefix);
}

template <class F>
void connect_once(gpointer instance, const char* signal, F* heap_fn, GCallback cb) {
  g_signal_connect_data(instance, signal, cb, heap_fn, [](gpointer p, GClosure*) { delete static_cast<F*>(p); },
                        GConnectFlags(0));
}

}  // namespace

GtkShell::GtkShell(GtkApplication* app, GtkShellOptions options)
    : app_(app),
      options_(std::move(options)),
      bridge_(
          *this, [this](std::function<void()> f) { run_on_main(std::move(f)); },
          [this](Json items) { deliver(items); }) {}

GtkShell::~GtkShell() {
  for (auto& [tag, note] : notes_) g_object_unref(note);
  if (content_) g_object_unref(content_);
  if (context_) g_object_unref(context_);
}

void GtkShell::create_main_window() {
  GtkWidget* window = gtk_application_window_new(app_);
  window_ = GTK_WINDOW(window);
  gtk_window_set_title(window_, std::string(kProductName).c_str());
  gtk_window_set_default_size(window_, 1200, 800);
  GdkGeometry geometry{};
  geometry.min_width = 800;
  geometry.min_height = 600;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);

  const std::string data_dir = options_.web_data_dir.string();
  const std::string cache_dir = options_.web_cache_dir.string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.empty() ? nullptr : data_dir.c_str(), "base-cache-directory",
      cache_dir.empty() ? nullptr : cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  register_page_scheme(context_);

  content_ = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content_, "calderix", nullptr);
  g_signal_connect(content_, "script-message-with-reply-received::calderix", G_CALLBACK(on_script_message), this);
  WebKitUserScript* script = webkit_user_script_new(kStartScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager", content_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
                     webkit_web_view_reload(view);
                   }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));  // the window itself stays hidden until set-up shows it
  webkit_web_view_load_uri(view_, std::string(kStartUrl).c_str());
}

void GtkShell::place_main_window() {
  if (!window_) return;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return;
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_)))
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
  gtk_window_resize(window_, static_cast<int>(p.width), static_cast<int>(p.height));
  gtk_window_move(window_, p.x / scale, p.y / scale);
}

std::optional<int> GtkShell::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}

bool GtkShell::restart_requested() const {
  std::lock_guard lock(mu_);
  return restart_;
}

gboolean GtkShell::on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  // Closing the window hides it; the program lives on in the menu bar.
  gtk_widget_hide(widget);
  return TRUE;
}

gboolean GtkShell::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                     gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  std::string text;
  if (jsc_value_is_string(value)) {
    char* s = jsc_value_to_string(value);
    text = s ? s : "";
    g_free(s);
  }
  JSCContext* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  webkit_script_message_reply_ref(reply);
  auto call = parse_wire_call(text);
  const std::int64_t id = call ? call->id : 0;
  // The answer may come from any thread; WebKit is touched on the main thread only.
  ReplyHandle handle([self, reply, js, id](bool ok, Json answer) {
    std::string out = wire_reply(id, ok, answer);
    self->run_on_main([reply, js, out = std::move(out)] {
      JSCValue* result = jsc_value_new_string(js, out.c_str());
      webkit_script_message_reply_return_value(reply, result);
      g_object_unref(result);
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
  if (!call) {
    handle.reject("The call is not a valid message.");
    return TRUE;
  }
  // Only the app's own pages reach the back end: the navigation lock keeps every frame on them
  // and the policy admits no other frames; the view's document must be ours.
  const CallSource source{std::string(kMainWindow), is_app_page(webkit_web_view_get_uri(self->view_))};
  self->bridge_.handle(source, call->cmd, std::move(call->args), handle);
  return TRUE;
}

gboolean GtkShell::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool allowed = block_navigation(uri ? uri : "", self->options_.security_log);
  if (!allowed || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The program opens no second window.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

void GtkShell::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer p) {
  auto* self = static_cast<GtkShell*>(p);
  // A new document: the subscriptions of the old one are gone with it.
  if (event == WEBKIT_LOAD_COMMITTED) self->bridge_.page_loaded(kMainWindow);
}

void GtkShell::deliver(const Json& items) {
  if (!view_) return;
  const std::string script =
      "window.__CALDERIX__&&window.__CALDERIX__.deliver&&window.__CALDERIX__.deliver(" + dump_json(items) + ")";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkShell::emit(std::string_view event, const Json& payload, std::string_view window) {
  bridge_.emit(event, payload, window);
}

void GtkShell::window_op(std::string_view window, WindowOp op) {
  if (window != kMainWindow) return;
  run_on_main([this, op] { window_op_on_main(op); });
}

void GtkShell::window_op_on_main(WindowOp op) {
  if (!window_) return;
  switch (op) {
    case WindowOp::Show:
      gtk_widget_show(GTK_WIDGET(window_));
      gtk_window_present(window_);
      break;
    case WindowOp::Hide:
    case WindowOp::Close:
      gtk_widget_hide(GTK_WIDGET(window_));
      break;
    case WindowOp::Focus:
      gtk_window_present(window_);
      break;
    case WindowOp::Unminimize:
      gtk_window_deiconify(window_);
      break;
    case WindowOp::ToggleMaximize:
      if (gtk_window_is_maximized(window_))
        gtk_window_unmaximize(window_);
      else
        gtk_window_maximize(window_);
      break;
    case WindowOp::StartDragging: {
      GdkDisplay* display = gdk_display_get_default();
      GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
      GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
      if (!pointer) break;
      gint x = 0, y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      gtk_window_begin_move_drag(window_, 1, x, y, GDK_CURRENT_TIME);
      break;
    }
  }
}

void GtkShell::set_zoom(std::string_view window, double factor) {
  if (window != kMainWindow) return;
  run_on_main([this, factor] {
    if (view_) webkit_web_view_set_zoom_level(view_, factor);
  });
}

void GtkShell::message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) {
  run_on_main([this, dialog, done = std::move(done)]() mutable {
    GtkMessageType type = dialog.confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO;
    if (dialog.kind == DialogKind::Warning) type = GTK_MESSAGE_WARNING;
    if (dialog.kind == DialogKind::Error) type = GTK_MESSAGE_ERROR;
    GtkWindow* parent = window_ && gtk_widget_get_visible(GTK_WIDGET(window_)) ? window_ : nullptr;
    // "%s": the message is plain text, never a format or markup.
    GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                            type, GTK_BUTTONS_NONE, "%s", dialog.message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), dialog.title.c_str());
    if (dialog.confirm) {
      gtk_dialog_add_button(GTK_DIALOG(box), dialog.cancel_label.empty() ? "_Cancel" : dialog.cancel_label.c_str(),
                            GTK_RESPONSE_CANCEL);
    }
    gtk_dialog_add_button(GTK_DIALOG(box), dialog.ok_label.empty() ? "_OK" : dialog.ok_label.c_str(), GTK_RESPONSE_OK);
    using Done = std::function<void(bool)>;
    connect_once(box, "response", new Done(std::move(done)),
                 G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                   Done f = std::move(*static_cast<Done*>(p));
                   gtk_widget_destroy(GTK_WIDGET(d));
                   if (f) f(response == GTK_RESPONSE_OK);
                 }));
    gtk_widget_show(box);
  });
}

void GtkShell::file_dialog(const FileDialog& dialog,
                           std::function<void(std::optional<std::vector<std::string>>)> done) {
  run_on_main([this, dialog, done = std::move(done)]() mutable {
    const GtkFileChooserAction action = dialog.save        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(dialog.title.empty() ? nullptr : dialog.title.c_str(), window_, action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_file_chooser_set_select_multiple(chooser, dialog.multiple && !dialog.save);
    if (dialog.save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!dialog.default_path.empty()) {
      const std::filesystem::path path(dialog.default_path);
      if (path.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, path.parent_path().c_str());
      if (dialog.save && path.has_filename()) gtk_file_chooser_set_current_name(chooser, path.filename().c_str());
    }
    for (const auto& filter : dialog.filters) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filter.name.c_str());
      for (const auto& ext : filter.extensions) gtk_file_filter_add_pattern(f, ext == "*" ? "*" : ("*." + ext).c_str());
      gtk_file_chooser_add_filter(chooser, f);
    }
    using Done = std::function<void(std::optional<std::vector<std::string>>)>;
    connect_once(native, "response", new Done(std::move(done)),
                 G_CALLBACK(+[](GtkNativeDialog* n, gint response, gpointer p) {
                   Done f = std::move(*static_cast<Done*>(p));
                   std::optional<std::vector<std::string>> paths;
                   if (response == GTK_RESPONSE_ACCEPT) {
                     paths.emplace();
                     GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(n));
                     for (GSList* it = files; it; it = it->next) {
                       paths->emplace_back(static_cast<char*>(it->data));
                       g_free(it->data);
                     }
                     g_slist_free(files);
                   }
                   g_object_unref(n);
                   if (f) f(std::move(paths));
                 }));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  });
}

void GtkShell::set_clipboard_text(std::string text) {
  run_on_main([text = std::move(text)] {
    GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
    gtk_clipboard_set_text(clipboard, text.c_str(), static_cast<gint>(text.size()));
    gtk_clipboard_store(clipboard);
  });
}

void GtkShell::notify(const Notification& note, std::function<void()> on_click) {
  run_on_main([this, note, on_click = std::move(on_click)] {
    if (!notify_is_initted() && !notify_init(std::string(kProductName).c_str())) return;
    // Bodies may be read as markup by the notification server; texts from the account are escaped.
    gchar* body = g_markup_escape_text(note.body.c_str(), -1);
    NotifyNotification* n = nullptr;
    if (!note.tag.empty()) {
      if (auto it = notes_.find(note.tag); it != notes_.end()) {
        n = it->second;
        notify_notification_update(n, note.title.c_str(), body, nullptr);
        notify_notification_clear_actions(n);
      }
    }
    if (!n) {
      n = notify_notification_new(note.title.c_str(), body, nullptr);
      if (!note.tag.empty()) {
        notes_[note.tag] = n;
      } else {
        g_signal_connect(n, "closed", G_CALLBACK(+[](NotifyNotification* self, gpointer) { g_object_unref(self); }),
                         nullptr);
      }
    }
    g_free(body);
    if (on_click) {
      using Click = std::function<void()>;
      notify_notification_add_action(
          n, "default", "Open",
          +[](NotifyNotification*, char*, gpointer p) {
            if (auto* f = static_cast<Click*>(p); f && *f) (*f)();
          },
          new Click(on_click), +[](gpointer p) { delete static_cast<Click*>(p); });
    }
    GError* error = nullptr;
    if (!notify_notification_show(n, &error) && error) {
      std::fprintf(stderr, "calderix: notification not shown: %s\n", error->message);
    }
    if (error) g_error_free(error);
  });
}

bool GtkShell::set_tray(const std::optional<TrayModel>& model) {
  if (on_main_thread()) return tray_.set(model);
  run_on_main([this, model] { tray_.set(model); });
  return true;
}

void GtkShell::on_tray_click(std::function<void(const std::string& id)> handler) {
  run_on_main([this, handler = std::move(handler)]() mutable { tray_.on_click(std::move(handler)); });
}

void GtkShell::open_url(std::string url) {
  // Detached, argv only: the URL is never read by a shell.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), url.data(), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL),
                     nullptr, nullptr, nullptr, &error)) {
    std::fprintf(stderr, "calderix: could not start xdg-open: %s\n", error ? error->message : "unknown");
  }
  if (error) g_error_free(error);
}

Channel GtkShell::open_channel(std::string_view ref) { return bridge_.open_channel(ref); }

void GtkShell::run_on_main(std::function<void()> f) {
  using Fn = std::function<void()>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        try {
          (*static_cast<Fn*>(p))();
        } catch (const std::exception& e) {
          std::fprintf(stderr, "calderix: main-thread task failed: %s\n", e.what());
        } catch (...) {
          std::fprintf(stderr, "calderix: main-thread task failed\n");
        }
        return G_SOURCE_REMOVE;
      },
      new Fn(std::move(f)), [](gpointer p) { delete static_cast<Fn*>(p); });
}

void GtkShell::exit(int code) {
  {
    std::lock_guard lock(mu_);
    if (!exit_code_) exit_code_ = code;
  }
  run_on_main([this] { quit_on_main(); });
}

void GtkShell::restart() {
  {
    std::lock_guard lock(mu_);
    restart_ = true;
  }
  exit(0);
}

void GtkShell::quit_on_main() {
  if (quitting_) return;
  quitting_ = true;
  if (exit_hook_) exit_hook_();
  g_application_quit(G_APPLICATION(app_));
}

}  // namespace calderix
