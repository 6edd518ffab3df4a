/*
 * Runs real programs through run_tool and checks what comes back: both output streams with an exit
 * code or a signal, or a ToolError when the program could not start or ran out of time. Most tests
 * take an invocation from shell, adjust a field and pass it to run or failure. Tests that expect a
 * kill learn the process ids from a file the script writes, then poll /proc until those processes
 * are gone.
 */
#include "core/process/tool_runner.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/with_timeout.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

using testing::run_task;
using testing::TempDir;

ToolOutput run(Runtime& rt, ToolInvocation inv) { return run_task(rt, run_tool(std::move(inv))); }

// The child gets only the environment given here, so PATH is set for scripts that call head, sleep
// or mv by name. The 30 seconds merely bound a hang; the timeout test sets its own limit.
ToolInvocation shell(const std::string& script) {
  ToolInvocation inv;
  inv.program = "/bin/sh";
  inv.arguments = {"-c", script};
  inv.environment = {{"PATH", "/usr/bin:/bin"}};
  inv.timeout = std::chrono::seconds(30);
  return inv;
}

// Only a ToolError becomes text; another exception type passes through and fails the test.
std::string failure(Runtime& rt, ToolInvocation inv) {
  try {
    run(rt, std::move(inv));
  } catch (const ToolError& e) {
    return e.what();
  }
  return "no error";
}

// Alive and not a zombie.
bool running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  // The command name stands in brackets and may itself contain ')', so the last one counts. In "12
  // (sh) Z 1" it is at index 6 and the state letter at 8. A killed process stays listed as Z until
  // it is reaped.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// Waits (bounded) for a process to be gone; SIGKILL is delivered asynchronously.
