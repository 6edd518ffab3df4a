// Starts a desktop helper program (xdg-open and the like) without waiting for it: argv only,
// no shell, found through PATH, in a session of its own. The child is reaped in the background.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace calderix {

// None when the program was started; otherwise the system's reason.
std::optional<std::string> spawn_detached(const std::vector<std::string>& argv);

}  // namespace calderix
