/*
 * Checks how widget snapshot files are decoded from JSON and how the store finds and loads them.
 * The decoder tests pass text straight to the decode functions, which give an empty optional when
 * a document is refused, and tables of small variations mark the line between accepted and
 * refused. The store tests write files into a scratch folder and read them back, covering missing
 * files, schema versions and the choice of folder.
 */
#include "widgets/core/snapshot_decoder.hpp"

#include <gtest/gtest.h>

#include "widgets/core/snapshot_store.hpp"
#include "widgets/widget_test_support.hpp"

namespace calderix::widgets {
namespace {

using testing::fixture;
using testing::ScratchDir;

// The expected values mirror the golden file, so a change to that file's content has to be matched
// here. The second file covers the state where nothing is watched: it must still decode, with both
// lists empty.
TEST(SnapshotDecoder, ReadsTheWritersGoldenAlarmsFile) {
  const auto s = decode_alarms(fixture("alarms.json"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->schemaVersion, 1);
  EXPECT_EQ(s->state, "watching");
  EXPECT_EQ(s->updatedMs, 1768478400000);
  EXPECT_EQ(s->intervalSeconds, 60);
  EXPECT_EQ(s->firing, 7);
  ASSERT_EQ(s->targets.size(), 4u);
  EXPECT_EQ(s->targets[1], (AlarmsTarget{"dev", "", 0, true, false}));
  EXPECT_EQ(s->targets[2], (AlarmsTarget{"ops", "us-east-1", 0, false, true}));
  ASSERT_EQ(s->topAlarms.size(), 5u);
  EXPECT_EQ(s->topAlarms[0].name, "alpha");
  EXPECT_EQ(s->topAlarms[3].reason, "Threshold Crossed: 3 datapoints");
  EXPECT_EQ(s->topAlarms[4].updatedMs, std::optional<Millis>(1));
  // Three bytes are compared because the ellipsis that ends the shortened reason is three bytes
  // long in UTF-8.
  EXPECT_EQ(s->topAlarms[2].reason.substr(s->topAlarms[2].reason.size() - 3), "\u2026");

  const auto off = decode_alarms(fixture("alarms-not-watching.json"));
  ASSERT_TRUE(off);
  EXPECT_EQ(off->state, "notWatching");
  EXPECT_TRUE(off->targets.empty());
  EXPECT_TRUE(off->topAlarms.empty());
}

// Left open after a comma, so that each case supplies topAlarms and the closing brace. It already
// holds firing, which lets one case repeat that key.
constexpr const char* kAlarmsHead = R"({"schemaVersion":1,"state":"watching","updatedMs":5,"intervalSeconds":60,"firing":1,"targets":[],)";

// An optional field may be null or absent, as updatedMs shows, but a required one such as reason
// may not be null. Unknown keys are skipped at either level. Types are strict: 1.5 and "1" are no
// integers, and 1 is no boolean. The largest 64-bit value, 9223372036854775807, is accepted and
// one more is refused; negative numbers pass. Anything after the closing brace, a top-level array
// and empty text are refused.
TEST(SnapshotDecoder, AlarmsCases) {
  struct Case {
    std::string json;
    bool accepted;
  } cases[] = {
      {std::string(kAlarmsHead) + R"("topAlarms":[{"name":"a","profile":"p","region":"r","updatedMs":null,"reason":""}]})", true},
      {std::string(kAlarmsHead) + R"("topAlarms":[{"name":"a","profile":"p","region":"r","reason":""}]})", true},
      {std::string(kAlarmsHead) + R"("topAlarms":[{"name":"a","profile":"p","region":"r","reason":null}]})", false},
      {std::string(kAlarmsHead) + R"("topAlarms":[{"name":"a","profile":"p","region":"r","reason":"","extra":[1,{}]}],"more":1})", true},
      {std::string(kAlarmsHead) + R"("topAlarms":[{"name":"a","profile":"p","region":"r","updatedMs":1.5,"reason":""}]})", false},
      {std::string(kAlarmsHead) + R"("topAlarms":[{"name":"a","profile":"p","region":"r","updatedMs":"1","reason":""}]})", false},
      {std::string(kAlarmsHead) + R"("topAlarms":[{"name":1,"profile":"p","region":"r","reason":""}]})", false},
      {std::string(kAlarmsHead) + R"("topAlarms":[]})", true},
      {std::string(kAlarmsHead) + R"("topAlarms":{}})", false},
      {std::string(kAlarmsHead) + R"("topAlarms":[],"firing":2})", false},  // a repeated key
      {std::string(kAlarmsHead) + R"("topAlarms":[]} x)", false},
      {R"({"schemaVersion":1,"state":"watching","updatedMs":5,"intervalSeconds":60,"targets":[],"topAlarms":[]})", false},
      {R"({"schemaVersion":1,"state":"watching","updatedMs":5,"intervalSeconds":60,"firing":9223372036854775808,"targets":[],"topAlarms":[]})", false},
      {R"({"schemaVersion":1,"state":"watching","updatedMs":-5,"intervalSeconds":-60,"firing":9223372036854775807,"targets":[],"topAlarms":[]})", true},
      {R"({"schemaVersion":1,"state":"watching","updatedMs":5,"intervalSeconds":60,"firing":0,"targets":[{"profile":"p","region":"r","firing":0,"authExpired":1,"failed":false}],"topAlarms":[]})", false},
      {R"([])", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_alarms(c.json).has_value(), c.accepted) << c.json;
}

// Holds the pin's leading fields without points and without a closing brace. Each case goes on
// with a comma or closes the object at once, which is how the missing points array is tested.
constexpr const char* kPinHead =
    R"({"id":"p1","label":"CPU","profile":"prod","region":"eu-west-1","alarmName":"cpu","reason":"r","authExpired":false)";

TEST(SnapshotDecoder, AlarmPinCases) {
  // Wraps one pin in an otherwise valid file, so that a refusal can only come from the pin itself.
  auto file = [](const std::string& pin) {
    return R"({"schemaVersion":1,"updatedMs":5,"intervalSeconds":300,"pins":[)" + pin + "]}";
  };
  // points is required, though it may be empty, and each point needs a numeric v. The optional
  // fields accept null or absence but not a wrong type: a threshold of "80" and a period of 300.5
  // are both refused. One bad pin refuses the whole file, not just that pin.
  struct Case {
    std::string pin;
    bool accepted;
  } cases[] = {
      {std::string(kPinHead) + R"(,"points":[],"state":null,"threshold":null,"latest":null})", true},
      {std::string(kPinHead) + R"(,"points":[{"t":1,"v":null}]})", false},
      {std::string(kPinHead) + R"(,"points":[{"t":1}]})", false},
      {std::string(kPinHead) + R"(,"points":[{"t":1,"v":"2"}]})", false},
      {std::string(kPinHead) + R"(})", false},
      {std::string(kPinHead) + R"(,"points":[],"periodSeconds":300.5})", false},
      {std::string(kPinHead) + R"(,"points":[],"periodSeconds":300})", true},
      {std::string(kPinHead) + R"(,"points":[],"threshold":"80"})", false},
      {std::string(kPinHead) + R"(,"points":[],"error":""})", true},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_alarm_pins(file(c.pin)).has_value(), c.accepted) << c.pin;

  // Acceptance alone does not show that values arrive, so this pin is compared field by field. The
  // integer 80 must come out as the double 80.0, and the state and error that were left out must
  // be empty.
  const auto s = decode_alarm_pins(file(std::string(kPinHead) + R"(,"points":[{"t":1,"v":2},{"t":3,"v":4.5}],"threshold":80,"latest":{"t":3,"v":4.5}})"));
  ASSERT_TRUE(s);
  const auto& pin = s->pins.at(0);
  EXPECT_EQ(pin.threshold, std::optional<double>(80.0));
  EXPECT_EQ(pin.points, (std::vector<SnapshotPoint>{{1, 2}, {3, 4.5}}));
  EXPECT_EQ(pin.latest, (std::optional<SnapshotPoint>(SnapshotPoint{3, 4.5})));
  EXPECT_FALSE(pin.state);
  EXPECT_FALSE(pin.error);
  EXPECT_TRUE(decode_alarm_pins(R"({"schemaVersion":1,"updatedMs":5,"intervalSeconds":300,"pins":[]})"));
}

// The dimensions array holds nested objects, so the decoder has to step over a whole structure and
// still read the fields that follow it, such as unit.
TEST(SnapshotDecoder, MetricPinIgnoresDimensions) {
  const auto s = decode_metric_pins(
      R"({"schemaVersion":1,"updatedMs":5,"intervalSeconds":300,"pins":[{"id":"m","label":"L","profile":"p","region":"r",)"
      R"("namespace":"AWS/EC2","metricName":"CPUUtilization","dimensions":[{"name":"InstanceId","value":"i-1"}],"stat":"Average",)"
      R"("periodSeconds":300,"unit":"Percent","points":[],"latest":null,"error":null,"authExpired":false}]})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->pins.at(0).namespace_, "AWS/EC2");
  EXPECT_EQ(s->pins.at(0).unit, std::optional<std::string>("Percent"));
}

// The time and the reason are not part of the identity, so an alarm keeps its id when only those
// change.
TEST(SnapshotDecoder, AlarmIdentityJoinsPlaceAndNameWithNul) {
  const AlarmsAlarm a{"n", "p", "r", 1, "x"};
  const AlarmsAlarm b{"n", "p", "r", std::nullopt, "y"};
  // The length of 5 is needed: built from the literal alone, the string would end at the first NUL
  // and hold just "p".
  EXPECT_EQ(a.id(), std::string("p\0r\0n", 5));
  EXPECT_EQ(a.id(), b.id());
}

// The two kinds of reading differ. load_alarms gives nothing for version 2 but accepts version 0,
// while read_metric_pins hands over a version 2 file and leaves the decision to its caller.
TEST(SnapshotStore, VersionsAndMissingFiles) {
  ScratchDir dir;
  const auto store = dir.store();
  // Nothing has been written yet, so a missing file must give an empty result and not an error.
  EXPECT_FALSE(store.load_alarms());
  EXPECT_FALSE(store.read_alarm_pins());
  auto alarms = [](int version) {
    return R"({"schemaVersion":)" + std::to_string(version) +
           R"(,"state":"watching","updatedMs":5,"intervalSeconds":60,"firing":0,"targets":[],"topAlarms":[]})";
  };
  dir.write("alarms.json", alarms(2));
  EXPECT_FALSE(store.load_alarms());
  dir.write("alarms.json", alarms(0));
  EXPECT_TRUE(store.load_alarms());
  // A pins file of a newer version is read as it is; its callers treat it as absent.
  dir.write("metrics.json", R"({"schemaVersion":2,"updatedMs":5,"intervalSeconds":300,"pins":[]})");
  EXPECT_EQ(store.read_metric_pins()->schemaVersion, 2);
  // Only the final name is read, never a writer's temporary file.
  dir.write(".alarm-pins.json.123.tmp", R"({"schemaVersion":1,"updatedMs":5,"intervalSeconds":300,"pins":[]})");
  EXPECT_FALSE(store.read_alarm_pins());
}

// A group name that still contains an unexpanded "$" variable, or begins with a dot because its
// prefix came out empty, counts as unset and gives no folder.
TEST(SnapshotStore, GroupThatLooksUnsetMeansNoSnapshots) {
  EXPECT_EQ(app_group("dev.calderix.Calderix"), std::optional<std::string>("dev.calderix.Calderix"));
  EXPECT_FALSE(app_group("$(TeamIdentifierPrefix)dev.calderix"));
  EXPECT_FALSE(app_group(".dev.calderix"));
  EXPECT_FALSE(snapshot_dir("$GROUP"));
  ::setenv("CALDERIX_WIDGETS_DIR", "/tmp/elsewhere", 1);
  // The widgets folder variable wins and is used as it stands. It has to be unset before the next
  // check, or it would hide the folder built from XDG_DATA_HOME, which adds the group name and
  // "widgets".
  EXPECT_EQ(snapshot_dir(), std::optional<std::filesystem::path>("/tmp/elsewhere"));
  ::unsetenv("CALDERIX_WIDGETS_DIR");
  ::setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(snapshot_dir(), std::optional<std::filesystem::path>("/data/dev.calderix.Calderix/widgets"));
}

}  // namespace
}  // namespace calderix::widgets
