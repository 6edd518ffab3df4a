/*
 * Condenses the statuses of a watch pass into the record the widget program shows, then encodes it
 * as JSON and hands it to the widget files. Firing alarms from the given targets are pooled,
 * counted, ordered and cut to a few, while the count for each target stays whole. Stopping the
 * watch yields a record with no targets or alarms.
 */
#include "cloudwatch/alarms_snapshot.hpp"

#include <algorithm>

#include "cloudwatch/cloudwatch_names.hpp"
#include "cloudwatch/widget_files.hpp"
#include "core/codec/codec.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::cloudwatch {

namespace {
constexpr std::size_t kReasonLine = 160;
constexpr std::size_t kTopAlarms = 5;
}  // namespace

std::string summarize_alarm_reason(std::string_view reason) {
  std::string_view line = reason.substr(0, reason.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = trim_whitespace(line);
  if (count_chars(line) <= kReasonLine) return std::string(line);
  return leading_chars(line, kReasonLine - 1) + "…";
}

AlarmsSnapshot build_alarms_snapshot(const std::vector<AlarmWatchTargetStatus>& statuses,
                                     std::uint64_t interval_seconds, std::int64_t pass_ms) {
  AlarmsSnapshot s;
  s.state = "watching";
  s.updated_ms = pass_ms;
  s.interval_seconds = interval_seconds;
  std::vector<AlarmsSnapshotAlarm> candidates;
  for (const AlarmWatchTargetStatus& status : statuses) {
    for (const FiringAlarm& a : status.alarms) {
      candidates.push_back({a.name, status.profile, status.region, a.updated_ms, summarize_alarm_reason(a.reason)});
    }
    // An expired sign-in that also carries an error sets auth_expired and leaves failed false, so
    // the two flags are never both true.
    s.targets.push_back({status.profile, status.region, status.alarms.size(), status.auth_expired,
                         status.error.has_value() && !status.auth_expired});
  }
  // Counted before the cut below: eight firing alarms give firing 8 beside five top alarms.
  s.firing = candidates.size();
  // Timed alarms come first, newest at the front, and names break ties. Because the first test
  // separates timed from untimed, the dereference is reached only when both sides hold a time; two
  // untimed alarms compare equal and fall through to the name.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.updated_ms.has_value() != b.updated_ms.has_value()) return a.updated_ms.has_value();
    if (a.updated_ms != b.updated_ms) return *a.updated_ms > *b.updated_ms;
    return a.name < b.name;
  });
  if (candidates.size() > kTopAlarms) candidates.resize(kTopAlarms);
  s.top_alarms = std::move(candidates);
  return s;
}

AlarmsSnapshot not_watching_snapshot(std::int64_t now_ms) {
  AlarmsSnapshot s;
  s.state = "notWatching";
  s.updated_ms = now_ms;
  return s;
}

void write_alarms_snapshot(const AlarmsSnapshot& snapshot) {
  std::string bytes;
  // A failed encoding returns before the write, so no partial text is handed on.
  try {
    bytes = codec::to_compact(codec::write(snapshot));
  } catch (...) {
    return;
  }
  write_widget_snapshot("alarms", bytes);
}

}  // namespace calderix::cloudwatch
