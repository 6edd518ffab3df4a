/*
 * Drives the widgets' command line through run, with string streams in place of the terminal, and
 * checks the exit code and the exact text of each stream. An exit code that holds a value means
 * the command is finished, while an empty one means the caller goes on to the host with the
 * options returned. The timeline and entity commands read their pins from the directory named in
 * CALDERIX_WIDGETS_DIR, so that variable is set before the first of them runs.
 */
#include "widgets/cli/command_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "widgets/widget_test_support.hpp"

namespace calderix::widgets::cli {
namespace {

using testing::ScratchDir;

TEST(CommandLine, BadOptionsPrintTheUsageAndExitWith2) {
  // Each row needs at least one argument, because args.front() labels the failures. The empty
  // argument list is no error: it starts the host, as the next test shows.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--timeline"},
      {"--timeline", "alarmz"},
      {"--timeline", "alarms", "--at", "soon"},
      {"--timeline", "alarms", "--at"},
      {"--timeline", "alarms", "--preview"},
      {"--render-png"},
      {"--render-png", "--preview"},
      {"--entities", "alarms"},
      {"--default"},
      {"--default", "alarm", "extra"},
      {"--redacted", "--bogus"},
  };
  for (const auto& args : cases) {
    std::ostringstream out, err;
    const auto outcome = run(args, out, err);
    EXPECT_EQ(outcome.exit_code, std::optional<int>(2)) << args.front();
    EXPECT_EQ(out.str(), "") << args.front();
    // One line naming the fault, then the hint to --help.
    const std::string text = err.str();
    // rfind with position 0 can match only at the very start, so this is a prefix check.
    EXPECT_EQ(text.rfind("calderix-widgets: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nTry 'calderix-widgets --help' for more information.\n"), std::string::npos) << text;
    // Exactly two line ends: a fault that prints the whole usage text or a second message fails
    // here.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  }
}

TEST(CommandLine, NoCommandRunsTheHost) {
  std::ostringstream out, err;
  EXPECT_FALSE(run({}, out, err).exit_code);
  const auto redacted = run({"--redacted"}, out, err);
  EXPECT_FALSE(redacted.exit_code);
  EXPECT_TRUE(redacted.host.redacted);
}

TEST(CommandLine, TimelineAndEntities) {
  ScratchDir dir;
  ::setenv("CALDERIX_WIDGETS_DIR", dir.path().c_str(), 1);
  // With updatedMs 1000 and a 60 s interval, the request at 601000 finds the pins 600 s old, which
  // is still fresh. The next entry, at 661000, is 660 s old and stale. The reload comes 300 s
  // after the request, at 901000.
  dir.write("alarm-pins.json",
            R"({"schemaVersion":1,"updatedMs":1000,"intervalSeconds":60,"pins":[{"id":"a","label":"A","profile":"p",)"
            R"("region":"r","alarmName":"n","reason":"","points":[],"authExpired":false}]})");
  std::ostringstream out, err;
  EXPECT_EQ(run({"--timeline", "alarm", "--pin", "a", "--at", "601000"}, out, err).exit_code, std::optional<int>(0));
  EXPECT_EQ(out.str(),
            R"({"entries":[{"date":601000,"display":"pinned","stale":false},{"date":661000,"display":"pinned","stale":true},)"
            R"({"date":721000,"display":"pinned","stale":true},{"date":781000,"display":"pinned","stale":true},)"
            R"({"date":841000,"display":"pinned","stale":true}],"reloadAt":901000})"
            "\n");
  // Empties the stream between commands, as the exact comparisons below would otherwise see the
  // earlier output too.
  out.str("");
  EXPECT_EQ(run({"--timeline", "metric", "--at", "0"}, out, err).exit_code, std::optional<int>(0));
  // No metrics.json was written, so the metric widget is not pinned and its stale value is null
  // rather than false.
  EXPECT_NE(out.str().find(R"({"date":0,"display":"notPinned","stale":null})"), std::string::npos) << out.str();
  out.str("");
  EXPECT_EQ(run({"--default", "alarm"}, out, err).exit_code, std::optional<int>(0));
  EXPECT_EQ(out.str(), "{\"id\":\"a\",\"name\":\"A\",\"detail\":\"p \u00b7 r\"}\n");
  out.str("");
  // The answer follows the order of the ids asked for, not that of the file, and the unknown id x
  // still gets an entry so that the two lists stay aligned.
  EXPECT_EQ(run({"--entities", "alarm", "x", "a"}, out, err).exit_code, std::optional<int>(0));
  EXPECT_EQ(out.str(),
            "[{\"id\":\"x\",\"name\":\"Removed from Calderix\",\"detail\":\"\"},"
            "{\"id\":\"a\",\"name\":\"A\",\"detail\":\"p \u00b7 r\"}]\n");
}

}  // namespace
}  // namespace calderix::widgets::cli
