// widgets/alarms.json: the snapshot a watch pass builds, its bytes, and how the file is written.
#include "cloudwatch/alarms_snapshot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "cloudwatch/widget_files.hpp"
#include "core/codec/codec.hpp"
#include "support/temp_home.hpp"

namespace alarms_snapshot_test {

using namespace calderix;
using namespace calderix::cloudwatch;
using namespace calderix::testing;

namespace {

// Falls back to the current directory, so without the variable the tests must be run from the
// source root.
std::filesystem::path fixture(const char* name) {
  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / "tests" / "fixtures" / "widgets" / name;
}

// A missing file gives an empty string, which then fails the comparison instead of throwing.
// Binary mode keeps the bytes as they are.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One target for each outcome: alarms firing, sign-in expired, another failure, and nothing
// firing. All seven alarms belong to prod, and they vary in reason, time and missing time to
// exercise shortening and ordering.
std::vector<AlarmWatchTargetStatus> pass_statuses() {
  AlarmWatchTargetStatus prod{"prod", "eu-west-1", {}, std::nullopt, false, 1768478400000};
  prod.alarms = {{"cpu", "Threshold Crossed: 3 datapoints\r\nsecond line", 1768478100000},
                 {"disk", "  " + std::string(200, 'd') + "  ", 1768478300000},
                 {"beta", "same time, by name", 1768478300000},
                 {"alpha", "same time, by name", 1768478300000},
                 {"no-time-b", "", std::nullopt},
                 {"no-time-a", "", std::nullopt},
                 {"oldest", "", 1}};
  // Both this target and the next carry an error text; the flag after it is what separates an
  // expired sign-in from other failures.
  AlarmWatchTargetStatus expired{"dev", "", {}, "This AWS profile is not authenticated.", true, 1768478400000};
  AlarmWatchTargetStatus failed{"ops", "us-east-1", {}, "Could not read CloudWatch alarms.", false, 1768478400000};
  AlarmWatchTargetStatus quiet{"empty", "eu-north-1", {}, std::nullopt, false, 1768478400000};
  return {prod, expired, failed, quiet};
}

}  // namespace

TEST(AlarmsSnapshot, GoldenBytesOfAPass) {
  const AlarmsSnapshot s = build_alarms_snapshot(pass_statuses(), 60, 1768478400000);
  // The count covers all seven alarms although the list of top alarms stops at five. Read the
  // count from `firing`, not from the list's length.
  EXPECT_EQ(s.firing, 7u);
  EXPECT_EQ(s.top_alarms.size(), 5u);
  // The fixtures end with a line break and the generated JSON does not, so one is added before
  // comparing.
  EXPECT_EQ(codec::to_compact(codec::write(s)) + "\n", slurp(fixture("alarms.json")));
  EXPECT_EQ(codec::to_compact(codec::write(not_watching_snapshot(1768478400000))) + "\n",
            slurp(fixture("alarms-not-watching.json")));
}

TEST(AlarmsSnapshot, ReasonsAsOneShortLine) {
  // The limit is 160 characters: 160 stay as they are, while 200 become 159 and an ellipsis. That
  // result is 162 bytes in UTF-8, so the limit counts characters and not bytes.
  const std::pair<std::string, std::string> cases[] = {
      {"first\nsecond", "first"},
      {"  padded\r\n", "padded"},
      {std::string(160, 'x'), std::string(160, 'x')},
      {std::string(200, 'x'), std::string(159, 'x') + "…"},
      {"", ""},
  };
  for (const auto& [reason, line] : cases) EXPECT_EQ(summarize_alarm_reason(reason), line);
}

TEST(WidgetFiles, WrittenWholeWithNoTemporaryFileLeft) {
  TempDir dir;
  // Neither folder exists yet, so the write has to create the parents too.
  const auto folder = dir.path() / "nested" / "widgets";
  ::setenv("CALDERIX_WIDGETS_DIR", folder.c_str(), 1);
  EXPECT_EQ(widget_data_dir(), folder);
  write_alarms_snapshot(build_alarms_snapshot(pass_statuses(), 60, 1768478400000));
  // The second write replaces the first whole: the shorter content leaves no rest of the longer
  // one behind.
  write_alarms_snapshot(not_watching_snapshot(1768478400000));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{"alarms.json"}));
  EXPECT_EQ(read_file(folder / "alarms.json") + "\n", slurp(fixture("alarms-not-watching.json")));
  ::unsetenv("CALDERIX_WIDGETS_DIR");
}

