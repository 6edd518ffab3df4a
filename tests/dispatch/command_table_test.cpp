#include "dispatch/command_table.hpp"

#include <gtest/gtest.h>

#include <set>

#include "shell/allow_list.hpp"

namespace calderix::context {
namespace {

TEST(CommandTable, NamesKindsAndLengths) {
  std::set<std::string_view> names;
  std::size_t sync = 0;
  for (std::size_t i = 0; i < command_table().size(); ++i) {
    const auto& info = command_table()[i];
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_GE(info.name.size(), 8u);
    EXPECT_LE(info.name.size(), 34u);
    EXPECT_NE(info.name.size(), 9u);
    EXPECT_NE(info.name.size(), 31u);
    EXPECT_NE(info.name.size(), 33u);
    EXPECT_EQ(find_command(info.name), i);
    sync += info.kind == CommandKind::Sync;
  }
  EXPECT_EQ(names.size(), 227u);
  EXPECT_EQ(sync, 46u);
  for (auto name : {"quit_app", "log_client_event", "query_activity_log", "valkey_live_pause", "close_parquet_preview"}) {
    EXPECT_EQ(command_table()[*find_command(name)].kind, CommandKind::Sync) << name;
  }
  for (auto name : {"list_objects", "rds_connect", "aws_sso_login", "start_lambda_live_tail"}) {
    EXPECT_EQ(command_table()[*find_command(name)].kind, CommandKind::Async) << name;
  }
}

TEST(CommandTable, ProgramNamesOfTheAllowListAreTheCommandsAndUpdateNativeToolbar) {
  std::set<std::string_view> program(program_command_names().begin(), program_command_names().end());
  EXPECT_EQ(program.size(), 228u);
  for (const auto& info : command_table()) EXPECT_TRUE(program.count(info.name)) << info.name;
  EXPECT_TRUE(program.count("update_native_toolbar"));
  EXPECT_FALSE(find_command("update_native_toolbar"));
  for (auto name : program) EXPECT_TRUE(is_allowed(name)) << name;
}

TEST(AllowList, PluginCommands) {
  EXPECT_EQ(allowed_plugin_commands().size(), 109u);  // 108 of the shell's and the confirm box's
  EXPECT_EQ(allowed_commands().size(), 228u + 109u);
  for (auto name : {"plugin:app|version", "plugin:event|listen", "plugin:window|start_dragging",
                    "plugin:window|internal_toggle_maximize", "plugin:dialog|confirm", "plugin:dialog|message",
                    "plugin:clipboard-manager|write_text", "plugin:webview|set_webview_zoom", "plugin:updater|check"}) {
    EXPECT_TRUE(is_allowed(name)) << name;
  }
  for (auto name : {"plugin:window|maximize", "plugin:window|close", "plugin:positioner|move_window",
                    "plugin:clipboard-manager|read_text", "Quit_app", "quit_app ", "", "plugin:dialog|ask"}) {
    EXPECT_FALSE(is_allowed(name)) << name;
  }
}

}  // namespace
}  // namespace calderix::context
