/*
 * Checks the tray menu in two layers. The first tests turn a snapshot of tunnels into a menu model
 * and compare labels, order, ids and enabled flags, with no shell involved. The later ones run a
 * MenuBar against a fake shell and a temporary settings folder: the bar reads and writes the
 * setting, hands its model to the shell, and gets clicks back as item ids. Tunnel actions end up
 * in a list kept by the fixture, while copy, window and quit clicks reach the shell. The notice
 * shown at the top of the menu is shared state outside the bar, so the fixture empties it around
 * each of its tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/errors.hpp"
#include "desktop/app_icon.hpp"
#include "desktop/menu_bar.hpp"
#include "support/fake_shell.hpp"
#include "support/temp_home.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

// Sessions, attempt and reason stay unset, so a test that needs them fills them in itself. A
// tunnel with local set to false gets no submenu; the menu at most counts it as one that Calderix
// itself is using.
TunnelView tunnel(std::string id, std::string name, std::string state, bool local = true, std::size_t forwards = 1) {
  TunnelView t;
  t.id = std::move(id);
  t.name = std::move(name);
  t.profile = "dev";
  t.region = "eu-west-1";
  t.forwards = forwards;
  t.local_access = local;
  t.state = std::move(state);
  return t;
}

// The labels of a menu level, submenus by their title.
std::vector<std::string> labels(const std::vector<TrayItem>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.separator() ? "---" : i.label);
  return out;
}

// The result points into the model passed in, so keep that model in a variable for as long as the
// reference is used. The first match wins, and a missing submenu throws, which fails the test.
const TrayItem& submenu(const TrayModel& m, std::string_view title_part) {
  for (const auto& i : m.items)
    if (!i.children.empty() && i.label.find(title_part) != std::string::npos) return i;
  throw std::runtime_error("no submenu " + std::string(title_part));
}

TEST(TrayMenu, EmptySnapshot) {
  auto m = build_tray_menu(TunnelsSnapshot{}, std::nullopt);
  EXPECT_EQ(m.id, "tray");
  EXPECT_EQ(m.title, "");
  EXPECT_EQ(m.tooltip, "Calderix");
  EXPECT_EQ(m.icon, "calderix-tray");
  // Compares addresses, not bytes: the model has to refer to the very picture that tray_icon_png()
  // returns, not to a copy of it.
  EXPECT_EQ(m.icon_png.data(), tray_icon_png().data());  // the picture travels with the model
  EXPECT_EQ(labels(m.items),
            (std::vector<std::string>{"Tunnels for other apps · 0 of 6 sessions",
                                      "None yet. Add one in Calderix → Tunnels.", "---", "Open Calderix",
                                      "Hide Calderix", "---", "Quit Calderix"}));
  EXPECT_EQ(m.items[3].id, "show");
  EXPECT_EQ(m.items[4].id, "hide");
  EXPECT_EQ(m.items[6].id, "quit");
  EXPECT_FALSE(m.items[0].enabled);
}

TEST(TrayMenu, RunningTunnelsFirstThenByteOrder) {
  TunnelsSnapshot s;
  // Stopped tunnels sink below the others, and within both groups the names sort by byte value, so
  // capitals come first: Mid, Zulu, zeta, then alpha, beta. A tunnel needing sign-in or gone stale
  // still ranks above a stopped one. "app" is missing from the titles because it is not open to
  // other apps.
  s.tunnels = {tunnel("1", "beta", "stopped"),   tunnel("2", "alpha", "stopped"),
               tunnel("3", "zeta", "connected"), tunnel("4", "Zulu", "stale"),
               tunnel("5", "app", "connected", /*local=*/false), tunnel("6", "Mid", "signIn")};
  auto m = build_tray_menu(s, std::nullopt);
  std::vector<std::string> titles;
  for (const auto& i : m.items)
    if (!i.children.empty()) titles.push_back(i.label);
  EXPECT_EQ(titles, (std::vector<std::string>{"○ Mid — Sign in needed", "○ Zulu — Stale", "● zeta — Connected",
                                              "○ alpha — Stopped", "○ beta — Stopped"}));
  // Index 6 follows from the layout: the heading is 0, the five submenus take 1 to 5, and the
  // count line comes next.
  EXPECT_EQ(labels(m.items)[6], "Calderix is using 1 more tunnel");
}

