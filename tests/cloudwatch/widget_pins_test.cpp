// Widget pins without AWS: reading and checking a configuration, the query of a pinned metric,
// the points a pin keeps, the bytes of widgets/metrics.json and widgets/alarm-pins.json, the
// last good data kept through a failed refresh, and the one log line for failed writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cloudwatch/alarms_snapshot.hpp"
#include "cloudwatch/widget_files.hpp"
#include "cloudwatch/widget_pin_data.hpp"
#include "cloudwatch/widget_pin_checks.hpp"
#include "cloudwatch/widget_pin_fetch.hpp"
#include "cloudwatch/widget_pin_files.hpp"
#include "cloudwatch/widget_pin_points.hpp"
#include "cloudwatch/widget_pin_refresh.hpp"
#include "cloudwatch/widget_pin_records.hpp"
#include "cloudwatch/widget_pins.hpp"
#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "support/temp_home.hpp"

namespace widget_pins_test {

using namespace calderix;
using namespace calderix::cloudwatch;
using namespace calderix::testing;

namespace {

// Milliseconds; the fixtures and the expected texts below contain this number.
constexpr std::int64_t kNow = 1768478400000;
// The sign-in sentence that names no profile. A failure with this text sets authExpired in the
// golden statuses, so the wording matters beyond display.
const char kNotAuthenticated[] =
    "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
// The same kind of failure with the profile named. It has to name 'prod', the profile of the pins
// built below.
const char kTokenExpired[] =
    "The SSO token of AWS profile 'prod' has expired. Run `aws sso login --profile prod`, then try again.";

// Without CALDERIX_SOURCE_DIR the fixtures are looked up from the working directory, which then
// has to be the source root.
std::filesystem::path pin_fixture(const char* name) {
  const char* src = std::getenv("CALDERIX_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / "tests" / "fixtures" / "widgets" / name;
}

// Read as binary so that line ends stay as stored. A file that cannot be opened gives an empty
// string, and the golden comparison then fails and prints what was written.
std::string fixture_text(const char* name) {
  std::ifstream in(pin_fixture(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

MetricPin cpu_pin(std::string id = "cpu") {
  return MetricPin{std::move(id), "", "prod", "eu-west-1", "AWS/EC2", "CPUUtilization",
                   {{"InstanceId", "i-0123456789abcdef0"}}, "Average", 300};
}

AlarmPin alarm_pin(std::string id = "disk", std::string name = "b-disk") {
  return AlarmPin{std::move(id), "", "prod", "eu-west-1", std::move(name)};
}

// The cases below rely on this order: the metric pin at index 0 and the alarm pin at index 1.
// std::get with the wrong type would throw.
WidgetPinsConfig one_of_each() { return {{cpu_pin(), alarm_pin()}, 900}; }

AlarmSummary disk_alarm() {
  AlarmSummary a;
  a.name = "b-disk";
  a.state = "ALARM";
  // Two lines on purpose: a pin keeps just the first, "Threshold Crossed: 3 datapoints".
  a.reason = "Threshold Crossed: 3 datapoints\nwere greater";
  a.updated_ms = kNow - 60'000;
  a.threshold = 80.5;
  a.comparison = "GreaterThanThreshold";
  a.ns = "AWS/EC2";
  a.metric_name = "DiskUtilization";
  a.period = 300;
  return a;
}

}  // namespace

TEST(WidgetPinConfig, ChecksInOrder) {
  struct Case {
    const char* what;
    std::function<void(WidgetPinsConfig&)> edit;
    std::optional<std::string> refusal;
  };
  // The refusal names the pin by its label, not its id. The pins of one_of_each have no label,
  // hence the empty quotes.
  const std::string bad_label = "The widget pin “” is not valid.";
  // The number of pins is checked first, then the interval, even with no pins, then the pins in
  // their order. Limits are tried from both sides: an id of 64 passes and 65 does not. A period
  // must be a positive multiple of 60 up to 86400; 86460 is a multiple (1441 times 60), so its
  // size alone refuses it.
  const Case cases[] = {
      {"accepted", [](WidgetPinsConfig&) {}, std::nullopt},
      {"50 pins", [](WidgetPinsConfig& c) {
         c.pins.clear();
         for (int i = 0; i < 50; ++i) c.pins.push_back(cpu_pin("p" + std::to_string(i)));
       }, std::nullopt},
      {"51 pins before a wrong interval", [](WidgetPinsConfig& c) {
         c.pins.clear();
         for (int i = 0; i < 51; ++i) c.pins.push_back(cpu_pin("p" + std::to_string(i)));
         // Wrong as well, so the sentence about the count proves that the count is checked first.
         c.interval_seconds = 600;
       }, "Pin at most 50 metrics and alarms to widgets."},
      {"interval with no pins", [](WidgetPinsConfig& c) { c = {{}, 600}; },
       "Choose a refresh interval of 5, 15 or 30 minutes."},
      {"no pins", [](WidgetPinsConfig& c) { c = {{}, 1800}; }, std::nullopt},
      {"id of 64", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).id = std::string(64, 'a'); }, std::nullopt},
      {"id of 65", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).id = std::string(65, 'a'); }, bad_label},
      {"id with _", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).id = "a_b"; }, bad_label},
      {"label named", [](WidgetPinsConfig& c) {
         auto& p = std::get<AlarmPin>(c.pins[1]);
         p.label = "Disk";
         // The id of the metric pin before it. The later pin of the two is the one refused, so its
         // label is in the sentence; "CPU" in the next case counts as a different id.
         p.id = "cpu";
       }, "The widget pin “Disk” is not valid."},
      {"ids differ in case", [](WidgetPinsConfig& c) { std::get<AlarmPin>(c.pins[1]).id = "CPU"; }, std::nullopt},
      {"80 two-byte characters", [](WidgetPinsConfig& c) {
         std::string l;
         // 80 characters but 160 bytes: the limit of 80 counts characters.
         for (int i = 0; i < 80; ++i) l += "é";
         std::get<MetricPin>(c.pins[0]).label = l;
       }, std::nullopt},
      {"81 characters", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).label = std::string(81, 'x'); },
       "The widget pin “" + std::string(81, 'x') + "” is not valid."},
      {"tab in label", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).label = "a\tb"; },
       "The widget pin “a\tb” is not valid."},
      {"blank profile", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).profile = " "; },
       "Select an AWS profile first."},
      {"region eu-central-2", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).region = "eu-central-2"; },
       std::nullopt},
      {"region in capitals", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).region = "EU-WEST-1"; }, bad_label},
      {"region -", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).region = "-eu"; }, bad_label},
      {"region of 33", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).region = std::string(33, 'a'); },
       bad_label},
      {"alarm name empty", [](WidgetPinsConfig& c) { std::get<AlarmPin>(c.pins[1]).alarm_name = ""; }, bad_label},
      {"period 90", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).period = 90; }, bad_label},
      {"period -60", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).period = -60; }, bad_label},
      {"period 86460", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).period = 86460; }, bad_label},
      {"period 86400", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).period = 86400; }, std::nullopt},
      {"31 dimensions", [](WidgetPinsConfig& c) {
         std::get<MetricPin>(c.pins[0]).dimensions.assign(31, {"a", "b"});
       }, "A metric has too many dimensions."},
      {"p99.9", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).stat = "p99.9"; }, std::nullopt},
      {"p99 .9", [](WidgetPinsConfig& c) { std::get<MetricPin>(c.pins[0]).stat = "p99 .9"; },
       "A metric statistic is not valid."},
      {"first bad pin wins", [](WidgetPinsConfig& c) {
         // Both pins are broken in different ways, and the sentence is the one for the earlier
         // pin. Metric pins use the same sentences as metric queries for a namespace, statistic or
         // dimension fault.
         std::get<MetricPin>(c.pins[0]).ns = "";
         std::get<AlarmPin>(c.pins[1]).region = "X";
       }, "A metric is missing its namespace."},
  };
  for (const Case& c : cases) {
    // Built anew for each case, so no edit carries over to the next.
    WidgetPinsConfig config = one_of_each();
    c.edit(config);
    EXPECT_EQ(check_widget_pins_config(config), c.refusal) << c.what;
  }
}

