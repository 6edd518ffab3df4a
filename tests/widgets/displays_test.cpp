/*
 * Checks how a decoded snapshot and a date become what a widget shows, first through the plain
 * display functions and then through the providers that read the files of a store. A display is
 * chosen by what the snapshot holds, and its stale flag by the age of updatedMs at the date of the
 * entry, so one unchanged file can give fresh and stale entries within a single timeline. Dates
 * and ages are in milliseconds, while the refresh interval in the files is in seconds. Most ages
 * are counted from the shared constant kUpdated.
 */
#include "widgets/core/displays.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "widgets/core/providers.hpp"
#include "widgets/core/snapshot_decoder.hpp"
#include "widgets/widget_test_support.hpp"

namespace calderix::widgets {
namespace {

using testing::fixture;
using testing::ScratchDir;

constexpr Millis kUpdated = 1'768'478'400'000;

// Sets just the fields that the state and the staleness depend on; the counts and the alarm list
// keep their defaults.
AlarmsSnapshot watching(std::int64_t interval, Millis updated = kUpdated) {
  AlarmsSnapshot s;
  s.state = "watching";
  s.updatedMs = updated;
  s.intervalSeconds = interval;
  return s;
}

// The rows fit a limit of three intervals, but no less than 120 s: an interval of 60 s gives 180
// s, while 30 s would give 90 s and is raised to 120 s. Zero and negative intervals get the same
// lower bound. An age equal to the limit is still fresh, one millisecond more is stale, and a file
// dated after the request counts as fresh.
TEST(AlarmsDisplay, StalenessLimits) {
  struct Case {
    std::int64_t interval;
    Millis after_ms;
    bool stale;
  } cases[] = {
      {60, 180'000, false}, {60, 180'001, true},  {30, 120'000, false}, {30, 120'001, true},
      {0, 120'001, true},   {-5, 120'000, false}, {60, -3'600'000, false},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() - kUpdated, false},
  };
  for (const auto& c : cases) {
    // In the last row after_ms is the largest value minus kUpdated, so this sum lands exactly on
    // the largest value and does not overflow. The interval of that row must not overflow either
    // when it is turned into a limit.
    const auto d = alarms_display(watching(c.interval), kUpdated + c.after_ms);
    ASSERT_EQ(d.kind, AlarmsDisplay::Case::Watching);
    EXPECT_EQ(d.watching.stale, c.stale) << c.interval << " " << c.after_ms;
  }
  // A date far before a file from the far future, and the reverse: no wrap-around.
  EXPECT_FALSE(alarms_display(watching(60, std::numeric_limits<Millis>::max()), std::numeric_limits<Millis>::min())
                   .watching.stale);
  // This age does not fit in 64 bits. A subtraction that wrapped would give -1 and make the oldest
  // possible file look fresh.
  EXPECT_TRUE(alarms_display(watching(60, std::numeric_limits<Millis>::min()), std::numeric_limits<Millis>::max())
                  .watching.stale);
}

TEST(AlarmsDisplay, CasesFromTheGoldenFiles) {
  const auto golden = decode_alarms(fixture("alarms.json"));
  const auto d = alarms_display(golden, kUpdated);
  ASSERT_EQ(d.kind, AlarmsDisplay::Case::Watching);
  // Seven alarms fire but the list holds only five, so the count must not be taken from the length
  // of the list.
  EXPECT_EQ(d.watching.firing, 7);
  EXPECT_EQ(d.watching.watched, 4);
  EXPECT_EQ(d.watching.paused, 1);
  EXPECT_EQ(d.watching.alarms.size(), 5u);
  EXPECT_EQ(alarms_display(decode_alarms(fixture("alarms-not-watching.json")), kUpdated).kind,
            AlarmsDisplay::Case::NotWatching);
  EXPECT_EQ(alarms_display(std::nullopt, kUpdated).kind, AlarmsDisplay::Case::Unavailable);
  // The state is compared with its exact case. Any other spelling means not watching, whereas
  // unavailable is kept for a snapshot that is absent.
  auto capitalised = watching(60);
  capitalised.state = "Watching";
  EXPECT_EQ(alarms_display(capitalised, kUpdated).kind, AlarmsDisplay::Case::NotWatching);
}

TEST(AlarmsProvider, TimelineAndPreview) {
  ScratchDir dir;
  // The provider is built before the file exists and must still find it later, so it has to read
  // the store at each request.
  const AlarmsProvider provider{dir.store(), {}};
  // No file: the gallery's snapshot shows the preview, the widget says it is not watching.
  EXPECT_EQ(provider.snapshot(kUpdated, true).display.watching.firing, 4);
  EXPECT_EQ(provider.snapshot(kUpdated, false).display.kind, AlarmsDisplay::Case::Unavailable);
  EXPECT_EQ(provider.placeholder(kUpdated).display.kind, AlarmsDisplay::Case::Watching);

  // Written 200 s before the request with a 240 s limit: fresh, then stale from +60 s on.
  dir.write("alarms.json", R"({"schemaVersion":1,"state":"watching","updatedMs":)" + std::to_string(kUpdated) +
                               R"(,"intervalSeconds":80,"firing":0,"targets":[],"topAlarms":[]})");
  const Millis now = kUpdated + 200'000;
  const auto t = provider.timeline(now);
  // Stops on a wrong count, because the loop below indexes the entries.
  ASSERT_EQ(t.entries.size(), 5u);
  // Five entries one minute apart reach 240 s past the request; the reload falls where a sixth
  // would stand.
  EXPECT_EQ(t.reload_at, now + 300'000);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(t.entries[i].date, now + 60'000 * i);
    EXPECT_EQ(t.entries[i].display.watching.stale, i > 0) << i;
  }
  // With a file present, the preview flag changes nothing.
  EXPECT_EQ(provider.snapshot(now, true).display.watching.firing, 0);
}

