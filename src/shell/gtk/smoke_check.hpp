// `calderix --smoke`: checks the running window end to end and ends the program with the result.
// The page loads from the embedded assets, one command round-trips through the WebKit bridge and
// an event comes back, a fetch to an outside address is blocked by the security policy, the window
// has the program's icon and no system title bar, the page's title bar drags and maximises the
// window (page events, then the display's own pointer where the X test extension is there),
// dropped files reach the page as a window event, the EC2 workspace lays out its list beside an
// opened instance's detail (it needs an AWS profile "test" whose EC2 endpoint lists instances:
// tests/smoke/window.sh points it at the fake one), and a navigation outside the app is refused
// and logged. With CALDERIX_SMOKE_CAPTURE set, the screen and the page are saved as PNG files.
#pragma once

#include <functional>

#include "shell/gtk/gtk_shell.hpp"

namespace calderix {

struct SmokeHooks {
  std::function<int()> security_lines;             // refused navigations logged so far
  std::function<bool()> log_has_blocked_line;      // the application log holds the refusal
};

// Starts the checks once the page has loaded; calls shell.exit(0) or exit(1) at the end.
void start_smoke_check(GtkShell& shell, SmokeHooks hooks);

// `calderix --smoke-await-link`: once the page has loaded, subscribes to "app-link", prints
// "smoke: ready" and ends with 0 when the event arrives (1 after 60 seconds).
void start_link_wait(GtkShell& shell);

}  // namespace calderix
