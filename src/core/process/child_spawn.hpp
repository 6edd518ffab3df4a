// Starting an external program as a supervised child: argv only (never a shell), the given
// environment as its whole environment, its own process group (so a cancel or time-out can
// reach everything it started), an empty signal mask with default dispositions, and no
// descriptor but the three standard ones. The tool runner and the Terraform supervisor both
// start their children here.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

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

// The calls a child is waited for and signalled with; tests put their own in.
struct ChildCalls {
  pid_t (*wait)(pid_t, int*, int) = ::waitpid;
  int (*kill)(pid_t, int) = ::kill;
};

// Reaps a child that was sent SIGKILL: it ends within moments, so a short poll on the
// runtime's timers does and no thread waits for it.
Task<void> reap_killed_child(pid_t pid, pid_t (*wait)(pid_t, int*, int) = ::waitpid);

// A started child until it is reaped. A wait retries an interrupted call; a child that some
// other waiter already collected (ECHILD) counts as reaped, with no status to tell. Once
// reaped, the pid may name another process, so it is never waited for or signalled again.
// Dropped before that (time-out, failure, cancellation), it kills the child's process group
// and the child and leaves the reaping to the runtime.
class SupervisedChild {
 public:
  enum class Wait {
    Running,          // not ended yet (only from a wait that does not block)
    Exited,           // ended and reaped here; the status is known
    ReapedElsewhere,  // gone, reaped by another waiter; no status
    Failed,           // the wait itself failed; the child is still ours
  };

  SupervisedChild(pid_t pid, asio::any_io_executor ex, ChildCalls calls = {})
      : pid_(pid), ex_(std::move(ex)), calls_(calls) {}
  SupervisedChild(const SupervisedChild&) = delete;
  SupervisedChild& operator=(const SupervisedChild&) = delete;
  ~SupervisedChild();

  pid_t pid() const { return pid_; }
  bool reaped() const { return reaped_.has_value(); }
  // Waits for the child to end (block) or only looks (no block); `status` is set on Exited.
  Wait wait(int& status, bool block);

 private:
  pid_t pid_;
  asio::any_io_executor ex_;
  ChildCalls calls_;
  std::optional<Wait> reaped_;  // Exited or ReapedElsewhere once reaped
  int status_ = 0;
};

}  // namespace calderix