TEST(WidgetPinConfig, ReadFromTheFlatObject) {
  // The kind chooses the pin type wherever it stands in the object: after the id in the first pin,
  // at the front in the second. Fields of the other type are ignored, and missing dimensions and
  // labels are read as empty.
  const auto config = codec::read<WidgetPinsConfig>(Json::parse(
      R"({"intervalSeconds":300,"pins":[{"id":"a","kind":"metric","profile":"p","region":"r","namespace":"N",)"
      R"("metricName":"M","stat":"Sum","period":60,"alarmName":"ignored"},)"
      R"({"kind":"alarm","id":"b","profile":"p","region":"r","alarmName":"x","namespace":"dropped"}]})"));
  ASSERT_EQ(config.pins.size(), 2u);
  EXPECT_TRUE(std::get<MetricPin>(config.pins[0]).dimensions.empty());
  EXPECT_EQ(std::get<AlarmPin>(config.pins[1]).alarm_name, "x");
  EXPECT_EQ(pin_label(config.pins[1]), "");
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"id":"b","kind":"alarm","profile":"p","region":"r"})", "missing field `alarmName`"},
      {R"({"id":"b","kind":"gauge","profile":"p","region":"r"})", "unknown variant `gauge`"},
  };
  for (const auto& [pin, sentence] : refusals) {
    try {
      codec::read<Pin>(Json::parse(pin));
      // Reached when the read did not refuse; without this line such a case would pass unnoticed.
      ADD_FAILURE() << pin;
    } catch (const codec::Refusal& e) {
      // Looks for the sentence inside the message, so text around it does not matter.
      EXPECT_NE(std::string(e.what()).find(sentence), std::string::npos) << e.what();
    }
  }
}

