#include "core/process/spawn_detached.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace calderix {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

TEST(SpawnDetached, StartsWatchesAndReportsFailures) {
  struct Case {
    std::vector<std::string> argv;
    milliseconds watch;
    std::optional<std::string> answer;
  };
  const Case cases[] = {
      {{"/bin/sh", "-c", "exit 0"}, milliseconds(0), std::nullopt},
      {{"sh", "-c", "exit 0"}, milliseconds(0), std::nullopt},  // found through PATH
      // Unwatched, a failure after the start is not seen; watched (for long), it is, at once.
      {{"/bin/sh", "-c", "exit 3"}, milliseconds(0), std::nullopt},
      {{"/bin/sh", "-c", "exit 3"}, minutes(5), "/bin/sh ended at once with a failure"},
      {{"/bin/sh", "-c", "kill -9 $$"}, minutes(5), "/bin/sh ended at once with a failure"},
      {{"/bin/sh", "-c", "exit 0"}, minutes(5), std::nullopt},
      // Still running when the watch ends.
      {{"/bin/sleep", "1"}, milliseconds(20), std::nullopt},
      {{"calderix-no-such-program"}, milliseconds(0), "No such file or directory"},
      {{"/nonexistent/program"}, milliseconds(0), "No such file or directory"},
      {{"/tmp"}, minutes(5), "Permission denied"},  // a folder
      {{}, milliseconds(0), "nothing to start"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(spawn_detached(c.argv, c.watch), c.answer) << (c.argv.empty() ? "" : c.argv.back());
  }
}

// The program is no child of this process: once the call returns there is nothing to reap.
TEST(SpawnDetached, LeavesNoChildBehind) {
  char name[] = "/tmp/calderix-spawn-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(name);
  const std::string fifo = (dir / "pid").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(spawn_detached({"/bin/sh", "-c", "echo $$ > '" + fifo + "'; exec sleep 30"}), std::nullopt);
  pid_t pid = 0;
  std::ifstream(fifo) >> pid;  // opening blocks until the program writes
  ASSERT_GT(pid, 0);
  errno = 0;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  ::kill(pid, SIGKILL);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace calderix
