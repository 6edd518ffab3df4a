#include "core/files/data_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

#include "core/files/app_log.hpp"
#include "core/files/atomic_file.hpp"
#include "core/files/xdg_folders.hpp"
#include "support/temp_home.hpp"

namespace calderix {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempHome;

void write(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

TEST(DataFolders, FoldersFollowXdgConfigHome) {
  TempHome home;
  EXPECT_EQ(app_data_dir(), home.config() / "dev.calderix.Calderix");
  ::setenv("XDG_CONFIG_HOME", (home.root() / "xdg").c_str(), 1);
  EXPECT_EQ(app_data_dir(), home.root() / "xdg/dev.calderix.Calderix");
  struct stat st {};
  ASSERT_EQ(::stat((home.root() / "xdg/dev.calderix.Calderix").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(legacy_data_dirs(), (std::vector<fs::path>{home.home() / "Library/Application Support/Quillmarrow",
                                                      home.root() / "xdg/Quillmarrow",
                                                      home.root() / "xdg/quillmarrow"}));
  EXPECT_EQ(legacy_project_dir(), std::vector<fs::path>{home.root() / "xdg/com.quillmarrow.app"});
}

TEST(DataFolders, LogsLiveInTheStateFolder) {
  TempHome home;
  EXPECT_EQ(app_logs_dir(), home.home() / ".local/state/dev.calderix.Calderix/logs");
  ::setenv("XDG_STATE_HOME", (home.root() / "state").c_str(), 1);
  EXPECT_EQ(app_logs_dir(), home.root() / "state/dev.calderix.Calderix/logs");
  struct stat st {};
  ASSERT_EQ(::stat((home.root() / "state/dev.calderix.Calderix/logs").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ::setenv("XDG_STATE_HOME", "state", 1);  // relative: ignored
  EXPECT_EQ(app_logs_dir(), home.home() / ".local/state/dev.calderix.Calderix/logs");
}

// The log an earlier version kept in the data folder moves over with its rotated half, once;
// a log already in the new place is never replaced.
TEST(DataFolders, TheOldLogMovesToTheStateFolder) {
  TempHome home;
  const fs::path old = home.data() / "logs";
  write(old / "calderix.log", "old lines\n");
  write(old / "calderix.log.1", "older lines\n");
  const fs::path logs = app_logs_dir();
  EXPECT_EQ(logs, home.log_file().parent_path());
  EXPECT_EQ(read_file(logs / "calderix.log"), "old lines\n");
  EXPECT_EQ(read_file(logs / "calderix.log.1"), "older lines\n");
  EXPECT_FALSE(fs::exists(old / "calderix.log"));
  write(old / "calderix.log", "stale copy\n");
  EXPECT_EQ(app_logs_dir(), logs);
  EXPECT_EQ(read_file(logs / "calderix.log"), "old lines\n");
}

// When the old log cannot move (here a file stands where the new folder belongs), the old
// folder stays the log's place.
TEST(DataFolders, AnOldLogThatCannotMoveStaysInUse) {
  TempHome home;
  const fs::path old = home.data() / "logs";
  write(old / "calderix.log", "old lines\n");
  write(home.log_file().parent_path(), "not a folder");
  EXPECT_EQ(app_logs_dir(), old);
  EXPECT_EQ(read_file(old / "calderix.log"), "old lines\n");
}

TEST(DataFolders, NoHomeFailsClearlyInsteadOfUsingTheTempFolder) {
  TempHome home;
  ::unsetenv("HOME");
  EXPECT_THROW(app_data_dir(), NoDataFolderError);
  EXPECT_THROW(app_logs_dir(), NoDataFolderError);
  EXPECT_TRUE(legacy_data_dirs().empty());
  EXPECT_TRUE(legacy_project_dir().empty());
  ::setenv("HOME", "relative/home", 1);
  EXPECT_THROW(app_data_dir(), NoDataFolderError);
}

struct Migration : ::testing::Test {
  TempHome home;
  fs::path data() const { return home.data(); }
  fs::path legacy(int i) const { return legacy_data_dirs().at(static_cast<std::size_t>(i)); }
};

TEST_F(Migration, DataFolderCopyWins) {
  write(data() / "activity.db", "new");
  write(legacy(1) / "activity.db", "old");
  EXPECT_EQ(migrate_legacy_file("activity.db", legacy_data_dirs()), data() / "activity.db");
  EXPECT_EQ(read_file(legacy(1) / "activity.db"), "old");
}

TEST_F(Migration, MovesTheFileWithItsCompanions) {
  write(legacy(1) / "activity.db", "db");
  write(legacy(1) / "activity.db-wal", "wal");
  EXPECT_EQ(migrate_legacy_file("activity.db", legacy_data_dirs()), data() / "activity.db");
  EXPECT_EQ(read_file(data() / "activity.db"), "db");
  EXPECT_EQ(read_file(data() / "activity.db-wal"), "wal");
  EXPECT_FALSE(fs::exists(data() / "activity.db-shm"));
  EXPECT_FALSE(fs::exists(legacy(1) / "activity.db"));
}

TEST_F(Migration, SkipsAFolderNamedLikeTheFileAndSearchesOn) {
  fs::create_directories(legacy(0) / "activity.db");
  write(legacy(2) / "activity.db", "third");
  EXPECT_EQ(migrate_legacy_file("activity.db", legacy_data_dirs()), data() / "activity.db");
  EXPECT_EQ(read_file(data() / "activity.db"), "third");
  EXPECT_TRUE(fs::is_directory(legacy(0) / "activity.db"));
}

TEST_F(Migration, NothingAnywhereGivesTheTarget) {
  EXPECT_EQ(migrate_legacy_file("tunnels.json", legacy_data_dirs()), data() / "tunnels.json");
}

TEST_F(Migration, ACompanionThatCannotMoveKeepsEverythingInTheOldFolder) {
  write(legacy(1) / "activity.db", "db");
  write(legacy(1) / "activity.db-wal", "wal");
  write(legacy(1) / "activity.db-shm", "shm");
  // A non-empty folder where the -shm companion would go makes its rename fail.
  write(data() / "activity.db-shm/blocker", "x");
  EXPECT_EQ(migrate_legacy_file("activity.db", legacy_data_dirs()), legacy(1) / "activity.db");
  EXPECT_EQ(read_file(legacy(1) / "activity.db"), "db");
  EXPECT_EQ(read_file(legacy(1) / "activity.db-wal"), "wal");
  EXPECT_EQ(read_file(legacy(1) / "activity.db-shm"), "shm");
  EXPECT_FALSE(fs::exists(data() / "activity.db"));
  EXPECT_FALSE(fs::exists(data() / "activity.db-wal"));
  EXPECT_NE(home.log_text().find("WARN  [storage] Kept activity.db in its old folder: "), std::string::npos);
}

TEST_F(Migration, AFailedMoveUsesTheOldPathAndWarns) {
  // A rename across file systems fails.
  fs::path shm = "/dev/shm";
  struct stat a {}, b {};
  if (::stat(shm.c_str(), &a) != 0 || ::stat(home.root().c_str(), &b) != 0 || a.st_dev == b.st_dev) {
    GTEST_SKIP() << "needs a second file system at /dev/shm";
  }
  fs::path other = shm / fs::path(home.root()).filename();
  write(other / "activity.db", "db");
  EXPECT_EQ(migrate_legacy_file("activity.db", {other}), other / "activity.db");
  EXPECT_EQ(read_file(other / "activity.db"), "db");
  EXPECT_NE(home.log_text().find("[storage] Kept activity.db in its old folder: Invalid cross-device link"),
            std::string::npos)
      << home.log_text();
  fs::remove_all(other);
}

// The cache folder is named by HOME here, as the other base folders are.
class CacheHome {
 public:
  CacheHome() {
    if (const char* v = std::getenv("XDG_CACHE_HOME")) old_ = v;
    ::unsetenv("XDG_CACHE_HOME");
  }
  ~CacheHome() {
    if (old_) ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
  }

 private:
  std::optional<std::string> old_;
};

unsigned permission_bits(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Under umask 000, with the web view's folders as an earlier run of WebKit left them (folders
// 0777, local storage 0644): once the window's folders are prepared, and the program has
// written its own files, every folder below the program's cache, configuration and data
// folders is 0700 and every file 0600.
TEST(DataFolders, WebViewFoldersAreClosedToOthersUnderAnOpenUmask) {
  TempHome home;
  CacheHome cache;
  const mode_t old_umask = ::umask(0);
  const fs::path data_view = home.data() / "webview";
  const fs::path cache_view = home.home() / ".cache/dev.calderix.Calderix/webview";
  for (const fs::path& dir : {data_view / "localstorage", cache_view / "CacheStorage/salt"}) {
    fs::create_directories(dir);
    for (fs::path p = dir; p != home.home(); p = p.parent_path()) fs::permissions(p, fs::perms::all);
    write(dir / "file__0.localstorage", "favourites");
    fs::permissions(dir / "file__0.localstorage", fs::perms::owner_read | fs::perms::owner_write |
                                                      fs::perms::group_read | fs::perms::others_read);
  }
  const WebViewFolders folders = web_view_folders();
  replace_file_atomically(home.data() / "settings.json", "{}");
  write_app_log(AppLogLevel::Warn, "storage", "written under umask 000");
  ::umask(old_umask);
  EXPECT_EQ(folders.data, data_view);
  EXPECT_EQ(folders.cache, cache_view);
  std::vector<std::string> open;
  for (const fs::path& top : {home.data(), home.home() / ".cache/dev.calderix.Calderix",
                              home.home() / ".local/share/dev.calderix.Calderix"}) {
    if (!fs::exists(top)) continue;
    if (permission_bits(top) != 0700u) open.push_back(top.string());
    for (const auto& e : fs::recursive_directory_iterator(top)) {
      const unsigned want = e.is_directory() ? 0700u : 0600u;
      if (permission_bits(e.path()) != want) open.push_back(e.path().string());
    }
  }
  EXPECT_TRUE(open.empty()) << open.size() << " open, first " << open.front();
}

// A save cut short leaves ".calderix-XXXXXX.tmp" beside its file: at start the stale ones go
// from every folder the program saves into, the widgets folder in the data home too; a fresh
// one (another instance's save under way) and other files stay.
TEST(DataFolders, StaleTemporaryFilesGoFromEveryFolderAtStart) {
  TempHome home;
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  const fs::path folders[] = {home.data(), home.data() / "queries",
                              home.home() / ".local/share/dev.calderix.Calderix/widgets",
                              home.home() / ".local/state/dev.calderix.Calderix/logs"};
  for (const fs::path& dir : folders) {
    write(dir / ".calderix-aB3dE9.tmp", "cut short");
    fs::last_write_time(dir / ".calderix-aB3dE9.tmp", old);
    write(dir / ".calderix-fresh1.tmp", "being saved");
    write(dir / "kept.json", "{}");
    fs::last_write_time(dir / "kept.json", old);
  }
  remove_stale_temp_files_at_start();
  for (const fs::path& dir : folders) {
    EXPECT_FALSE(fs::exists(dir / ".calderix-aB3dE9.tmp")) << dir;
    EXPECT_TRUE(fs::exists(dir / ".calderix-fresh1.tmp")) << dir;
    EXPECT_TRUE(fs::exists(dir / "kept.json")) << dir;
  }
}

}  // namespace
}  // namespace calderix
