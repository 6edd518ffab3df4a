#include "core/files/xdg_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "core/files/app_log.hpp"
#include "core/files/data_folders.hpp"
#include "core/files/private_temp.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

namespace fs = std::filesystem;

struct XdgCase {
  XdgFolder folder;
  const char* variable;
  const char* under_home;  // nullptr: no fallback
};

constexpr XdgCase kXdgCases[] = {
    {XdgFolder::Config, "XDG_CONFIG_HOME", ".config"},
    {XdgFolder::Data, "XDG_DATA_HOME", ".local/share"},
    {XdgFolder::State, "XDG_STATE_HOME", ".local/state"},
    {XdgFolder::Cache, "XDG_CACHE_HOME", ".cache"},
    {XdgFolder::Runtime, "XDG_RUNTIME_DIR", nullptr},
};

// Puts a variable back as it was when the object ends.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~SavedVariable() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Each folder by the same rule: an absolute value wins, a relative or empty one is ignored,
// then the folder under HOME; nothing without either.
TEST(XdgFolders, EachFolderFollowsTheBaseDirectoryRule) {
  testing::TempHome home;
  for (const auto& c : kXdgCases) {
    SCOPED_TRACE(c.variable);
    SavedVariable saved(c.variable);
    const std::optional<fs::path> fallback =
        c.under_home ? std::optional<fs::path>(home.home() / c.under_home) : std::nullopt;
    ::setenv(c.variable, "/elsewhere/x", 1);
    EXPECT_EQ(xdg_folder(c.folder), fs::path("/elsewhere/x"));
    for (const char* ignored : {"relative/x", "", "./x"}) {
      ::setenv(c.variable, ignored, 1);
      EXPECT_EQ(xdg_folder(c.folder), fallback) << '"' << ignored << '"';
    }
    ::unsetenv(c.variable);
    EXPECT_EQ(xdg_folder(c.folder), fallback);
    ::setenv("HOME", "relative/home", 1);
    EXPECT_EQ(xdg_folder(c.folder), std::nullopt);
    ::setenv(c.variable, "/elsewhere/y", 1);
    EXPECT_EQ(xdg_folder(c.folder), fs::path("/elsewhere/y"));  // no HOME needed then
    ::setenv("HOME", home.home().c_str(), 1);
  }
  EXPECT_EQ(home_folder(), home.home());
  ::unsetenv("HOME");
  EXPECT_EQ(home_folder(), std::nullopt);
}

unsigned mode_of(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

TEST(XdgFolders, PrivateFoldersAreClosedToOthers) {
  testing::TempDir dir;
  // Made fresh, with missing parents.
  EXPECT_FALSE(make_private_folder(dir / "a/b/c"));
  EXPECT_EQ(mode_of(dir / "a/b/c"), 0700u);
  // An existing folder open to others is closed again.
  fs::create_directory(dir / "open");
  fs::permissions(dir / "open", fs::perms::all);
  EXPECT_FALSE(make_private_folder(dir / "open"));
  EXPECT_EQ(mode_of(dir / "open"), 0700u);
  // A file where the folder belongs is the error.
  std::ofstream(dir / "file") << "x";
  EXPECT_TRUE(make_private_folder(dir / "file"));
  EXPECT_TRUE(make_private_folder(dir / "file/inner"));
}

// Under umask 000 every folder the program makes, base folders included, is 0700; a folder
// that was there before keeps its mode.
TEST(XdgFolders, FoldersMadeUnderAnOpenUmaskAreClosedToOthers) {
  testing::TempHome home;
  fs::remove_all(home.config());  // a home with no base folders at all
  fs::permissions(home.home(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const mode_t old_umask = ::umask(0);
  EXPECT_FALSE(make_missing_folders(home.home() / ".local/share/applications"));
  (void)app_data_dir();
  (void)app_logs_dir();
  (void)private_temp_dir();
  write_app_log(AppLogLevel::Warn, "storage", "made under umask 000");
  ::umask(old_umask);
  std::vector<std::string> open;
  for (const auto& e : fs::recursive_directory_iterator(home.home())) {
    if (e.is_directory() && (mode_of(e.path()) & 0077) != 0) open.push_back(e.path().string());
  }
  EXPECT_TRUE(open.empty()) << open.front();
  EXPECT_TRUE(fs::is_directory(home.home() / ".config/dev.calderix.Calderix"));
  EXPECT_TRUE(fs::is_directory(home.home() / ".local/state/dev.calderix.Calderix/logs"));
  EXPECT_EQ(mode_of(home.home()), 0750u);
}

}  // namespace
}  // namespace calderix
