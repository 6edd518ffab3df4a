#include <gtest/gtest.h>

#include <fstream>

#include "core/errors.hpp"
#include "desktop/login_item.hpp"
#include "support/temp_home.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

class LoginItem : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = {"org.example.calderix", root / "config" / "autostart", "/opt/Cal derix/bin/cal$derix"};
  }
  fs::path entry() const { return settings.autostart_dir / "org.example.calderix.desktop"; }

  testing::TempDir temp{"calderix-login-"};
  const fs::path& root = temp.path();
  LoginItemSettings settings;
};

TEST_F(LoginItem, EntryAppearsAndDisappears) {
  EXPECT_EQ(login_item_status(settings), "disabled");
  EXPECT_EQ(set_login_item(settings, true), "enabled");
  ASSERT_TRUE(fs::exists(entry()));
  auto text = testing::read_file(entry());
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("Exec=\"/opt/Cal derix/bin/cal\\\\$derix\"\n"), std::string::npos) << text;
  EXPECT_EQ(login_item_status(settings), "enabled");
  EXPECT_EQ(std::distance(fs::directory_iterator(settings.autostart_dir), fs::directory_iterator{}), 1);

  EXPECT_EQ(set_login_item(settings, false), "disabled");
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(set_login_item(settings, false), "disabled");  // already gone
}

TEST_F(LoginItem, EntrySwitchedOffByTheDesktopCountsAsDisabled) {
  fs::create_directories(settings.autostart_dir);
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=calderix\nHidden=true\n";
  EXPECT_EQ(login_item_status(settings), "disabled");
  std::ofstream(entry()) << "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n";
  EXPECT_EQ(login_item_status(settings), "disabled");
  EXPECT_EQ(set_login_item(settings, true), "enabled");
}

TEST_F(LoginItem, UnavailableWithoutExecutableOrFolder) {
  auto no_exe = settings;
  no_exe.executable.clear();
  EXPECT_EQ(login_item_status(no_exe), "unavailable");
  auto no_dir = settings;
  no_dir.autostart_dir.clear();
  EXPECT_EQ(login_item_status(no_dir), "unavailable");
}

// calderix-headless and anything run from a build tree would print usage or be gone at the
// next login: those answer "unavailable" and write nothing.
TEST_F(LoginItem, HeadlessAndDevelopmentProgramsAreUnavailable) {
  fs::create_directories(root / "build" / "src");
  std::ofstream(root / "build" / "CMakeCache.txt") << "# a build tree\n";
  struct Case {
    fs::path executable;
    bool installed;
  };
  const Case cases[] = {
      {"/opt/Cal derix/bin/cal$derix", true},
      {"/usr/bin/calderix", true},
      {"/usr/bin/calderix-headless", false},
      {root / "build" / "src" / "calderix", false},
      {root / "build" / "calderix", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_installed_program(c.executable), c.installed) << c.executable;
    if (c.installed) continue;
    auto s = settings;
    s.executable = c.executable;
    EXPECT_EQ(login_item_status(s), "unavailable") << c.executable;
    EXPECT_EQ(set_login_item(s, true), "unavailable") << c.executable;
    EXPECT_FALSE(fs::exists(entry())) << c.executable;
  }
}

TEST_F(LoginItem, SystemErrorTextIsReported) {
  fs::create_directories(root);
  std::ofstream(root / "config") << "not a folder";
  try {
    set_login_item(settings, true);
    FAIL();
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Not a directory");
  }
}

TEST(LoginItemDefaults, FollowXdgConfigHome) {
  ::setenv("XDG_CONFIG_HOME", "/tmp/xdg-test-home", 1);
  auto s = default_login_item_settings("org.example.calderix");
  EXPECT_EQ(s.autostart_dir, fs::path("/tmp/xdg-test-home/autostart"));
  EXPECT_FALSE(s.executable.empty());
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace calderix::desktop
