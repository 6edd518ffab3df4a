// `calderix --smoke-walk`: a page script walks the running window for a while and the window then
// stays up, so that a script outside can watch it idle (tests/smoke/long_day.sh). The script,
// named by $CALDERIX_SMOKE_SCENES, is a function body defining `step(index, seconds, viewWidth)`;
// the window runs it once per step and the step answers {reload} to load the page again first,
// {hideMs} to have the window hidden that long and shown again, {done} after the last step or
// {failed: why}. `seconds` is $CALDERIX_SMOKE_WALK_SECONDS (0 when unset), `viewWidth` the web
// view's width in unzoomed pixels, and `window.__firstFrames` lists what the document's first
// animation frames showed. Each answer goes to stderr; stdout gets "smoke: walked" at the
// end, or "smoke: walk failed: <why>".
#pragma once

#include "shell/gtk/gtk_shell.hpp"

namespace calderix {

void start_smoke_walk(GtkShell& shell);

}  // namespace calderix