bool gone_soon(pid_t pid) {
  // 400 polls with pauses of 5 ms wait at least two seconds before giving up.
  for (int i = 0; i < 400; ++i) {
    if (!running(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The shell creates the file before it writes the number, so an empty file fails to parse and is
// tried again. 0 means no pid came in time.
pid_t read_pid(const std::string& path) {
  for (int i = 0; i < 400; ++i) {
    std::ifstream in(path);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return 0;
}

TEST(ToolRunner, CollectsOutputsAndExitStatus) {
  Runtime rt;
  ToolOutput out = run(rt, shell("echo out; echo err >&2; exit 3"));
  EXPECT_EQ(out.out, "out\n");
  EXPECT_EQ(out.err, "err\n");
  EXPECT_EQ(out.exit_code, 3);
  EXPECT_FALSE(out.signal.has_value());
}

TEST(ToolRunner, FeedsStandardInput) {
  Runtime rt;
  ToolInvocation inv;
  inv.program = "/usr/bin/cat";
  // This is more than a Linux pipe holds by default (64 KiB), so input must be fed while output is
  // read. Writing it all first would block both sides once cat's output pipe was full.
  inv.input = std::string(300000, 'x') + "end";
  ToolOutput out = run(rt, inv);
  EXPECT_EQ(out.out, *inv.input);
  EXPECT_EQ(out.exit_code, 0);
}

TEST(ToolRunner, ChildThatIgnoresItsInputStillCompletes) {
  Runtime rt;
  ToolInvocation inv = shell("echo done");
  // These 4 MiB cannot fit in the pipe, so the child exits with input still unwritten, and the
  // broken pipe must not fail the run.
  inv.input = std::string(4 << 20, 'x');
  ToolOutput out = run(rt, inv);
  EXPECT_EQ(out.out, "done\n");
  EXPECT_EQ(out.exit_code, 0);
}

TEST(ToolRunner, ReadsBothLargeOutputsWhole) {
  Runtime rt;
  // The child fills stdout before it touches stderr, so a runner that read stderr to its end first
  // would hang.
  ToolOutput out = run(rt, shell("head -c 3000000 /dev/zero; head -c 2000000 /dev/zero >&2"));
  EXPECT_EQ(out.out.size(), 3000000u);
  EXPECT_EQ(out.err.size(), 2000000u);
  EXPECT_FALSE(out.out_truncated);
}

TEST(ToolRunner, CapsOutputButLetsTheChildFinish) {
  Runtime rt;
  // Output past the cap must still be drained: if reading stopped at 1000 bytes, head would block
  // on a full pipe and the echo would never run.
  ToolInvocation inv = shell("head -c 1000000 /dev/zero; echo tail >&2");
  inv.output_cap = 1000;
  ToolOutput out = run(rt, inv);
  EXPECT_EQ(out.out.size(), 1000u);
  EXPECT_TRUE(out.out_truncated);
  EXPECT_EQ(out.err, "tail\n");
  EXPECT_EQ(out.exit_code, 0);
}

TEST(ToolRunner, ChildEndedBySignalHasNoExitCode) {
  Runtime rt;
  ToolOutput out = run(rt, shell("kill -9 $$"));
  EXPECT_FALSE(out.exit_code.has_value());
  EXPECT_EQ(out.signal, SIGKILL);
}

TEST(ToolRunner, PassesOnlyTheGivenEnvironmentLaterPairWins) {
  Runtime rt;
  ::setenv("CALDERIX_RUNNER_LEAK", "1", 1);
  ToolInvocation inv;
  inv.program = "/usr/bin/env";
  inv.environment = {{"A", "1"}, {"B", "x"}, {"A", "2"}};
  ToolOutput out = run(rt, inv);
  // Comparing the whole output also shows that CALDERIX_RUNNER_LEAK was not inherited.
  EXPECT_EQ(out.out, "A=2\nB=x\n");
}

TEST(ToolRunner, RunsInTheWorkingFolder) {
  Runtime rt;
  ToolInvocation inv = shell("pwd");
  inv.working_dir = "/usr";
  EXPECT_EQ(run(rt, inv).out, "/usr\n");
}

TEST(ToolRunner, ArgumentsAreNeverInterpretedByAShell) {
  Runtime rt;
  ToolInvocation inv;
  inv.program = "/bin/echo";
  inv.arguments = {"$(id)", "a;b", "`x`"};
  EXPECT_EQ(run(rt, inv).out, "$(id) a;b `x`\n");
}

TEST(ToolRunner, RefusesToStartWhatItCannot) {
  Runtime rt;
  ToolInvocation relative = shell("true");
  relative.program = "sh";
  EXPECT_EQ(failure(rt, relative), "Could not start sh.");
  ToolInvocation missing = shell("true");
  missing.program = "/usr/local/bin/calderix-no-such-terraform";
  EXPECT_EQ(failure(rt, missing), "Could not start calderix-no-such-terraform.");
  ToolInvocation bad_dir = shell("true");
  bad_dir.working_dir = "/no/such/folder";
  EXPECT_EQ(failure(rt, bad_dir), "Could not start sh.");
  ToolInvocation not_executable = shell("true");
  not_executable.program = "/etc/hostname";
  EXPECT_EQ(failure(rt, not_executable), "Could not start hostname.");
}

TEST(ToolRunner, ChildSeesOnlyStandardDescriptors) {
  Runtime rt;
  int leak[2];
  ASSERT_EQ(::pipe(leak), 0);  // inheritable on purpose
  ToolInvocation inv;
  inv.program = "/usr/bin/ls";
  inv.arguments = {"/proc/self/fd"};
  ToolOutput out = run(rt, inv);
  ::close(leak[0]);
  ::close(leak[1]);
  // 0, 1, 2 and the descriptor ls opened on the folder it lists.
  EXPECT_EQ(out.out, "0\n1\n2\n3\n");
}

TEST(ToolRunner, TimeOutKillsTheWholeProcessGroup) {
  Runtime rt;
  TempDir dir;
  std::string pids = (dir / "pids").string();
  // The mv makes the finished file appear in one step, with both numbers in it. $! is the
  // background sleep and $$ the shell, read back in that order.
  ToolInvocation inv = shell("sleep 1000 & echo $! > " + pids + ".tmp; echo $$ >> " + pids +
                             ".tmp; mv " + pids + ".tmp " + pids + "; wait");
  inv.timeout = std::chrono::milliseconds(300);
  EXPECT_EQ(failure(rt, inv), "sh timed out.");
  std::ifstream in(pids);
  pid_t grandchild = 0, child = 0;
  ASSERT_TRUE(in >> grandchild >> child);
  EXPECT_TRUE(gone_soon(child));
  EXPECT_TRUE(gone_soon(grandchild));
}

TEST(ToolRunner, AbandonedRunKillsTheChild) {
  Runtime rt;
  TempDir dir;
  std::string pidfile = (dir / "pid").string();
  ToolInvocation inv = shell("echo $$ > " + pidfile + "; exec sleep 1000");
  auto finished = run_task(rt, [](ToolInvocation i) -> Task<bool> {
    // Here the run is cancelled from outside and gives an empty optional, whereas inv.timeout
    // makes run_tool itself throw.
    auto r = co_await with_timeout(run_tool(std::move(i)), std::chrono::milliseconds(300));
    co_return r.has_value();
  }(inv));
  EXPECT_FALSE(finished);
  pid_t pid = read_pid(pidfile);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(gone_soon(pid));
}

TEST(ToolRunner, IgnoresSigpipeInTheProgram) {
  Runtime rt;
  run(rt, shell("true"));
  struct sigaction sa {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &sa), 0);
  EXPECT_EQ(sa.sa_handler, SIG_IGN);
}

TEST(ToolRunner, ToolNameIsTheLastComponent) {
  EXPECT_EQ(tool_name("/usr/local/bin/terraform"), "terraform");
  EXPECT_EQ(tool_name("/opt/sops/"), "sops");
  // The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, which is EF BF BD when encoded.
  EXPECT_EQ(tool_name("/opt/bad\xFFname"), "bad\xEF\xBF\xBD" "name");
  EXPECT_EQ(tool_name("/"), "");
}

}  // namespace
}  // namespace calderix
