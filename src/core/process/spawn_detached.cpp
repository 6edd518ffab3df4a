/*
 * Starts a program through a short-lived middle process, which opens its own session, forks again
 * and lets that second child execute the program. Failures come back in two ways: an errno through
 * a close-on-exec pipe, and the middle's exit status. The caller reads the pipe first and then
 * reaps the middle, so it blocks for up to the watch time when one is given.
 */
#include "core/process/spawn_detached.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>

#include "core/process/executable_lookup.hpp"

extern char** environ;

namespace calderix {

namespace {

// Exit statuses of the middle process, which only forks the program and watches it.
constexpr int kStarted = 0;
constexpr int kForkFailed = 1;
constexpr int kEndedUnsuccessfully = 2;

// What runs between fork and exec must be async-signal-safe: no allocation, no locks.

void write_errno(int fd, int error) {
  // An int fits within a pipe's atomic write size, so it arrives whole or not at all.
  while (::write(fd, &error, sizeof error) < 0 && errno == EINTR) {
  }
}

std::int64_t monotonic_ms() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// Waits up to `watch_ms` for the program to end; the middle process's exit status.
int watch_program(pid_t pid, std::int64_t watch_ms) {
  const std::int64_t deadline = monotonic_ms() + watch_ms;
  // Becomes readable when the program ends, so poll wakes at once; where it cannot be opened, the
  // loop naps 5 ms between looks.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    // Death by a signal counts as a failure, like a nonzero exit.
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? kStarted : kEndedUnsuccessfully;
    if (r < 0 && errno != EINTR) return kStarted;
    const std::int64_t left = deadline - monotonic_ms();
    // Still running at the deadline means started. Leaving here also keeps a negative timeout,
    // which waits forever, from poll.
    if (left <= 0) return kStarted;
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    } else {
      const timespec step{0, 5'000'000};
      ::nanosleep(&step, nullptr);
    }
  }
}

// The signal mask and ignored signals survive exec, so both are reset before the second fork. The
// middle closes its pipe end before watching; otherwise the caller's read would last as long as
// the watch.
[[noreturn]] void run_middle(const char* program, char* const* argv, int error_fd, std::int64_t watch_ms) {
  ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) ::sigaction(sig, &dfl, nullptr);
  }
  const pid_t pid = ::fork();
  if (pid < 0) {
    write_errno(error_fd, errno);
    ::_exit(kForkFailed);
  }
  if (pid == 0) {
    ::execve(program, argv, environ);
    // Reached only when execve failed, as it does not return on success.
    write_errno(error_fd, errno);
    ::_exit(127);
  }
  ::close(error_fd);
  ::_exit(watch_ms > 0 ? watch_program(pid, watch_ms) : kStarted);
}

}  // namespace

std::optional<std::string> spawn_detached(const std::vector<std::string>& argv, std::chrono::milliseconds watch) {
  if (argv.empty()) return std::string("nothing to start");
  std::string program = argv[0];
  if (program.find('/') == std::string::npos) {
    // execve does not search PATH, so a bare name is resolved here; the program still sees argv[0]
    // as given.
    const char* path = std::getenv("PATH");
    auto found = find_on_path(program, path ? path : "");
    if (!found) return std::string(std::strerror(ENOENT));
    program = std::move(*found);
  }
  // Everything the children need is built before fork.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) return std::string(std::strerror(errno));

  const pid_t middle = ::fork();
  if (middle < 0) {
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(errors[0]);
    ::close(errors[1]);
    return std::string(std::strerror(error));
  }
  if (middle == 0) {
    ::close(errors[0]);
    run_middle(program.c_str(), args.data(), errors[1], watch.count());
  }
  ::close(errors[1]);
  // End of file once the program has been executed (the pipe closes on exec) or has failed to be.
  int error = 0;
  // The parent's own write end is closed by now; left open, it would keep this read from seeing
  // end of file.
  ssize_t got;
  while ((got = ::read(errors[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(errors[0]);
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  // Tested before the status because a watched exec failure gives both: exit 127 makes the middle
  // answer kEndedUnsuccessfully, while the errno names the cause.
  if (got == static_cast<ssize_t>(sizeof error)) return std::string(std::strerror(error));
  if (!WIFEXITED(status) || WEXITSTATUS(status) == kForkFailed) return std::string("the program could not be started");
  if (WEXITSTATUS(status) == kEndedUnsuccessfully) {
    return fmt::format("{} ended at once with a failure", argv[0]);
  }
  return std::nullopt;
}

}  // namespace calderix