TEST(TrayMenu, InAppTunnelCountSkipsIdleStates) {
  TunnelsSnapshot s;
  // Connected and reconnecting count as in use; closed, signIn and stopped don't, which leaves 2
  // of 5. As none of them is open to other apps, the "None yet" hint appears as well.
  s.tunnels = {tunnel("1", "a", "connected", false), tunnel("2", "b", "reconnecting", false),
               tunnel("3", "c", "closed", false), tunnel("4", "d", "signIn", false),
               tunnel("5", "e", "stopped", false)};
  auto l = labels(build_tray_menu(s, std::nullopt).items);
  EXPECT_NE(std::find(l.begin(), l.end(), "Calderix is using 2 more tunnels"), l.end());
  EXPECT_NE(std::find(l.begin(), l.end(), "None yet. Add one in Calderix → Tunnels."), l.end());
}

TEST(TrayMenu, StartNeedsFreeSessions) {
  struct Case {
    std::size_t forwards;
    std::uint32_t used, max;
    const char* label;
    bool enabled;
  };
  // Start is enabled while the used sessions plus the tunnel's forwards stay within the maximum: 4
  // + 2 = 6 fits, 4 + 3 = 7 does not. The label gives the number of sessions the tunnel needs, not
  // the shortfall, so the last case says 3 although 2 are free and 1 is lacking.
  for (auto c : {Case{1, 5, 6, "Start", true}, Case{2, 4, 6, "Start", true},
                 Case{1, 6, 6, "Start (needs 1 free session)", false},
                 Case{3, 4, 6, "Start (needs 3 free sessions)", false}}) {
    TunnelsSnapshot s;
    s.max_sessions = c.max;
    s.sessions_used = c.used;
    s.tunnels = {tunnel("t1", "db", "stopped", true, c.forwards)};
    auto m = build_tray_menu(s, std::nullopt);
    const auto& start = submenu(m, "db").children.back();
    EXPECT_EQ(start.label, c.label);
    EXPECT_EQ(start.id, "start:t1");
    EXPECT_EQ(start.enabled, c.enabled) << c.label;
    EXPECT_EQ(m.items[0].label, fmt::format("Tunnels for other apps · {} of {} sessions", c.used, c.max));
  }
}

TEST(TrayMenu, TunnelSubmenuItems) {
  TunnelsSnapshot s;
  auto t = tunnel("t9", "cache", "reconnecting");
  t.attempt = 3;
  t.reason = "The session ended.";
  // The two connected sessions carry an address and the reconnecting one carries a reason. That
  // gives two copy items and one warning line, while the tunnel's own reason appears without the
  // warning sign.
  t.sessions = {{"connected", "127.0.0.1:6379", std::nullopt},
                {"reconnecting", std::nullopt, "Port 5432 is in use."},
                {"connected", "127.0.0.2:5432", std::nullopt}};
  s.tunnels = {t};
  auto m = build_tray_menu(s, std::nullopt);
  // The title counts connected sessions, so it shows 2 even though the tunnel as a whole is
  // reconnecting.
  EXPECT_EQ(m.title, " 2");
  const auto& sub = submenu(m, "cache");
  EXPECT_EQ(sub.label, "○ cache — Reconnecting (attempt 3)");
  EXPECT_EQ(labels(sub.children),
            (std::vector<std::string>{"dev · eu-west-1", "The session ended.", "⚠ Port 5432 is in use.", "---",
                                      "Copy 127.0.0.1:6379", "Copy 127.0.0.2:5432", "---", "Reconnect", "Stop"}));
  EXPECT_EQ(sub.children[4].id, "copy:127.0.0.1:6379");
  EXPECT_EQ(sub.children[7].id, "reconnect:t9");
  EXPECT_EQ(sub.children[8].id, "stop:t9");

  // With no attempt number the label drops the bracketed part instead of showing an empty or zero
  // count.
  s.tunnels[0].attempt.reset();
  s.tunnels[0].state = "connecting";
  auto m2 = build_tray_menu(s, std::nullopt);
  EXPECT_EQ(submenu(m2, "cache").label, "○ cache — Connecting");
  EXPECT_EQ(labels(submenu(m2, "cache").children).back(), "Stop");
}