// Builds the text of an alarm-pins file from ids separated by commas: "x,y" gives two pins
// labelled Lx and Ly. The ids go into the JSON unescaped, so they must not hold quotes or
// backslashes.
std::string alarm_pins(Millis updated, std::int64_t interval, const std::string& ids) {
  std::string pins;
  std::string id;
  // Runs one step past the end, so that the last id is written out although no comma follows it.
  for (std::size_t i = 0; i <= ids.size(); ++i) {
    if (i == ids.size() || ids[i] == ',') {
      if (!pins.empty()) pins += ",";
      pins += R"({"id":")" + id + R"(","label":"L)" + id +
              R"(","profile":"p","region":"r","alarmName":"a","reason":"","points":[],"authExpired":false})";
      id.clear();
    } else {
      id += ids[i];
    }
  }
  // For an empty list the loop has still added one pin with an empty id; dropping it leaves a file
  // with no pins.
  if (ids.empty()) pins.clear();
  return R"({"schemaVersion":1,"updatedMs":)" + std::to_string(updated) + R"(,"intervalSeconds":)" +
         std::to_string(interval) + R"(,"pins":[)" + pins + "]}";
}

// Without a snapshot, or with no pins in it, the widget is not pinned even if an id was chosen.
// With pins it asks for a choice when there is no id, and reports a removed pin when the id is not
// found. The limit here fits three intervals but at least 600 s: 60 s gives 600 s, 300 s gives 900
// s and 1800 s gives 5400 s.
TEST(PinDisplays, CasesAndStaleness) {
  const auto with = [](std::int64_t interval) { return decode_alarm_pins(alarm_pins(kUpdated, interval, "x,y")); };
  struct Case {
    std::optional<AlarmPinsSnapshot> snapshot;
    std::optional<std::string> pin;
    Millis after_ms;
    AlarmPinDisplay::Case kind;
    bool stale;
  } cases[] = {
      {std::nullopt, "x", 0, AlarmPinDisplay::Case::NotPinned, false},
      {decode_alarm_pins(alarm_pins(kUpdated, 60, "")), "x", 0, AlarmPinDisplay::Case::NotPinned, false},
      {with(60), std::nullopt, 0, AlarmPinDisplay::Case::Choose, false},
      {with(60), "z", 0, AlarmPinDisplay::Case::Removed, false},
      {with(60), "y", 600'000, AlarmPinDisplay::Case::Pinned, false},
      {with(60), "y", 601'000, AlarmPinDisplay::Case::Pinned, true},
      {with(300), "y", 900'000, AlarmPinDisplay::Case::Pinned, false},
      {with(300), "y", 900'001, AlarmPinDisplay::Case::Pinned, true},
      {with(1800), "y", 5'400'000, AlarmPinDisplay::Case::Pinned, false},
      {with(60), "y", -10'000, AlarmPinDisplay::Case::Pinned, false},
  };
  for (const auto& c : cases) {
    const auto d = alarm_pin_display(c.snapshot, c.pin, kUpdated + c.after_ms);
    EXPECT_EQ(d.kind, c.kind) << c.pin.value_or("-") << " " << c.after_ms;
    // Only a pinned display has a pin to look at, so the stale value in the other rows is not
    // checked. It also guards the use of c.pin, which is empty in the row that expects Choose.
    if (d.kind == AlarmPinDisplay::Case::Pinned) {
      EXPECT_EQ(d.pinned.stale, c.stale) << c.after_ms;
      EXPECT_EQ(d.pinned.pin.label, "L" + *c.pin);
    }
  }
  // A newer version reads as no snapshot.
  auto newer = with(60);
  // The version is changed after decoding, so the display function itself has to test it and
  // cannot rely on the decoder.
  newer->schemaVersion = 2;
  EXPECT_EQ(alarm_pin_display(newer, "x", kUpdated).kind, AlarmPinDisplay::Case::NotPinned);
}

TEST(PinProviders, TimelineOf870Seconds) {
  ScratchDir dir;
  dir.write("alarm-pins.json", alarm_pins(kUpdated, 300, "x"));
  dir.write("metrics.json", R"({"schemaVersion":1,"updatedMs":)" + std::to_string(kUpdated) +
                                R"(,"intervalSeconds":300,"pins":[{"id":"m","label":"M","profile":"p","region":"r",)"
                                R"("namespace":"N","metricName":"C","stat":"Average","periodSeconds":60,"points":[],"authExpired":false}]})");
  // The limit is three times 300 s, that is 900 s. The entry at 870 s is fresh and the next one,
  // at 930 s, is stale, for both kinds of pin.
  const Millis now = kUpdated + 870'000;
  const auto alarm = AlarmPinProvider{dir.store(), {}}.timeline("x", now);
  const auto metric = MetricProvider{dir.store(), {}}.timeline("m", now);
  ASSERT_EQ(alarm.entries.size(), 5u);
  ASSERT_EQ(metric.entries.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(alarm.entries[i].display.pinned.stale, i > 0) << i;
    EXPECT_EQ(metric.entries[i].display.pinned.stale, i > 0) << i;
  }
  EXPECT_EQ(metric.reload_at, now + 300'000);
}

TEST(PinProviders, GalleryShowsThePreviewOnlyWithoutPins) {
  ScratchDir dir;
  const AlarmPinProvider alarm{dir.store(), {}};
  const MetricProvider metric{dir.store(), {}};
  EXPECT_EQ(alarm.snapshot(std::nullopt, kUpdated, true).display.pinned.pin.label, "orders-db-cpu-high");
  EXPECT_EQ(metric.snapshot(std::nullopt, kUpdated, true).display.pinned.pin.label, "orders-db CPU");
  EXPECT_EQ(alarm.snapshot(std::nullopt, kUpdated, false).display.kind, AlarmPinDisplay::Case::NotPinned);
  dir.write("alarm-pins.json", alarm_pins(kUpdated, 300, "x"));
  // Once the file has a pin, the preview flag no longer matters: with no id chosen, the gallery
  // asks for a choice.
  EXPECT_EQ(alarm.snapshot(std::nullopt, kUpdated, true).display.kind, AlarmPinDisplay::Case::Choose);

  const auto& preview = alarm_pin_preview(kUpdated).pinned.pin;
  ASSERT_EQ(preview.points.size(), 36u);
  // 36 points leave 35 gaps, and 35 times 300'000 ms is 10'500'000 ms, so the preview spans its
  // points at five minutes on average.
  EXPECT_EQ(preview.points.back().t - preview.points.front().t, 10'500'000);
  EXPECT_EQ(preview.latest, preview.points.back());
  for (const auto& p : metric_preview(kUpdated).pinned.pin.points) EXPECT_GE(p.v, 0);
}

}  // namespace
}  // namespace calderix::widgets
