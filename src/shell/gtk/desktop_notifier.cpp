#include "shell/gtk/desktop_notifier.hpp"

#include <libnotify/notify.h>

#include <cstdio>

#include "core/app_identity.hpp"

namespace calderix {

void DesktopNotifier::notify(const Notification& note, std::function<void()> on_click) {
  if (!notify_is_initted() && !notify_init(std::string(kProductName).c_str())) return;
  // Bodies may be read as markup by the notification server; texts from the account are escaped.
  gchar* body = g_markup_escape_text(note.body.c_str(), -1);
  NotifyNotification* n = nullptr;
  if (!note.tag.empty()) {
    if (auto it = notes_.find(note.tag); it != notes_.end()) {
      n = it->second.get();
      notify_notification_update(n, note.title.c_str(), body, nullptr);
      notify_notification_clear_actions(n);
    }
  }
  if (!n) {
    n = notify_notification_new(note.title.c_str(), body, nullptr);
    if (!note.tag.empty()) {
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
          if (auto* f = static_cast<Click*>(p); f && *f) (*f)();
        },
        new Click(std::move(on_click)), +[](gpointer p) { delete static_cast<Click*>(p); });
  }
  GError* error = nullptr;
  if (!notify_notification_show(n, &error) && error) {
    std::fprintf(stderr, "calderix: notification not shown: %s\n", error->message);
  }
  if (error) g_error_free(error);
}

}  // namespace calderix