TEST(WidgetPinQuery, PeriodsAndRefusals) {
  // Multiples of 60 are sent as given, while 90, 30 and 0 become 60. The configuration check is
  // stricter and refuses a metric pin with a period of 90 outright.
  const std::pair<std::int32_t, std::int64_t> periods[] = {{300, 300}, {90, 60}, {30, 60}, {0, 60}, {3600, 3600}};
  for (const auto& [given, sent] : periods) {
    const Json q = pin_metric_query("q0", "AWS/EC2", "CPUUtilization", {}, "Average", given);
    EXPECT_EQ(q["MetricStat"]["Period"], sent) << given;
    EXPECT_EQ(q["ReturnData"], true);
  }
  const std::pair<std::string, std::string> refused[] = {{"", "A metric statistic is not valid."}};
  for (const auto& [stat, sentence] : refused) {
    EXPECT_THROW(
        {
          try {
            pin_metric_query("q0", "AWS/EC2", "CPUUtilization", {}, stat, 60);
          } catch (const UserError& e) {
            EXPECT_EQ(std::string(e.what()), sentence);
            // Thrown again so that EXPECT_THROW sees it. The inner catch is there to compare the
            // sentence, which the macro cannot do.
            throw;
          }
        },
        UserError);
  }
}

TEST(WidgetPinPoints, SortedUniqueWithinTheWindowAndCapped) {
  constexpr std::int64_t kMin = 60'000;
  // newest first with a repeated time: oldest first, the first of the repeats kept
  auto points = normalize_pin_points({{kNow - kMin, 2}, {kNow - 2 * kMin, 1}, {kNow - kMin, 9}}, 60, kNow);
  // Times are in milliseconds and sorted upwards. Of the two points at one minute ago, the value 2
  // came first in the input and stays; 9 is dropped.
  EXPECT_EQ(points, (std::vector<SnapshotPoint>{{kNow - 2 * kMin, 1}, {kNow - kMin, 2}}));
  // period 60: 3 hours back; a point exactly at the cutoff stays
  points = normalize_pin_points({{kNow - 180 * kMin, 1}, {kNow - 180 * kMin - 1, 0}}, 60, kNow);
  // The point one millisecond before the cutoff is gone.
  EXPECT_EQ(points.size(), 1u);
  // 300 periods of one minute: the newest 240 remain... of those inside 3 hours (180)
  std::vector<SnapshotPoint> many;
  // One point a minute going back from kNow, newest first; the value is the age in minutes, 0 to
  // 299.
  for (int i = 0; i < 300; ++i) many.push_back({kNow - i * kMin, double(i)});
  // Both ends of the window count: ages 0 to 180 minutes are 181 points, which is under the cap of
  // 240.
  EXPECT_EQ(normalize_pin_points(many, 60, kNow).size(), 181u);
  // period 600: 10 hours back, 300 points of 1 minute: capped at the newest 240
  const auto capped = normalize_pin_points(many, 600, kNow);
  ASSERT_EQ(capped.size(), 240u);
  // The cap cuts from the old end, so the newest point is still last.
  EXPECT_EQ(capped.back().t, kNow);
  // The window is 60 periods, held between 3 and 24 hours. 60 s would give one hour and is raised
  // to 3, 300 s gives 5 hours, and 3600 s would give 60 hours and is lowered to 24.
  const std::pair<std::int64_t, std::int64_t> windows[] = {
      {60, 3 * 3'600'000}, {300, 5 * 3'600'000}, {3600, 24 * 3'600'000}, {86400, 24 * 3'600'000}};
  for (const auto& [period, window] : windows) EXPECT_EQ(pin_window_ms(period), window) << period;
}

