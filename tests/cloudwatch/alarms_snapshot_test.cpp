// widgets/alarms.json: the snapshot a watch pass builds, its bytes, and how the file is written.
#include "cloudwatch/alarms_snapshot.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cloudwatch/widget_files.hpp"
#include "core/codec/codec.hpp"
#include "support/temp_home.hpp"

using namespace calderix;
using namespace calderix::cloudwatch;
using namespace calderix::testing;

namespace {

std::filesystem::path fixture(const char* name) {
  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / "tests" / "fixtures" / "widgets" / name;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<AlarmWatchTargetStatus> pass_statuses() {
  AlarmWatchTargetStatus prod{"prod", "eu-west-1", {}, std::nullopt, false, 1768478400000};
  prod.alarms = {{"cpu", "Threshold Crossed: 3 datapoints\r\nsecond line", 1768478100000},
                 {"disk", "  " + std::string(200, 'd') + "  ", 1768478300000},
                 {"beta", "same time, by name", 1768478300000},
                 {"alpha", "same time, by name", 1768478300000},
                 {"no-time-b", "", std::nullopt},
                 {"no-time-a", "", std::nullopt},
                 {"oldest", "", 1}};
  AlarmWatchTargetStatus expired{"dev", "", {}, "This AWS profile is not authenticated.", true, 1768478400000};
  AlarmWatchTargetStatus failed{"ops", "us-east-1", {}, "Could not read CloudWatch alarms.", false, 1768478400000};
  AlarmWatchTargetStatus quiet{"empty", "eu-north-1", {}, std::nullopt, false, 1768478400000};
  return {prod, expired, failed, quiet};
}

}  // namespace

TEST(AlarmsSnapshot, GoldenBytesOfAPass) {
  const AlarmsSnapshot s = build_alarms_snapshot(pass_statuses(), 60, 1768478400000);
  EXPECT_EQ(s.firing, 7u);
  EXPECT_EQ(s.top_alarms.size(), 5u);
  EXPECT_EQ(codec::to_compact(codec::write(s)) + "\n", slurp(fixture("alarms.json")));
  EXPECT_EQ(codec::to_compact(codec::write(not_watching_snapshot(1768478400000))) + "\n",
            slurp(fixture("alarms-not-watching.json")));
}

TEST(AlarmsSnapshot, ReasonsAsOneShortLine) {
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
  const auto folder = dir.path() / "nested" / "widgets";
  ::setenv("CALDERIX_WIDGETS_DIR", folder.c_str(), 1);
  EXPECT_EQ(widget_data_dir(), folder);
  write_alarms_snapshot(build_alarms_snapshot(pass_statuses(), 60, 1768478400000));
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
  const std::error_code error = write_widget_file(folder, "alarms.json", "{}");
  EXPECT_TRUE(error);
  EXPECT_EQ(widget_error_kind(error), "is a directory");
  EXPECT_FALSE(std::filesystem::exists(folder / ("alarms.json." + std::to_string(::getpid()) + ".tmp")));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1u);
  const std::error_code kinds[] = {{EACCES, std::generic_category()}, {ENOENT, std::generic_category()},
                                   {ENOTDIR, std::generic_category()}};
  EXPECT_EQ(widget_error_kind(kinds[0]), "permission denied");
  EXPECT_EQ(widget_error_kind(kinds[1]), "entity not found");
  EXPECT_EQ(widget_error_kind(kinds[2]), "not a directory");
}
