// A file descriptor closed when its holder goes unless released, and a close-on-exec pipe made
// into two of them: the ends a parent keeps or hands to a child it starts.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace calderix {

struct OwnedFd {
  int fd = -1;

  OwnedFd() = default;
  explicit OwnedFd(int f) : fd(f) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }

  // Closes the descriptor now.
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  // Hands the descriptor over to a new owner.
  int release() { return std::exchange(fd, -1); }
};

// Opens a close-on-exec pipe into the two ends (each closing what it held); false when none
// could be made.
inline bool make_pipe(OwnedFd& read_end, OwnedFd& write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset();
  write_end.reset();
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

}  // namespace calderix