TEST(TrayMenu, TitleCountsConnectedSessionsOfAllTunnels) {
  TunnelsSnapshot s;
  auto a = tunnel("a", "a", "connected", true);
  a.sessions = {{"connected", {}, {}}, {"connecting", {}, {}}};
  auto b = tunnel("b", "b", "connected", false);
  b.sessions = {{"connected", {}, {}}, {"connected", {}, {}}};
  s.tunnels = {a, b};
  // One connected session in a and two in b make 3. The connecting session is left out, but b
  // counts although it is not open to other apps. The leading space belongs to the title.
  EXPECT_EQ(build_tray_menu(s, std::nullopt).title, " 3");
}

class MenuBarFixture : public ::testing::Test {
 protected:
  // The notice outlives any one bar, so text left by an earlier test would otherwise turn up as
  // the first item of the next menu.
  void SetUp() override { menu_bar_notice().clear(); }
  void TearDown() override { menu_bar_notice().clear(); }
  void write_setting(const std::string& text) {
    fs::create_directories(dir);
    std::ofstream(dir / "menu-bar.json") << text;
  }
  std::string read_setting() { return testing::read_file(dir / "menu-bar.json"); }

  testing::TempDir temp{"calderix-menu-"};
  const fs::path dir = temp / "settings";  // created by the first write
  testing::FakeShell shell;
  TunnelsSnapshot snap;
  std::vector<std::pair<std::string, std::string>> actions;
  // The first hook returns the snapshot as it is at the time of the call, so a test may change
  // snap after building the bar. The second records the action and the tunnel id instead of
  // running anything. Both capture the fixture, which must outlive the bar.
  MenuBar::Hooks hooks() {
    return {[this] { return snap; }, [this](const std::string& w, const std::string& id) { actions.emplace_back(w, id); }};
  }
};

TEST_F(MenuBarFixture, SettingFileReading) {
  struct Case {
    const char* text;
    bool enabled;
  };
  // The item is hidden only by a top-level "show" that is exactly false in a JSON object. Anything
  // else falls back to showing it: a wrong type, text that doesn't parse, an array or a nested
  // key. A repeated key also gives true, even though both copies say false.
  for (auto c : {Case{R"({"show":false})", false}, Case{R"({"show":true})", true},
                 Case{R"({"other":1,"show":false})", false}, Case{R"({"show":false,"show":false})", true},
                 Case{R"({"show":"no"})", true}, Case{"not json", true}, Case{"[false]", true},
                 Case{R"({"x":{"show":false}})", true}}) {
    write_setting(c.text);
    EXPECT_EQ(menu_bar_enabled(dir), c.enabled) << c.text;
  }
  fs::remove_all(dir);
  EXPECT_TRUE(menu_bar_enabled(dir));
}

TEST_F(MenuBarFixture, SetMenuBarWritesCompactFileAndTogglesItem) {
  MenuBar bar(shell, dir, hooks());
  EXPECT_EQ(bar.set_menu_bar(false), false);
  EXPECT_EQ(read_setting(), R"({"show":false})");
  EXPECT_EQ(bar.status(), false);
  EXPECT_FALSE(shell.tray());
  // An empty result from start() means there was no error, not that an item exists: with the
  // setting off it adds nothing and still succeeds.
  EXPECT_EQ(bar.start(), std::nullopt);
  EXPECT_FALSE(shell.tray());

  EXPECT_EQ(bar.set_menu_bar(true), true);
  EXPECT_EQ(read_setting(), R"({"show":true})");
  ASSERT_TRUE(shell.tray());
  EXPECT_TRUE(bar.exists());
  EXPECT_EQ(bar.set_menu_bar(false), false);
  EXPECT_FALSE(shell.tray());
}

// The setting is replaced through a rename: a second name of the old file keeps the old
// content, and no temporary file stays behind.
TEST_F(MenuBarFixture, SettingFileIsReplacedNotWrittenInPlace) {
  write_setting(R"({"show":true})");
  fs::create_hard_link(dir / "menu-bar.json", dir / "other-name");
  MenuBar bar(shell, dir, hooks());
  EXPECT_EQ(bar.set_menu_bar(false), false);
  EXPECT_EQ(read_setting(), R"({"show":false})");
  std::ifstream other(dir / "other-name");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), R"({"show":true})");
  // The two files are the setting and its second name.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 2);
}

