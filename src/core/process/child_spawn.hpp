// Starting an external program as a supervised child: argv only (never a shell), the given
// environment as its whole environment, its own process group (so a cancel or time-out can
// reach everything it started), an empty signal mask with default dispositions, and no
// descriptor but the three standard ones. The tool runner and the Terraform supervisor both
// start their children here.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/runtime.hpp"

namespace calderix {

struct ChildCommand {
  const std::string& program;                                           // absolute path
  const std::vector<std::string>& arguments;                            // argv[1..]
  const std::vector<std::pair<std::string, std::string>>& environment;  // a later pair of a name wins
  const std::optional<std::string>& working_dir;                        // none: the caller's
};

// Starts the child with in_fd, out_fd and err_fd as its descriptors 0, 1 and 2; answers its
// pid, or -1 when it could not be started.
pid_t spawn_child_in_own_group(const ChildCommand& command, int in_fd, int out_fd, int err_fd);

// Reaps a child that was sent SIGKILL: it ends within moments, so a short poll on the
// runtime's timers does and no thread waits for it.
Task<void> reap_killed_child(pid_t pid);

}  // namespace calderix