TEST(WidgetPinSnapshots, GoldenBytesOfARefresh) {
  MetricPin named = cpu_pin("net");
  named.label = "Web in";
  named.metric_name = "NetworkIn";
  named.dimensions.clear();
  named.stat = "Sum";
  // Gets no outcome below, so it stands for a pin the refresh did not reach: its status reads "Not
  // checked yet." with no data.
  MetricPin pct = cpu_pin("pct");
  pct.metric_name = "DiskSpacePercentUsed";
  AlarmPin gone = alarm_pin("gone", "deleted-alarm");
  gone.label = "Gone";
  AlarmPin math = alarm_pin("math", "math-errors");
  // The kinds are mixed so that the split into two files and the configured order of the statuses
  // can both be seen.
  const std::vector<Pin> pins = {cpu_pin(), alarm_pin(), named, gone, pct, math};
  AlarmSummary math_alarm;
  math_alarm.name = "math-errors";
  math_alarm.state = "OK";
  math_alarm.metric_math = true;
  math_alarm.unit = "Seconds";
  math_alarm.metric_name = "CPUUtilization";
  // JSON has no number for infinity, so the fixture fixes what is written in its place.
  math_alarm.threshold = std::numeric_limits<double>::infinity();
  // Outcomes are keyed by pin id and hold either data or a failure, so the order of these lines
  // does not matter.
  PinOutcomes outcomes;
  // The last point becomes the latest value: 0.1 at kNow in the statuses.
  outcomes["cpu"] = PinMetricData{{{kNow - 60'000, 12.5}, {kNow, 0.1}}};
  outcomes["disk"] = PinAlarmData{disk_alarm(), {{kNow, 81}}};
  outcomes["net"] = PinFailure{kNotAuthenticated};
  outcomes["gone"] = PinFailure{"Not found in prod · eu-west-1. It may have been deleted or renamed."};
  outcomes["math"] = PinAlarmData{math_alarm, {}};
  // Empty, so a pin that failed has nothing to fall back on and its latest value is null.
  PinDataCache cache;
  const PinSnapshots s = build_pin_snapshots(pins, outcomes, cache, 900, kNow);
  const std::string metrics = codec::to_compact(codec::write(s.metrics));
  const std::string alarms = codec::to_compact(codec::write(s.alarms));
  // The fixture ends in a newline that the written text lacks. A mismatch prints the new bytes,
  // which can be compared with the fixture.
  EXPECT_EQ(metrics + "\n", fixture_text("metrics.json")) << "written:\n" << metrics;
  EXPECT_EQ(alarms + "\n", fixture_text("alarm-pins.json")) << "written:\n" << alarms;
  // Both "net" and "gone" failed, but just the sign-in sentence of "net" sets authExpired. The
  // alarm "math" succeeded without points, so it has a state and no latest value.
  EXPECT_EQ(codec::to_compact(codec::write(s.statuses)),
            R"([{"id":"cpu","error":null,"authExpired":false,"checkedMs":1768478400000,"latest":{"t":1768478400000,"v":0.1},"state":null},)"
            R"({"id":"disk","error":null,"authExpired":false,"checkedMs":1768478400000,"latest":{"t":1768478400000,"v":81.0},"state":"ALARM"},)"
            R"({"id":"net","error":"This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.","authExpired":true,"checkedMs":1768478400000,"latest":null,"state":null},)"
            R"({"id":"gone","error":"Not found in prod · eu-west-1. It may have been deleted or renamed.","authExpired":false,"checkedMs":1768478400000,"latest":null,"state":null},)"
            R"({"id":"pct","error":"Not checked yet.","authExpired":false,"checkedMs":1768478400000,"latest":null,"state":null},)"
            R"({"id":"math","error":null,"authExpired":false,"checkedMs":1768478400000,"latest":null,"state":"OK"}])");
}

TEST(WidgetPinSnapshots, AFailedRefreshKeepsTheLastGoodData) {
  const std::vector<Pin> pins = {cpu_pin(), alarm_pin()};
  PinDataCache cache;
  PinOutcomes good;
  good["cpu"] = PinMetricData{{{kNow, 5}}};
  good["disk"] = PinAlarmData{disk_alarm(), {{kNow, 81}}};
  // The result is not needed: this call is here to fill the cache with the good data that later
  // calls fall back on.
  build_pin_snapshots(pins, good, cache, 300, kNow);
  PinOutcomes failed;
  failed["cpu"] = PinFailure{"AWS is throttling requests to load CloudWatch metrics. Wait a moment and try again."};
  // The sign-in sentence naming the pin's profile marks the pin as needing a sign-in, as the
  // unnamed one of the snapshot above does.
  failed["disk"] = PinFailure{kTokenExpired};
  // The same cache goes in again, five minutes later. Points and state come from the first pass,
  // the error and the time of the check from this one.
  const PinSnapshots s = build_pin_snapshots(pins, failed, cache, 300, kNow + 300'000);
  const MetricPinEntry& cpu = s.metrics.pins.at(0);
  EXPECT_EQ(cpu.points, (std::vector<SnapshotPoint>{{kNow, 5}}));
  EXPECT_EQ(cpu.latest, (SnapshotPoint{kNow, 5}));
  EXPECT_EQ(cpu.error, "AWS is throttling requests to load CloudWatch metrics. Wait a moment and try again.");
  EXPECT_FALSE(cpu.auth_expired);
  // Each file counts its own pins, so the alarm is at index 0 here but at index 1 among the
  // statuses.
  const AlarmPinEntry& disk = s.alarms.pins.at(0);
  EXPECT_EQ(disk.state, "ALARM");
  EXPECT_EQ(disk.reason, "Threshold Crossed: 3 datapoints");
  EXPECT_TRUE(disk.auth_expired);
  EXPECT_EQ(s.statuses[1].state, "ALARM");
  // A failed check still counts as a check, so the time moves on although the data shown is older.
  EXPECT_EQ(s.statuses[1].checked_ms, kNow + 300'000);
  // a later good refresh with no points replaces the kept ones
  PinOutcomes empty;
  // Success with no points is different from failure: it overwrites the cache, so the old value of
  // 5 must not come back.
  empty["cpu"] = PinMetricData{};
  const PinSnapshots later = build_pin_snapshots(pins, empty, cache, 300, kNow + 600'000);
  EXPECT_TRUE(later.metrics.pins[0].points.empty());
  EXPECT_EQ(later.metrics.pins[0].latest, std::nullopt);
  // This pass has no outcome for the alarm. The error says so and replaces the earlier sign-in
  // sentence, while the state is still the one cached by the first pass.
  EXPECT_EQ(later.alarms.pins[0].error, "Not checked yet.");
  EXPECT_EQ(later.alarms.pins[0].state, "ALARM");
}

TEST(WidgetPinSnapshots, UnitsOfMetricAndAlarmPins) {
  // The unit is derived from the metric's name: "Percent" counts inside a name, as in
  // DiskSpacePercentUsed, but "Utilization" at the start, as in UtilizationRate, does not. A name
  // that gives no hint has no unit rather than a guessed one.
  const std::pair<const char*, std::optional<std::string>> names[] = {
      {"CPUUtilization", "Percent"}, {"DiskSpacePercentUsed", "Percent"}, {"Latency", std::nullopt},
      {"UtilizationRate", std::nullopt}};
  for (const auto& [name, unit] : names) EXPECT_EQ(percent_unit(name), unit) << name;
}

TEST(WidgetPinGroups, ByProfileAndRegionInOrderOfFirstOccurrence) {
  auto on = [](std::string id, std::string profile, std::string region) {
    MetricPin p = cpu_pin(std::move(id));
    p.profile = std::move(profile);
    p.region = std::move(region);
    return Pin(p);
  };
  // Pin 4 breaks the run of A, yet pin 5 still joins the first group, giving 1, 2, 3, 5, then 4,
  // then 6. Profiles differ by case, so "a" is a group of its own.
  const auto groups = group_pins({on("1", "A", "us-east-1"), on("2", "A", "us-east-1"), on("3", "A", "us-east-1"),
                                  on("4", "B", "us-east-1"), on("5", "A", "us-east-1"), on("6", "a", "us-east-1")});
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].size(), 4u);
  EXPECT_EQ(pin_id(groups[0][3]), "5");
  EXPECT_EQ(pin_id(groups[1][0]), "4");
  EXPECT_EQ(pin_id(groups[2][0]), "6");
}

TEST(WidgetFiles, TwoFailedWritesLogOneLine) {
  TempHome home;
  TempDir dir;
  const auto folder = dir.path() / "widgets";
  // A folder with something in it stands where the file should go, so writing that file fails
  // whatever the permissions are. The third file, alarm-pins.json, is left free.
  std::filesystem::create_directories(folder / "alarms.json" / "in-the-way");
  std::filesystem::create_directories(folder / "metrics.json" / "in-the-way");
  ::setenv("CALDERIX_WIDGETS_DIR", folder.c_str(), 1);
  // This write fails and logs the line. The next fails the same way and must stay silent, so the
  // memory of a logged failure is shared between the writers of different files.
  write_alarms_snapshot(not_watching_snapshot(kNow));
  write_metric_pins_snapshot(MetricPinsSnapshot{1, kNow, 0, {}});
  write_alarm_pins_snapshot(AlarmPinsSnapshot{1, kNow, 0, {}});
  ::unsetenv("CALDERIX_WIDGETS_DIR");
  const std::string log = home.log_text();
  EXPECT_NE(log.find("Could not update the widget data: is a directory"), std::string::npos) << log;
  // Searches again from just past the first match; finding nothing proves there is a single line.
  EXPECT_EQ(log.find("widget data", log.find("widget data") + 1), std::string::npos) << log;
  // The two failures do not hold up the third write, which lands complete and without a newline at
  // its end.
  EXPECT_EQ(read_file(folder / "alarm-pins.json"), R"({"schemaVersion":1,"updatedMs":1768478400000,"intervalSeconds":0,"pins":[]})");
}

}  // namespace widget_pins_test
