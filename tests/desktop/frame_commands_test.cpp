// The link, menu-bar and desktop commands through the real dispatcher.
#include <gtest/gtest.h>

#include "desktop/app_links.hpp"
#include "app/backend.hpp"
#include "desktop/menu_bar.hpp"
#include "support/fake_shell.hpp"
#include "support/reply_probe.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

using testing::FakeShell;
using testing::ReplyProbe;
using testing::TempHome;

struct FrameCommands : ::testing::Test {
  TempHome home;
  FakeShell shell;
  std::unique_ptr<Backend> backend = make_backend(shell, {.runtime = {1, 1}, .open_activity_log = false});

  ReplyProbe::Answer call(std::string name, Json args = Json::object()) {
    ReplyProbe probe;
    CommandCall c{.name = std::move(name), .args = std::move(args), .reply = probe.handle()};
    EXPECT_TRUE(backend->dispatcher().dispatch(std::move(c)));
    return probe.wait().value_or(ReplyProbe::Answer{false, "no answer"});
  }
};

TEST_F(FrameCommands, OpenedLinksReachThePages) {
  EXPECT_EQ(call("take_pending_app_link").value, Json(nullptr));
  EXPECT_EQ(call("get_pending_s3_link").value, Json(nullptr));
  handle_opened_urls(backend->app(), {"calderix://alarms", "S3://bucket/key"});
  EXPECT_EQ(call("take_pending_app_link").value.dump(), R"({"page":"alarms"})");
  EXPECT_EQ(call("take_pending_app_link").value, Json(nullptr));
  EXPECT_EQ(call("get_pending_s3_link").value.dump(), R"({"id":1,"uri":"s3://bucket/key"})");
}

TEST_F(FrameCommands, MenuBarSettingAndItem) {
  EXPECT_EQ(call("menu_bar_status").value, Json(true));
  start_menu_bar(backend->app());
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
  start_menu_bar(backend->app());  // must not throw
  EXPECT_FALSE(shell.tray());
  auto on = call("set_menu_bar", {{"show", true}});
  EXPECT_FALSE(on.ok);
  EXPECT_TRUE(on.value.get<std::string>().starts_with("Could not add the menu bar item: ")) << on.value;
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

}  // namespace
}  // namespace calderix
