#include "core/process/child_spawn.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <deque>
#include <ostream>
#include <utility>
#include <vector>

#include "core/process/tool_runner.hpp"
#include "support/run_task.hpp"

namespace calderix {
namespace {

constexpr pid_t kPid = 4242;

// One scripted answer of waitpid: its return value, the errno it leaves, the status it reports.
struct WaitAnswer {
  pid_t ret;
  int error = 0;
  int status = 0;
};

// The fake process table: waitpid answers from the script (ECHILD once it runs out), kill records.
struct Fake {
  std::deque<WaitAnswer> script;
  std::vector<int> wait_options;
  std::vector<std::pair<pid_t, int>> kills;
};
Fake* fake = nullptr;

pid_t fake_wait(pid_t, int* status, int options) {
  fake->wait_options.push_back(options);
  if (fake->script.empty()) {
    errno = ECHILD;
    return -1;
  }
  WaitAnswer a = fake->script.front();
  fake->script.pop_front();
  errno = a.error;
  if (a.ret > 0) *status = a.status;
  return a.ret;
}

int fake_kill(pid_t pid, int sig) {
  fake->kills.emplace_back(pid, sig);
  return 0;
}

int exited_with(int code) { return code << 8; }  // the status word of a normal exit

struct WaitCase {
  const char* name;
  bool block;
  std::vector<WaitAnswer> script;
  SupervisedChild::Wait outcome;
  bool reaped;
  int waits;  // calls to waitpid the wait made
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class SupervisedChildWaits : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SupervisedChildWaits, ReapingStateIsExactAndAReapedPidIsLeftAlone) {
  const WaitCase& c = GetParam();
  Fake f;
  fake = &f;
  f.script.assign(c.script.begin(), c.script.end());
  asio::io_context io;
  {
    SupervisedChild child(kPid, io.get_executor(), ChildCalls{fake_wait, fake_kill});
    int status = -1;
    EXPECT_EQ(child.wait(status, c.block), c.outcome);
    EXPECT_EQ(child.reaped(), c.reaped);
    EXPECT_EQ(static_cast<int>(f.wait_options.size()), c.waits);
    EXPECT_EQ(f.wait_options.front(), c.block ? 0 : WNOHANG);
    if (c.outcome == SupervisedChild::Wait::Exited) {
      EXPECT_EQ(WEXITSTATUS(status), 3);
    }
    if (c.reaped) {
      // A later wait answers from what is known and never asks about the pid again.
      int again = -1;
      EXPECT_EQ(child.wait(again, true), c.outcome);
      EXPECT_EQ(static_cast<int>(f.wait_options.size()), c.waits);
      if (c.outcome == SupervisedChild::Wait::Exited) {
        EXPECT_EQ(again, status);
      }
    }
  }
  io.run();  // the background reap of a dropped child
  using Kills = std::vector<std::pair<pid_t, int>>;
  if (c.reaped) {
    EXPECT_EQ(f.kills, Kills{});
    EXPECT_EQ(static_cast<int>(f.wait_options.size()), c.waits);
  } else {
    EXPECT_EQ(f.kills, (Kills{{-kPid, SIGKILL}, {kPid, SIGKILL}}));
    EXPECT_GT(static_cast<int>(f.wait_options.size()), c.waits);
  }
  fake = nullptr;
}

using W = SupervisedChild::Wait;
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SupervisedChildWaits,
    ::testing::Values(
        WaitCase{"Exited", true, {{kPid, 0, exited_with(3)}}, W::Exited, true, 1},
        WaitCase{"InterruptedThenExited", true, {{-1, EINTR}, {kPid, 0, exited_with(3)}}, W::Exited, true, 2},
        WaitCase{"PolledAndExited", false, {{kPid, 0, exited_with(3)}}, W::Exited, true, 1},
        WaitCase{"ReapedElsewhere", true, {{-1, ECHILD}}, W::ReapedElsewhere, true, 1},
        WaitCase{"PolledInterruptedThenReapedElsewhere", false, {{-1, EINTR}, {-1, ECHILD}}, W::ReapedElsewhere, true,
                 2},
        WaitCase{"StillRunning", false, {{0}}, W::Running, false, 1},
        WaitCase{"WaitFailed", false, {{-1, EINVAL}}, W::Failed, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// With SIGCHLD ignored the kernel reaps the child itself: the run has no status to report and
// must say it failed rather than pass for a clean exit.
TEST(SupervisedChild, ARunWhoseChildWasReapedElsewhereFails) {
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  ToolInvocation inv;
  inv.program = "/bin/sh";
  inv.arguments = {"-c", "exit 0"};
  inv.timeout = std::chrono::seconds(30);
  std::string outcome = "no error";
  try {
    testing::run_task(run_tool(inv));
  } catch (const ToolError& e) {
    outcome = e.what();
  }
  ::sigaction(SIGCHLD, &previous, nullptr);
  EXPECT_EQ(outcome, "sh failed to run.");
}

}  // namespace
}  // namespace calderix
