/*
 * Checks that the command table, the allow-list and the installed modules agree with each other.
 * The table is the common reference: lookups must find each name at its own index, the allow-list
 * must admit the program's commands, and each arm must be registered by the folder in the owner
 * column. The first tests read the table alone, while the last two build a whole back end and
 * compare its registry with the table. The totals are fixed numbers, so adding or removing a
 * command means changing them here too.
 */
#include "dispatch/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/backend.hpp"
#include "app/modules.hpp"
#include "dispatch/module.hpp"
#include "dispatch/no_args.hpp"
#include "shell/allow_list.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_home.hpp"

namespace calderix::dispatch {
namespace {

// Collects the names of one kind in table order. The views refer to the table's own names and copy
// nothing.
std::vector<std::string_view> names_of(CommandKind kind) {
  std::vector<std::string_view> out;
  for (const auto& info : command_table())
    if (info.kind == kind) out.push_back(info.name);
  return out;
}

TEST(CommandTable, NamesKindsAndLengths) {
  std::set<std::string_view> names;
  std::size_t sync = 0;
  for (const auto& info : command_table()) {
    if (!info.has_arm()) continue;
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    // Names run from 8 to 34 characters, and 9, 31 and 33 do not occur; a new command with such a
    // length fails here.
    EXPECT_GE(info.name.size(), 8u);
    EXPECT_LE(info.name.size(), 34u);
    EXPECT_NE(info.name.size(), 9u);
    EXPECT_NE(info.name.size(), 31u);
    EXPECT_NE(info.name.size(), 33u);
    EXPECT_EQ(find_armed_command(info.name), find_command(info.name));
    // The comparison adds 1 for a sync command and 0 otherwise. With the totals below, 50 of the
    // 235 are sync and 185 are not.
    sync += info.kind == CommandKind::Sync;
  }
  EXPECT_EQ(names.size(), 235u);
  EXPECT_EQ(sync, 50u);
  for (auto name : {"quit_app", "log_client_event", "query_activity_log", "valkey_live_pause", "close_parquet_preview"}) {
    // The lookup result is used without a test, so the names in this list and the next must stand
    // in the table.
    EXPECT_EQ(command_table()[*find_command(name)].kind, CommandKind::Sync) << name;
  }
  for (auto name : {"list_objects", "rds_connect", "aws_sso_login", "start_lambda_live_tail"}) {
    EXPECT_EQ(command_table()[*find_command(name)].kind, CommandKind::Async) << name;
  }
}

TEST(CommandTable, SortedByBytesSoEveryNameIsFoundWhereItStands) {
  const auto table = command_table();
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Strictly less, so this also rules out a name that stands twice.
    if (i > 0) {
      EXPECT_LT(table[i - 1].name, table[i].name) << table[i].name;
    }
    EXPECT_EQ(find_command(table[i].name), i) << table[i].name;
  }
  // Near misses in case, a trailing space or a missing last letter must not match, so only the
  // exact name finds a command.
  for (std::string_view miss : {"", "a", "zzz", "Quit_app", "quit_app ", "quit_ap", "plugin:app|versio"}) {
    EXPECT_FALSE(find_command(miss)) << miss;
  }
}

TEST(CommandTable, ProgramNamesOfTheAllowListAreTheCommandsAndUpdateNativeToolbar) {
  EXPECT_EQ(names_of(CommandKind::NoArm), std::vector<std::string_view>{"update_native_toolbar"});
  EXPECT_FALSE(find_armed_command("update_native_toolbar"));
  std::size_t program = 0;
  for (const auto& info : command_table()) {
    if (info.kind == CommandKind::Plugin) continue;
    // Counts the names that are not plugin calls: the 235 with an arm and update_native_toolbar,
    // which has none, make 236.
    ++program;
    EXPECT_TRUE(shell::is_allowed(info.name)) << info.name;
  }
  EXPECT_EQ(program, 236u);
}

TEST(AllowList, PluginCommands) {
  EXPECT_EQ(names_of(CommandKind::Plugin).size(), 109u);  // 108 of the shell's and the confirm box's
  // With the 236 program names this gives 345 rows, so a row of any further kind would break the
  // sum.
  EXPECT_EQ(command_table().size(), 236u + 109u);
  for (auto name : {"plugin:app|version", "plugin:event|listen", "plugin:window|start_dragging",
                    "plugin:window|internal_toggle_maximize", "plugin:dialog|confirm", "plugin:dialog|message",
                    "plugin:clipboard-manager|write_text", "plugin:webview|set_webview_zoom", "plugin:updater|check"}) {
    EXPECT_TRUE(shell::is_allowed(name)) << name;
  }
  for (auto name : {"plugin:window|maximize", "plugin:window|close", "plugin:positioner|move_window",
                    "plugin:clipboard-manager|read_text", "Quit_app", "quit_app ", "", "plugin:dialog|ask"}) {
    EXPECT_FALSE(shell::is_allowed(name)) << name;
  }
}

// The back end as both programs build it: every module installed.
struct InstalledModules : ::testing::Test {
  // The order of these members matters: the home and the shell exist before the back end is built
  // and are destroyed after it.
  testing::TempHome home;
  testing::FakeShell shell;
  std::unique_ptr<Backend> backend =
      make_backend(shell, {.runtime = {1, 1}, .open_activity_log = false, .install_panic_hook = false});
};

TEST_F(InstalledModules, EveryArmIsRegisteredByTheFolderItsOwnerColumnNames) {
  std::set<std::string_view> folders;
  for (const auto& entry : feature_modules()) folders.insert(entry.folder);
  for (const auto& info : command_table()) {
    // Commands without an arm are passed over here; the last test is the one that finds them.
    if (!backend->commands().has_arm(info.name)) continue;
    EXPECT_EQ(backend->commands().registered_by(info.name), info.owner) << info.name;
    EXPECT_TRUE(folders.count(info.owner)) << info.name;
  }
  // A module cannot take another folder's command.
  App& app = backend->app();
  // A fresh registry is used, in which quit_app is still free. The refusal can therefore only come
  // from the owner, not from an earlier registration.
  CommandRegistry registry;
  Module ec2("ec2", app, registry);
  EXPECT_THROW(ec2.add("quit_app", [](const NoArgs&, CommandContext&) {}), std::logic_error);
  // The refused call must leave nothing behind in the registry.
  EXPECT_FALSE(registry.has_arm("quit_app"));
}

// The commands of the table that no module serves yet; the pages get "command … not found"
// for them. A command gains its arm by leaving this list.
TEST_F(InstalledModules, CommandsWithoutAnArmAreExactlyThese) {
  // The list is empty, so each command that the table marks as having an arm must be served by a
  // module.
  const std::vector<std::string_view> expected = {
  };
  // Filled in table order, and the comparison respects order, so names added to the expected list
  // have to be sorted as in the table.
  std::vector<std::string_view> missing;
  for (const auto& info : command_table())
    if (info.has_arm() && !backend->commands().has_arm(info.name)) missing.push_back(info.name);
  EXPECT_EQ(missing, expected);
  for (auto name : {"show_main_window", "hide_main_window", "quit_app", "quick_upload"}) {
    EXPECT_TRUE(backend->commands().has_arm(name)) << name;
  }
}

}  // namespace
}  // namespace calderix::dispatch
