// Desktop notifications through libnotify (GLib and D-Bus only, no window needed). A tagged
// notification is kept and replaced by the next one with its tag; an untagged one lives until
// the server closes it. Each carries the program's icon (the hicolor name of its desktop entry)
// and names that entry. A notification the desktop refuses is reported to the caller and in the
// application log (once for a run of the same reason). Main thread (the GLib default context)
// only.
#pragma once

#include <functional>
#include <map>
#include <optional>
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
  // the user clicks the notification (its "default" action). None when the server took it,
  // else the reason ("no notification server is running", or the server's own words).
  std::optional<std::string> notify(const Notification& note, std::function<void()> on_click);

 private:
  // Logs the reason unless it was the last one logged, and answers it.
  std::string refused(std::string reason);

  std::map<std::string, GObjectPtr<NotifyNotification>> notes_;  // by tag
  std::string last_logged_;  // the reason last written to the log; cleared by a success
};

}  // namespace calderix
