/*
 * Checks where a fault report ends up: a line in the log under the temporary home, and an event
 * once a shell has been set. Failed starts and uncaught exceptions take the same log path with
 * their own context word.
 */
#include "dispatch/panic_report.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_shell.hpp"
#include "support/temp_home.hpp"

namespace calderix::dispatch {
namespace {

using testing::FakeShell;
using testing::TempHome;

TEST(PanicReport, LineThenEventOnlyOnceTheShellIsKnown) {
  TempHome home;
  FakeShell shell;
  PanicReport report;
  report.report("early failure", "context");
  EXPECT_TRUE(shell.events().empty());
  report.set_shell(&shell);
  // An empty message is logged as `panic`, while the context is kept.
  report.report("", "src/x.cpp:12");
  EXPECT_EQ(shell.events_named("app-panic").size(), 1u);
  const std::string log = home.log_text();
  EXPECT_NE(log.find("ERROR [panic] early failure at context\n"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR [panic] panic at src/x.cpp:12\n"), std::string::npos) << log;
}

TEST(PanicReport, FailedStartWritesTheLineAndTellsTheTerminal) {
  TempHome home;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(report_failed_start("calderix-headless", "no room for threads"), 101);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "calderix-headless: the back end could not start: no room for threads\n");
  EXPECT_NE(home.log_text().find("ERROR [panic] no room for threads at start\n"), std::string::npos) << home.log_text();
}

TEST(PanicReportDeathTest, TerminateWritesTheLineAndStillRunsTheStandardReport) {
  TempHome home;
  PanicReport report;
  // The block runs in a child process that dies, so the hook never affects this one. The log file
  // in the shared home is how its line gets back here.
  EXPECT_DEATH(
      {
        install_panic_hook(&report);
        std::thread([] { throw std::runtime_error("worker died"); }).join();
      },
      "worker died");
  EXPECT_NE(home.log_text().find("ERROR [panic] worker died at terminate\n"), std::string::npos) << home.log_text();
}

}  // namespace
}  // namespace calderix::dispatch
