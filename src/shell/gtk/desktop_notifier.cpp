/*
 * Creates or updates a libnotify notification, attaches the click action, shows it and answers
 * either nothing or the reason it failed. Tagged notifications stay owned by a map for reuse,
 * while an untagged one holds its own reference until it closes or fails to show. Failures go
 * through one function that logs a reason only when it differs from the last one logged.
 */
#include "shell/gtk/desktop_notifier.hpp"

#include <libnotify/notify.h>

#include <fmt/format.h>

#include "core/app_identity.hpp"
#include "core/files/app_log.hpp"

namespace calderix {

namespace {

// What went wrong, in words a user can act on; the D-Bus error's own text otherwise.
std::string failure_reason(GError* error) {
  if (!error) return "the notification server refused it";
  if (g_dbus_error_is_remote_error(error)) {
    gchar* name = g_dbus_error_get_remote_error(error);
    const std::string remote = name ? name : "";
    g_free(name);
    if (remote == "org.freedesktop.DBus.Error.ServiceUnknown" || remote == "org.freedesktop.DBus.Error.NameHasNoOwner")
      return "no notification server is running";
    // Takes the D-Bus error name off the front of the message, leaving the server's words; the
    // name had to be read before this.
    g_dbus_error_strip_remote_error(error);
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND) || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED))
    return "no session bus to reach a notification server";
  return error->message;
}

}  // namespace

std::optional<std::string> DesktopNotifier::notify(const Notification& note, std::function<void()> on_click) {
  const std::string app_id(kAppId);
  if (!notify_is_initted() && !notify_init(std::string(kProductName).c_str())) {
    return refused("the notification library could not start");
  }
  // Bodies may be read as markup by the notification server; texts from the account are escaped.
  gchar* body = g_markup_escape_text(note.body.c_str(), -1);
  NotifyNotification* n = nullptr;
  if (!note.tag.empty()) {
    if (auto it = notes_.find(note.tag); it != notes_.end()) {
      n = it->second.get();
      notify_notification_update(n, note.title.c_str(), body, app_id.c_str());
      // Without this, a replacement that has no on_click would still run the click callback of the
      // note before it.
      notify_notification_clear_actions(n);
    }
  }
  if (!n) {
    n = notify_notification_new(note.title.c_str(), body, app_id.c_str());
    notify_notification_set_hint_string(n, "desktop-entry", app_id.c_str());
    if (!note.tag.empty()) {
      // The map takes over the reference from the constructor call; n stays a borrowed pointer
      // from here on.
      notes_[note.tag] = GObjectPtr<NotifyNotification>(n);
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
          // The notification owns the heap copy of the callback and frees it through the last
          // argument, so this handler must not delete it.
          if (auto* f = static_cast<Click*>(p); f && *f) (*f)();
        },
        new Click(std::move(on_click)), +[](gpointer p) { delete static_cast<Click*>(p); });
  }
  GError* error = nullptr;
  std::optional<std::string> failure;
  if (!notify_notification_show(n, &error)) failure = failure_reason(error);
  // The reason was copied into a string above, so the error and its text can go now.
  if (error) g_error_free(error);
  if (!failure) {
    last_logged_.clear();
    return std::nullopt;
  }
  if (note.tag.empty()) g_object_unref(n);  // never shown, so never closed
  return refused(std::move(*failure));
}

std::string DesktopNotifier::refused(std::string reason) {
  // Reasons A, A, B, A write three lines; a success in between makes even an equal reason log
  // again.
  if (reason != last_logged_) {
    write_app_log(AppLogLevel::Warn, "notifications", fmt::format("Notification not shown: {}", reason));
    last_logged_ = reason;
  }
  return reason;
}

}  // namespace calderix