TEST_F(MenuBarFixture, RefusedItemIsAnErrorNotACrash) {
  shell.refuse_tray(true);
  MenuBar bar(shell, dir, hooks());
  // start() hands the refusal back as text, whereas set_menu_bar throws it as a UserError with a
  // sentence in front. Callers have to handle the two differently.
  auto error = bar.start();
  ASSERT_TRUE(error);
  EXPECT_FALSE(bar.exists());
  try {
    bar.set_menu_bar(true);
    FAIL() << "expected a refusal";
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not add the menu bar item: " + *error);
  }
  // The setting is saved although the call threw, so the user's choice is kept even when the shell
  // refuses the item.
  EXPECT_EQ(read_setting(), R"({"show":true})");
}

TEST_F(MenuBarFixture, UnwritableFolderIsReported) {
  fs::create_directories(dir.parent_path());
  // A regular file takes the folder's place, so dir / "sub" can't be created and the save fails.
  // The check below covers just the start of the message, because the rest depends on the cause.
  std::ofstream(dir) << "a file where the folder should be";
  MenuBar bar(shell, dir / "sub", hooks());
  try {
    bar.set_menu_bar(false);
    FAIL();
  } catch (const UserError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Could not save the menu bar setting: ")) << e.what();
  }
  fs::remove(dir);
}

TEST_F(MenuBarFixture, NoticeLifecycle) {
  snap.tunnels = {tunnel("t1", "db", "stopped")};
  MenuBar bar(shell, dir, hooks());
  ASSERT_EQ(bar.start(), std::nullopt);
  EXPECT_EQ(shell.tray()->items[0].label, "Tunnels for other apps · 0 of 6 sessions");

  // A failed action puts its text at the top and it stays through rebuilds.
  menu_bar_notice().set("That tunnel no longer exists.");
  bar.refresh(snap);
  bar.refresh(snap);
  EXPECT_EQ(shell.tray()->items[0].label, "⚠ That tunnel no longer exists.");
  EXPECT_TRUE(shell.tray()->items[1].separator());

  // Choosing the next tunnel action empties it before the action runs.
  shell.click_tray("start:t1");
  ASSERT_EQ(actions.size(), 1u);
  // The item id "start:t1" arrives split at the colon, as the action and the tunnel's id.
  EXPECT_EQ(actions[0], std::make_pair(std::string("start"), std::string("t1")));
  EXPECT_FALSE(menu_bar_notice().get());
  bar.refresh(snap);
  EXPECT_EQ(shell.tray()->items[0].label, "Tunnels for other apps · 0 of 6 sessions");
}

TEST_F(MenuBarFixture, ClicksReachTheShell) {
  MenuBar bar(shell, dir, hooks());
  ASSERT_EQ(bar.start(), std::nullopt);
  // An address has a colon of its own, so the id may be split at the first one only; otherwise the
  // port would be lost from the clipboard.
  shell.click_tray("copy:127.0.0.1:5432");
  // An unknown action must do nothing at all: the four window operations counted below come from
  // one hide and the three steps of show.
  shell.click_tray("frobnicate:x");
  shell.click_tray("hide");
  shell.click_tray("show");
  EXPECT_EQ(shell.clipboard(), std::vector<std::string>{"127.0.0.1:5432"});
  auto ops = shell.window_ops();
  ASSERT_EQ(ops.size(), 4u);
  EXPECT_EQ(ops[0].second, WindowOp::Hide);
  // Showing the window takes three operations in this order: show, unminimize, focus.
  EXPECT_EQ(ops[1].second, WindowOp::Show);
  EXPECT_EQ(ops[2].second, WindowOp::Unminimize);
  EXPECT_EQ(ops[3].second, WindowOp::Focus);
  EXPECT_TRUE(actions.empty());
  // The exit code is still unset here, so the 0 checked after the click can have come only from
  // quit.
  EXPECT_FALSE(shell.exit_code());
  shell.click_tray("quit");
  EXPECT_EQ(shell.exit_code(), 0);
}

}  // namespace
}  // namespace calderix::desktop
