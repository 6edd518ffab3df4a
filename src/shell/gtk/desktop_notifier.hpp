// Desktop notifications through libnotify (GLib and D-Bus only, no window needed). A tagged
// notification is kept and replaced by the next one with its tag; an untagged one lives until
// the server closes it. Main thread (the GLib default context) only.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "shell/gtk/g_object_ptr.hpp"
#include "shell/shell.hpp"

typedef struct _NotifyNotification NotifyNotification;

namespace calderix {

class DesktopNotifier {
 public:
  DesktopNotifier() = default;
  DesktopNotifier(const DesktopNotifier&) = delete;
  DesktopNotifier& operator=(const DesktopNotifier&) = delete;

  // Posts the note; its body is escaped, as servers may read it as markup. on_click runs when
  // the user clicks the notification (its "default" action).
  void notify(const Notification& note, std::function<void()> on_click);

 private:
  std::map<std::string, GObjectPtr<NotifyNotification>> notes_;  // by tag
};

}  // namespace calderix