TEST(WidgetFiles, AFailureLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const auto folder = dir.path() / "widgets";
  std::filesystem::create_directories(folder / "alarms.json" / "in-the-way");  // rename cannot replace a folder
  // The failure comes back as an error code, which the caller must look at; nothing is thrown
  // here.
  const std::error_code error = write_widget_file(folder, "alarms.json", "{}");
  EXPECT_TRUE(error);
  EXPECT_EQ(widget_error_kind(error), "is a directory");
  // The temporary name contains the process id. It must be gone after the failed rename, or each
  // failing process could leave a file behind.
  EXPECT_FALSE(std::filesystem::exists(folder / ("alarms.json." + std::to_string(::getpid()) + ".tmp")));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  // The one entry is the folder that stood in the way, still in place.
  EXPECT_EQ(entries, 1u);
  const std::error_code kinds[] = {{EACCES, std::generic_category()}, {ENOENT, std::generic_category()},
                                   {ENOTDIR, std::generic_category()}};
  EXPECT_EQ(widget_error_kind(kinds[0]), "permission denied");
  EXPECT_EQ(widget_error_kind(kinds[1]), "entity not found");
  EXPECT_EQ(widget_error_kind(kinds[2]), "not a directory");
}

// The snapshot files hold alarm names and account details: only their owner reads them,
// whether the folder is new, left open by an earlier version, or holds an older 0644 file.
TEST(WidgetFiles, OnlyTheOwnerMayReadThem) {
  // A path that cannot be read gives 0, which matches neither expected mode. The mask drops the
  // file type bits and keeps the permissions.
  auto mode_of = [](const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 0u;
  };
  TempDir dir;
  const auto fresh = dir.path() / "fresh" / "widgets";
  const auto open = dir.path() / "open";
  std::filesystem::create_directories(open);
  std::filesystem::permissions(open, std::filesystem::perms::all);
  std::ofstream(open / "alarms.json") << "{}";
  std::filesystem::permissions(open / "alarms.json", static_cast<std::filesystem::perms>(0644));
  // The first folder is created by the write; the second exists with mode 0777 and a 0644 file, so
  // the write has to tighten what it finds.
  for (const auto& folder : {fresh, open}) {
    SCOPED_TRACE(folder.string());
    // A false error code means success.
    ASSERT_FALSE(write_widget_file(folder, "alarms.json", "{\"v\":1}"));
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / "alarms.json"), 0600u);
  }
}

// Without CALDERIX_WIDGETS_DIR the folder is in the data home, by the one base-folder rule.
TEST(WidgetFiles, FolderFollowsXdgDataHome) {
  TempHome home;
  ::unsetenv("CALDERIX_WIDGETS_DIR");
  EXPECT_EQ(widget_data_dir(), home.home() / ".local/share/dev.calderix.Calderix/widgets");
  ::setenv("XDG_DATA_HOME", (home.root() / "data").c_str(), 1);
  EXPECT_EQ(widget_data_dir(), home.root() / "data/dev.calderix.Calderix/widgets");
  ::setenv("XDG_DATA_HOME", "data", 1);
  // A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and the default below the home
  // folder applies again.
  EXPECT_EQ(widget_data_dir(), home.home() / ".local/share/dev.calderix.Calderix/widgets");
}

}  // namespace alarms_snapshot_test
