// The link, menu-bar, window and desktop commands through the real dispatcher.
#include <gtest/gtest.h>

#include "desktop/app_links.hpp"
#include "desktop/menu_bar.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace calderix::desktop {
namespace {

using testing::CommandHarness;
using testing::FakeShell;
using testing::ReplyProbe;
using testing::TempHome;

struct FrameCommands : ::testing::Test {
  TempHome home;
  CommandHarness commands{{.runtime = {1, 1}, .open_activity_log = false}};
  FakeShell& shell = commands.shell();
  Backend& backend = commands.backend();

  ReplyProbe::Answer call(std::string name, Json args = Json::object()) { return commands.call(std::move(name), std::move(args)); }
};

TEST_F(FrameCommands, OpenedLinksReachThePages) {
  EXPECT_EQ(call("take_pending_app_link").value, Json(nullptr));
  EXPECT_EQ(call("get_pending_s3_link").value, Json(nullptr));
  handle_opened_urls(backend.app(), {"calderix://alarms", "S3://bucket/key"});
  EXPECT_EQ(call("take_pending_app_link").value.dump(), R"({"page":"alarms"})");
  EXPECT_EQ(call("take_pending_app_link").value, Json(nullptr));
  EXPECT_EQ(call("get_pending_s3_link").value.dump(), R"({"id":1,"uri":"s3://bucket/key"})");
}

TEST_F(FrameCommands, MenuBarSettingAndItem) {
  EXPECT_EQ(call("menu_bar_status").value, Json(true));
  start_menu_bar(backend.app());
  ASSERT_TRUE(shell.tray());
  auto off = call("set_menu_bar", {{"show", false}});
  EXPECT_TRUE(off.ok);
  EXPECT_FALSE(shell.tray());
  EXPECT_EQ(call("menu_bar_status").value, Json(false));
  auto bad = call("set_menu_bar", {{"show", "yes"}});
  EXPECT_FALSE(bad.ok);
  shell.click_tray("quit");
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(FrameCommands, TrayRefusalAtStartIsAWarning) {
  shell.refuse_tray(true);
  start_menu_bar(backend.app());  // must not throw
  EXPECT_FALSE(shell.tray());
  auto on = call("set_menu_bar", {{"show", true}});
  EXPECT_FALSE(on.ok);
  EXPECT_TRUE(on.value.get<std::string>().starts_with("Could not add the menu bar item: ")) << on.value;
}

// The setting says what the user asked for; menu_bar_problem says when the desktop did not show
// the item, so that Settings does not show it ticked as if it were there.
TEST_F(FrameCommands, MenuBarProblemSaysWhenTheItemIsNotShown) {
  EXPECT_EQ(call("menu_bar_problem").value, Json(nullptr));
  shell.refuse_tray(true);
  start_menu_bar(backend.app());
  EXPECT_EQ(call("menu_bar_status").value, Json(true));
  EXPECT_EQ(call("menu_bar_problem").value, "the desktop has no place for a menu-bar item");
  EXPECT_NE(home.log_text().find("WARN  [tray] Running without the menu bar item: the desktop has no place for a "
                                 "menu-bar item"),
            std::string::npos)
      << home.log_text();
  EXPECT_FALSE(call("set_menu_bar", {{"show", true}}).ok);
  EXPECT_EQ(call("menu_bar_problem").value, "the desktop has no place for a menu-bar item");
  EXPECT_TRUE(call("set_menu_bar", {{"show", false}}).ok);
  EXPECT_EQ(call("menu_bar_problem").value, Json(nullptr));  // none is asked for
  shell.refuse_tray(false);
  EXPECT_TRUE(call("set_menu_bar", {{"show", true}}).ok);
  EXPECT_TRUE(shell.tray());
  EXPECT_EQ(call("menu_bar_problem").value, Json(nullptr));
}

TEST_F(FrameCommands, LoginItemAndIcon) {
  // This test program runs from the build tree, like a development build: no login item.
  EXPECT_EQ(call("login_item_status").value, "unavailable");
  EXPECT_EQ(call("set_login_item", {{"enabled", true}}).value, "unavailable");
  EXPECT_EQ(call("set_login_item", {{"enabled", false}}).value, "unavailable");
  EXPECT_EQ(call("set_app_icon", {{"variant", "light"}}).value, Json(nullptr));
  auto bad = call("set_app_icon", {{"variant", "Dark"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "Unknown app icon.");
}

TEST_F(FrameCommands, WindowCommandsActOnTheCallingWindow) {
  struct Case {
    const char* command;
    std::vector<WindowOp> ops;
  } cases[] = {
      {"show_main_window", {WindowOp::Show, WindowOp::Focus}},
      {"hide_main_window", {WindowOp::Hide}},
  };
  for (const auto& c : cases) {
    const std::size_t before = shell.window_ops().size();
    auto answer = call(c.command);
    EXPECT_TRUE(answer.ok) << c.command;
    EXPECT_TRUE(answer.value.is_null()) << c.command;
    auto ops = shell.window_ops();
    ASSERT_EQ(ops.size() - before, c.ops.size()) << c.command;
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
      EXPECT_EQ(ops[before + i], std::make_pair(std::string(kMainWindow), c.ops[i])) << c.command;
    }
  }
  EXPECT_EQ(shell.exit_code(), std::nullopt);
}

TEST_F(FrameCommands, QuitAppAnswersBeforeTheExitIsAsked) {
  std::optional<std::optional<int>> exit_code_at_answer;
  Json answered = "unanswered";
  CommandCall c{.name = "quit_app", .reply = ReplyHandle([&](bool ok, Json value) {
                  exit_code_at_answer = shell.exit_code();
                  answered = ok ? std::move(value) : Json("rejected");
                })};
  ASSERT_TRUE(backend.dispatcher().dispatch(std::move(c)));
  EXPECT_TRUE(answered.is_null()) << answered;
  ASSERT_TRUE(exit_code_at_answer.has_value());
  EXPECT_EQ(*exit_code_at_answer, std::nullopt);
  EXPECT_EQ(shell.exit_code(), 0);
}

TEST_F(FrameCommands, QuickUploadSignalsThePages) {
  auto answer = call("quick_upload");
  EXPECT_TRUE(answer.ok);
  EXPECT_TRUE(answer.value.is_null());
  auto events = shell.events_named("quick-upload");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].payload.is_null());
  EXPECT_TRUE(shell.window_ops().empty());
}

}  // namespace
}  // namespace calderix::desktop
