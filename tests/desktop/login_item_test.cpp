/*
 * Checks the autostart entry that opens the program at login, and the rule for which copies of the
 * program may write one. The fixture points the settings at a temporary folder, so the tests
 * switch the entry on and off and read the resulting file from disk. Whether a copy counts as
 * installed is worked out separately by install_kind, from its path, the desktop file near it and
 * dpkg's file lists. The login item code then sees that result as a flag in the settings.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "core/errors.hpp"
#include "desktop/installation.hpp"
#include "desktop/login_item.hpp"
#include "support/temp_home.hpp"

namespace calderix::desktop {
namespace {

namespace fs = std::filesystem;

class LoginItem : public ::testing::Test {
 protected:
  // The space and the dollar sign in the executable's path force the entry to quote and escape it.
  // The autostart folder is not created here, so the first switch-on has to make it.
  void SetUp() override {
    settings = {"org.example.calderix", root / "config" / "autostart", "/opt/Cal derix/bin/cal$derix", true};
  }
  fs::path entry() const { return settings.autostart_dir / "org.example.calderix.desktop"; }

  // Must stay above root, which refers to the path held in here; members are initialised in the
  // order of their declaration.
  testing::TempDir temp{"calderix-login-"};
  const fs::path& root = temp.path();
  LoginItemSettings settings;
};

TEST_F(LoginItem, EntryAppearsAndDisappears) {
  EXPECT_EQ(login_item_status(settings), "disabled");
  EXPECT_EQ(set_login_item(settings, true), "enabled");
  ASSERT_TRUE(fs::exists(entry()));
  auto text = testing::read_file(entry());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
  // The shell's backslash before $ is itself escaped in the key file.
  EXPECT_NE(text.find("Exec=\"/opt/Cal derix/bin/cal\\\\$derix\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Icon=org.example.calderix\n"), std::string::npos) << text;
  EXPECT_EQ(login_item_status(settings), "enabled");
  // Exactly one file in the folder: the entry itself, with no temporary file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(settings.autostart_dir), fs::directory_iterator{}), 1);

  EXPECT_EQ(set_login_item(settings, false), "disabled");
  EXPECT_FALSE(fs::exists(entry()));
  EXPECT_EQ(set_login_item(settings, false), "disabled");  // already gone
}

TEST_F(LoginItem, EntrySwitchedOffByTheDesktopCountsAsDisabled) {
  fs::create_directories(settings.autostart_dir);
  std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nExec=calderix\nHidden=true\n";
  EXPECT_EQ(login_item_status(settings), "disabled");
  // Opening the stream again truncates the file, so Hidden=true is gone and the second key is
  // tested alone.
  std::ofstream(entry()) << "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n";
  EXPECT_EQ(login_item_status(settings), "disabled");
  // Finding a file there is not enough: switching on has to get past the key that switched the
  // entry off.
  EXPECT_EQ(set_login_item(settings, true), "enabled");
}

// Each copy loses one value and keeps the rest, which shows that either gap is enough by itself.
TEST_F(LoginItem, UnavailableWithoutExecutableOrFolder) {
  auto no_exe = settings;
  no_exe.executable.clear();
  EXPECT_EQ(login_item_status(no_exe), "unavailable");
  auto no_dir = settings;
  no_dir.autostart_dir.clear();
  EXPECT_EQ(login_item_status(no_dir), "unavailable");
}

// Only an installed program (a prefix with the app's desktop file) writes an entry; a build,
// calderix-headless and a copy outside such a prefix answer "unavailable" and write nothing.
TEST_F(LoginItem, OnlyAnInstalledProgramWritesTheEntry) {
  const fs::path prefix = root / "prefix with space";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "applications");
  std::ofstream(prefix / "share" / "applications" / "org.example.calderix.desktop") << "[Desktop Entry]\n";
  fs::create_directories(root / "build" / "src");
  fs::create_directories(root / "dpkg");
  // This list names /usr/bin/calderix, which is none of the paths below, so no case may turn into
  // a package.
  std::ofstream(root / "dpkg" / "calderix.list") << "/.\n/usr\n/usr/bin\n/usr/bin/calderix\n";
  struct Case {
    fs::path executable;
    InstallKind kind;
  };
  // None of these programs exists on disk; the path and the desktop file under the prefix decide.
  // In the same bin folder calderix-widgets is accepted and calderix-headless is not, and a
  // program directly under the prefix, outside bin, counts as a build.
  const Case cases[] = {
      {prefix / "bin" / "calderix", InstallKind::Installed},
      {prefix / "bin" / "calderix-widgets", InstallKind::Installed},
      {prefix / "bin" / "calderix-headless", InstallKind::Build},
      {root / "build" / "src" / "calderix", InstallKind::Build},
      {prefix / "calderix", InstallKind::Build},
      {"/nowhere/bin/calderix", InstallKind::Build},
      {"", InstallKind::Build},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(install_kind({c.executable, root / "dpkg"}, "org.example.calderix"), c.kind) << c.executable;
    auto s = settings;
    s.executable = c.executable;
    // Taken from the expected kind, not from install_kind's answer, so a wrong answer there
    // doesn't change what the login item checks below test.
    s.installed = c.kind != InstallKind::Build;
    if (s.installed) {
      EXPECT_EQ(set_login_item(s, true), "enabled") << c.executable;
      EXPECT_EQ(set_login_item(s, false), "disabled") << c.executable;
    } else {
      EXPECT_EQ(login_item_status(s), "unavailable") << c.executable;
      EXPECT_EQ(set_login_item(s, true), "unavailable") << c.executable;
    }
    EXPECT_FALSE(fs::exists(entry())) << c.executable;
  }
}

// dpkg's file list of the package names the program: the package manager owns it.
TEST_F(LoginItem, AProgramListedByDpkgIsAPackage) {
  const fs::path prefix = root / "usr";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "applications");
  std::ofstream(prefix / "share" / "applications" / "org.example.calderix.desktop") << "[Desktop Entry]\n";
  const fs::path exe = prefix / "bin" / "calderix";
  fs::create_directories(root / "info");
  EXPECT_EQ(install_kind({exe, root / "info"}, "org.example.calderix"), InstallKind::Installed);
  // A list of another package doesn't count, even though its name begins the same way and it holds
  // the program's path.
  std::ofstream(root / "info" / "calderix-other.list") << exe.string() << "\n";
  EXPECT_EQ(install_kind({exe, root / "info"}, "org.example.calderix"), InstallKind::Installed);
  std::ofstream(root / "info" / "calderix:amd64.list") << "/usr\n" << exe.string() << "\n";
  EXPECT_EQ(install_kind({exe, root / "info"}, "org.example.calderix"), InstallKind::Package);
  // The list with the architecture in its name has to go first, or the plain calderix.list would
  // not be tested by itself.
  fs::remove(root / "info" / "calderix:amd64.list");
  std::ofstream(root / "info" / "calderix.list") << exe.string() << "\n";
  EXPECT_EQ(install_kind({exe, root / "info"}, "org.example.calderix"), InstallKind::Package);
}

TEST_F(LoginItem, SystemErrorTextIsReported) {
  fs::create_directories(root);
  // A regular file stands where the parent folder of autostart should be, so creating the folder
  // fails. The message is expected to be the system's text alone, without a path.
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
  EXPECT_FALSE(s.installed);  // the test binary sits in the build folder
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace calderix::desktop
