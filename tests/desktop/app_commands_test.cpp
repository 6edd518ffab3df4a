#include "desktop/app_commands.hpp"

#include <gtest/gtest.h>

#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

using testing::CommandHarness;
using testing::FakeShell;
using testing::ReplyProbe;
using testing::TempHome;

struct AppCommands : ::testing::Test {
  TempHome home;
  CommandHarness commands{{.runtime = {1, 1}, .open_activity_log = false}};
  FakeShell& shell = commands.shell();
  Backend& backend = commands.backend();

  ReplyProbe::Answer call(std::string name, Json args = Json::object()) { return commands.call(std::move(name), std::move(args)); }
};

TEST_F(AppCommands, DataFolderPathAndRevealAnswerTheSameFolder) {
  auto path = call("data_folder_path");
  auto reveal = call("reveal_data_folder");
  EXPECT_TRUE(path.ok);
  EXPECT_EQ(path.value, home.data().string());
  EXPECT_EQ(reveal.value, path.value);
  EXPECT_EQ(shell.opened_urls(), std::vector<std::string>{home.data().string()});
}

TEST_F(AppCommands, WithoutHomeTheDataFolderCommandsFailClearly) {
  ::unsetenv("HOME");
  auto path = call("data_folder_path");
  EXPECT_FALSE(path.ok);
  EXPECT_EQ(path.value, NoDataFolderError().what());
  EXPECT_FALSE(call("reveal_data_folder").ok);
  EXPECT_TRUE(shell.opened_urls().empty());
}

TEST_F(AppCommands, LogClientEvent) {
  struct Case {
    Json args;
    bool ok;
    std::string answer_or_line;
  } cases[] = {
      {{{"level", "warn"}, {"message", "console warning"}}, true, "WARN  [ui] console warning\n"},
      {{{"level", "error"}, {"message", "Uncaught TypeError"}}, true, "ERROR [ui] Uncaught TypeError\n"},
      {{{"level", "Error"}, {"message", "x"}}, false, "Only warn and error are logged."},
      {{{"level", "info"}, {"message", "x"}}, false, "Only warn and error are logged."},
      {{{"level", "warn"}}, false, "command log_client_event missing required key message"},
  };
  for (const auto& c : cases) {
    const std::string before = home.log_text();
    auto answer = call("log_client_event", c.args);
    EXPECT_EQ(answer.ok, c.ok) << c.args.dump();
    const std::string added = home.log_text().substr(before.size());
    if (c.ok) {
      EXPECT_TRUE(answer.value.is_null());
      EXPECT_TRUE(added.ends_with(c.answer_or_line)) << added;
    } else {
      EXPECT_EQ(answer.value, c.answer_or_line);
      EXPECT_EQ(added, "");
    }
  }
}

}  // namespace
}  // namespace calderix
