// The link, menu-bar and desktop commands through the real dispatcher.
#include <gtest/gtest.h>

#include "desktop/app_links.hpp"
#include "desktop/menu_bar.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace calderix {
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

TEST_F(FrameCommands, LoginItemAndIcon) {
  EXPECT_EQ(call("login_item_status").value, "disabled");
  EXPECT_EQ(call("set_login_item", {{"enabled", true}}).value, "enabled");
  EXPECT_EQ(call("set_login_item", {{"enabled", false}}).value, "disabled");
  EXPECT_EQ(call("set_app_icon", {{"variant", "light"}}).value, Json(nullptr));
  auto bad = call("set_app_icon", {{"variant", "Dark"}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.value, "Unknown app icon.");
}

}  // namespace
}  // namespace calderix
