// Starts a desktop helper program (xdg-open, a terminal and the like) without waiting for it:
// argv only, no shell, found through PATH, in a session of its own. The program runs as a
// grandchild that the system re-parents, so nothing here has to reap it later.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace calderix {

// None when the program was started; otherwise the reason (the system's words). With a watch
// period, a program that ends unsuccessfully within it counts as not started; one still
// running at its end, or ending with status 0, counts as started. The call returns as soon as
// that is known, so at most after the watch period.
std::optional<std::string> spawn_detached(const std::vector<std::string>& argv,
                                          std::chrono::milliseconds watch = std::chrono::milliseconds(0));

}  // namespace calderix
