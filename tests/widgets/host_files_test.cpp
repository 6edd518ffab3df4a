// The files and steps the GTK host keeps: instances.json, the autostart entry and where a shown
// timeline stands.
#include <gtest/gtest.h>

#include <fstream>

#include "widgets/core/autostart.hpp"
#include "widgets/core/instances.hpp"
#include "widgets/core/providers.hpp"
#include "widgets/widget_test_support.hpp"

namespace calderix::widgets {
namespace {

using testing::ScratchDir;

// Reads in binary mode so that comparisons see the bytes as stored. A file that cannot be opened
// gives an empty string.
std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Instances, RoundTripAndAtomicSave) {
  ScratchDir dir;
  InstancesFile file(dir.path() / "calderix-widgets/instances.json");
  // A file that does not exist yet is an empty list, not an error.
  EXPECT_TRUE(file.load().empty());
  const std::vector<WidgetInstance> widgets = {
      {"w-1", WidgetKind::Alarms, WidgetSize::Small, std::nullopt, WidgetPosition{10, -20}, false},
      {"w-2", WidgetKind::Metric, WidgetSize::Medium, "pin-\u00e9", std::nullopt, true},
      {"w-3", WidgetKind::Alarm, WidgetSize::Small, "p", WidgetPosition{0, 0}, false},
  };
  file.save(widgets);
  // A second object does the reading, so the widgets must come from the disk and not from anything
  // the first one remembers.
  EXPECT_EQ(InstancesFile(file.path()).load(), widgets);
  const std::string text = slurp(file.path());
  // Pins the spelling on disk. The round trip alone would not notice a renamed kind, though files
  // saved earlier would no longer load.
  EXPECT_NE(text.find("\"kind\": \"dev.calderix.Calderix.widgets.metric\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"size\": \"medium\""), std::string::npos) << text;
  for (const auto& entry : std::filesystem::directory_iterator(file.path().parent_path())) {
    EXPECT_EQ(entry.path().filename(), "instances.json");  // no temporary file left behind
  }
}

TEST(Instances, UnreadableFileIsKeptAsBackupBeforeTheNextWrite) {
  ScratchDir dir;
  const auto path = dir.path() / "instances.json";
  // Three ways to be unusable: no JSON at all, an entry of an unknown kind, and an array where an
  // object is expected.
  for (const std::string bad : {"{not json", R"({"widgets":[{"id":"a","kind":"other.kind"}]})", R"([1,2])"}) {
    dir.write("instances.json", bad);
    InstancesFile file(path);
    EXPECT_TRUE(file.load().empty()) << bad;
    EXPECT_EQ(slurp(path), bad);  // reading changes nothing
    file.save({{"w-1", WidgetKind::Alarms, WidgetSize::Small, std::nullopt, std::nullopt, false}});
    // From the second round on a backup already exists, and it must be replaced by the newest
    // unreadable content.
    EXPECT_EQ(slurp(dir.path() / "instances.json.bak"), bad);
    EXPECT_EQ(InstancesFile(path).load().size(), 1u);
  }
  // Two calls with the same empty argument must differ, so an id cannot be a mere count of the
  // widgets.
  EXPECT_NE(new_instance_id({}), new_instance_id({}));
}

TEST(Autostart, EntryQuotesTheProgramPath) {
  // The key file escapes the backslashes of the shell quoting once more; GLib reads it back.
  const std::string entry = autostart_entry("/opt/my apps/calderix-widgets$1\"%");
  // Shell quoting puts a backslash before the dollar sign and the quote, and the key file doubles
  // it, so each ends up behind two. The percent sign is doubled because Exec lines use a single
  // one for field codes.
  EXPECT_NE(entry.find("Exec=\"/opt/my apps/calderix-widgets\\\\$1\\\\\"%%\"\n"), std::string::npos) << entry;
  EXPECT_EQ(entry.rfind("[Desktop Entry]\nType=Application\n", 0), 0u);

  // The configuration directory is redirected before the first call, or the test would change the
  // autostart entry of the user running it.
  ScratchDir dir;
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_FALSE(autostart_enabled());
  EXPECT_TRUE(set_autostart(true, "/usr/bin/calderix-widgets"));
  EXPECT_TRUE(autostart_enabled());
  // A path without special characters is written without quotes.
  EXPECT_NE(slurp(dir.path() / "autostart/calderix-widgets.desktop").find("Exec=/usr/bin/calderix-widgets\n"),
            std::string::npos);
  EXPECT_TRUE(set_autostart(false, "/usr/bin/calderix-widgets"));
  EXPECT_FALSE(autostart_enabled());
}

// A step holds the index of the entry to show, whether to reload, and when to look again. At
// 200'000 the entry of 181'000, index 3, is shown until 241'000. The last entry waits for the
// reload date, and a date before the first entry still shows index 0. Once the reload date is
// reached, the time in the step is the current one, as 900'000 shows.
TEST(TimelineStep, ShowsEachEntryFromItsDateAndReloadsAtTheReloadDate) {
  const std::vector<Millis> dates = {1000, 61'000, 121'000, 181'000, 241'000};
  const Millis reload = 301'000;
  struct Case {
    Millis now;
    TimelineStep step;
  } cases[] = {
      {500, {0, false, 61'000}},       {1000, {0, false, 61'000}},      {60'999, {0, false, 61'000}},
      {61'000, {1, false, 121'000}},   {200'000, {3, false, 241'000}},  {241'000, {4, false, 301'000}},
      {300'999, {4, false, 301'000}},  {301'000, {0, true, 301'000}},   {900'000, {0, true, 900'000}},
  };
  for (const auto& c : cases) EXPECT_EQ(timeline_step(dates, reload, c.now), c.step) << c.now;
}

}  // namespace
}  // namespace calderix::widgets
