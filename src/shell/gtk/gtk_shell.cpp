/*
 * Carries the shell's public calls to one implementation object that holds the window, web view,
 * page bridge, tray and notifier. Work on windows, dialogs, the clipboard and notifications is
 * posted to the GLib main loop, so those calls return before it is done and report through
 * callbacks. The exit code and restart flag are kept under a mutex instead. Ending runs one way:
 * restart sets its flag and calls exit, exit stores a code and posts quit, and quit runs the exit
 * hook and stops the application.
 */
#include "shell/gtk/gtk_shell.hpp"

#include <cstdio>

#include "shell/gtk/gtk_shell_impl.hpp"

namespace calderix {

// Asks who owns the default context, which a thread does while it runs the loop; before that even
// the main thread can get false.
bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

GtkShell::Impl::Impl(GtkShell& shell, GtkApplication* application, GtkShellOptions opts)
    : self(shell),
      app(application),
      options(std::move(opts)),
      bridge(
          shell, [&shell](std::function<void()> f) { shell.run_on_main(std::move(f)); },
          [this](Json items) { deliver(items); }) {}

void GtkShell::Impl::quit() {
  // Several exit calls each post a quit, and this flag makes the hook run only once.
  if (quitting) return;
  quitting = true;
  // Set before the hook, so takes_main_tasks already answers false while the hook runs.
  loop_ending = true;
  if (exit_hook) exit_hook();
  g_application_quit(G_APPLICATION(app));
}

GtkShell::GtkShell(GtkApplication* app, GtkShellOptions options)
    : impl_(std::make_unique<Impl>(*this, app, std::move(options))) {
  impl_->apply_icon(impl_->options.window_icon);  // every window from now on
}

GtkShell::~GtkShell() = default;

PageBridge& GtkShell::bridge() { return impl_->bridge; }

void GtkShell::create_main_window() {
  impl_->create_window();
  impl_->create_web_view();
  impl_->connect_drops();
}

GtkWindow* GtkShell::main_window() const { return impl_->window; }
WebKitWebView* GtkShell::web_view() const { return impl_->view; }
void GtkShell::place_main_window() { impl_->place_window(); }

std::optional<int> GtkShell::exit_code() const {
  std::lock_guard lock(impl_->mu);
  return impl_->exit_code;
}

bool GtkShell::restart_requested() const {
  std::lock_guard lock(impl_->mu);
  return impl_->restart;
}

void GtkShell::on_exit(std::function<void()> f) { impl_->exit_hook = std::move(f); }

void GtkShell::emit_impl(std::string_view event, const Json& payload, std::string_view window) {
  impl_->bridge.emit(event, payload, window);
}

void GtkShell::window_op_impl(WindowOp op) {
  run_on_main([this, op] { impl_->window_op(op); });
}

bool GtkShell::set_zoom_impl(double factor) {
  run_on_main([this, factor] { impl_->set_zoom(factor); });
  return true;
}

void GtkShell::set_window_icon_impl(std::span<const unsigned char> png) {
  // Only the span is captured, not its bytes, so the picture must stay in memory until the task
  // has run.
  run_on_main([this, png] { impl_->apply_icon(png); });
}

void GtkShell::message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) {
  // The dialog is copied into the task, as the caller's object may be gone by the time it runs.
  run_on_main([this, dialog, done = std::move(done)]() mutable { impl_->message_dialog(dialog, std::move(done)); });
}

void GtkShell::file_dialog(const FileDialog& dialog,
                           std::function<void(std::optional<std::vector<std::string>>)> done) {
  run_on_main([this, dialog, done = std::move(done)]() mutable { impl_->file_dialog(dialog, std::move(done)); });
}

void GtkShell::answer_next_file_dialog(std::vector<std::string> paths) { impl_->next_dialog_answer = std::move(paths); }

void GtkShell::set_clipboard_text(std::string text) {
  run_on_main([this, text = std::move(text)] { impl_->set_clipboard_text(text); });
}

void GtkShell::notify(const Notification& note, std::function<void()> on_click, NotifyShown shown) {
  run_on_main([this, note, on_click = std::move(on_click), shown = std::move(shown)] {
    auto failure = impl_->notifier.notify(note, on_click);
    if (shown) shown(std::move(failure));
  });
}

bool GtkShell::set_tray_impl(const std::optional<TrayModel>& model) {
  // On the main thread the caller gets the tray's own result; from another thread, true means only
  // that the change was posted.
  if (on_main_thread()) return impl_->tray.set(model);
  run_on_main([this, model] { impl_->tray.set(model); });
  return true;
}

void GtkShell::on_tray_click(std::function<void(const std::string& id)> handler) {
  run_on_main([this, handler = std::move(handler)]() mutable { impl_->tray.on_click(std::move(handler)); });
}

Channel GtkShell::open_channel(std::string_view ref) { return impl_->bridge.open_channel(ref); }

bool GtkShell::takes_main_tasks() const { return !impl_->loop_ending; }

void GtkShell::run_on_main(std::function<void()> f) {
  using Fn = std::function<void()>;
  // The task is queued even when the caller is on the main thread, so it never runs inside this
  // call. Tasks share one priority and run in the order they were posted.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        // An exception must not travel through GLib's C code, so it ends here with a line on
        // stderr and the loop goes on.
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
    std::lock_guard lock(impl_->mu);
    // The first code wins: exit(2) followed by exit(0) leaves 2.
    if (!impl_->exit_code) impl_->exit_code = code;
  }
  run_on_main([this] { impl_->quit(); });
}

void GtkShell::restart() {
  {
    std::lock_guard lock(impl_->mu);
    impl_->restart = true;
  }
  // exit takes the same mutex, so the block above must have released it. After an earlier exit(3)
  // the code stays 3, with the restart flag set.
  exit(0);
}

}  // namespace calderix
