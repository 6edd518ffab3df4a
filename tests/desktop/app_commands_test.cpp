#include "desktop/desktop_commands.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/backend.hpp"
#include "shell/headless/headless_shell.hpp"
#include "support/command_harness.hpp"
#include "support/fake_shell.hpp"
#include "support/reply_probe.hpp"
#include "support/temp_home.hpp"

namespace calderix::desktop {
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

TEST_F(AppCommands, RevealAnswersItsSentenceWhenTheShellCannotOpen) {
  shell.fail_open_url("No such file or directory");
  auto reveal = call("reveal_data_folder");
  EXPECT_FALSE(reveal.ok);
  EXPECT_EQ(reveal.value, "Could not open the data folder.");
}

// The real opener path of a host: xdg-open found through PATH, or not at all.
TEST(RevealDataFolder, OpensWithXdgOpenOrSaysItCouldNot) {
  TempHome home;
  boost::asio::io_context loop;
  HeadlessShell shell(loop);
  auto backend = make_backend(shell, {.runtime = {1, 1}, .open_activity_log = false});
  auto call = [&] {
    ReplyProbe probe;
    CommandCall c{.name = "reveal_data_folder", .args = Json::object(), .reply = probe.handle()};
    EXPECT_TRUE(backend->dispatcher().dispatch(std::move(c)));
    return probe.wait().value_or(ReplyProbe::Answer{false, "no answer"});
  };
  const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const auto empty_dir = home.root() / "no-tools";
  std::filesystem::create_directories(empty_dir);

  ::setenv("PATH", empty_dir.c_str(), 1);
  const auto missing = call();
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value, "Could not open the data folder.");

  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const auto log = home.root() / "xdg-open.log";
  ::setenv("FAKE_XDG_OPEN_LOG", log.c_str(), 1);
  ::setenv("PATH", (std::string(src) + "/tests/fakes/bin:" + old_path).c_str(), 1);
  const auto opened = call();
  ::setenv("PATH", old_path.c_str(), 1);
  EXPECT_TRUE(opened.ok);
  EXPECT_EQ(opened.value, home.data().string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(log) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(log);
  std::string count, arg;
  std::getline(in, count);
  arg.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, home.data().string());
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
}  // namespace calderix::desktop
