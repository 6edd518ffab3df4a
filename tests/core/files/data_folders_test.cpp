#include "core/files/data_folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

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

}  // namespace
}  // namespace calderix
