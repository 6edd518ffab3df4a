// The one alarm record of the program, filled from DescribeAlarms' metric and composite
// alarms, and the paged DescribeAlarms that the alarm list, the watch and the pins share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aws/client.hpp"
#include "cloudwatch/metric_records.hpp"
#include "core/codec/describe.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::cloudwatch {

struct AlarmSummary {
  std::string name;
  std::optional<std::string> arn;
  bool composite = false;
  std::string state;
  std::string reason;
  std::optional<std::int64_t> updated_ms;
  std::optional<std::string> description;
  bool actions_enabled = false;
  std::vector<std::string> alarm_actions;
  std::optional<std::string> ns;
  std::optional<std::string> metric_name;
  std::vector<MetricDimension> dimensions;
  std::optional<std::string> statistic;
  std::optional<std::int32_t> period;
  std::optional<std::int32_t> evaluation_periods;
  std::optional<std::int32_t> datapoints_to_alarm;
  std::optional<double> threshold;  // none when absent or not finite
  std::optional<std::string> comparison;
  std::optional<std::string> unit;
  bool metric_math = false;
  std::optional<std::string> rule;
};

struct AlarmList {
  std::string region;
  std::vector<AlarmSummary> alarms;
  bool truncated = false;  // the region holds more alarms than were read
};

// What a paged DescribeAlarms read: the alarms, and whether a batch stopped at its bound with
// more offered.
struct AlarmPages {
  std::vector<AlarmSummary> alarms;
  bool truncated = false;
};

struct AlarmHistoryEntry {
  std::optional<std::int64_t> timestamp_ms;
  std::string summary;
};

// "ALARM", "OK", "INSUFFICIENT_DATA", another state's own text, or "UNKNOWN" when absent.
std::string alarm_state_name(const Json& state);

std::optional<AlarmSummary> alarm_summary_from_metric_alarm(const Json& alarm);
std::optional<AlarmSummary> alarm_summary_from_composite_alarm(const Json& alarm);

// The answer's metric alarms, then its composite alarms; alarms without a name are left out.
void append_alarm_summaries(const Json& page, std::vector<AlarmSummary>& out);

// The names in order, cut into lists of at most `size`; none for no names.
std::vector<std::vector<std::string>> alarm_name_chunks(const std::vector<std::string>& names, std::size_t size);

std::vector<AlarmHistoryEntry> alarm_history_entries(const Json& items);

// DescribeAlarms for both alarm types: one batch per 100 names (one without names when there
// are none), at most `max_requests` requests a batch. A failure throws the command's sentence.
Task<AlarmPages> describe_alarms_paged(const aws::ServiceClient& client, std::vector<std::string> names,
                                       std::optional<std::string> state, int max_requests);

// Stable, by the names' Unicode lower-case forms.
void sort_alarms_by_name(std::vector<AlarmSummary>& alarms);

}  // namespace calderix::cloudwatch

CALDERIX_RECORD(calderix::cloudwatch::AlarmSummary, "AlarmSummary", false, required("name", &A::name),
                optional("arn", &A::arn), required("composite", &A::composite), required("state", &A::state),
                required("reason", &A::reason), optional("updatedMs", &A::updated_ms),
                optional("description", &A::description), required("actionsEnabled", &A::actions_enabled),
                required("alarmActions", &A::alarm_actions), optional("namespace", &A::ns),
                optional("metricName", &A::metric_name), required("dimensions", &A::dimensions),
                optional("statistic", &A::statistic), optional("period", &A::period),
                optional("evaluationPeriods", &A::evaluation_periods),
                optional("datapointsToAlarm", &A::datapoints_to_alarm), optional("threshold", &A::threshold),
                optional("comparison", &A::comparison), optional("unit", &A::unit),
                required("metricMath", &A::metric_math), optional("rule", &A::rule));
CALDERIX_RECORD(calderix::cloudwatch::AlarmList, "AlarmList", false, required("region", &A::region),
                required("alarms", &A::alarms), required("truncated", &A::truncated));
CALDERIX_RECORD(calderix::cloudwatch::AlarmHistoryEntry, "AlarmHistoryEntry", false,
                optional("timestampMs", &A::timestamp_ms), required("summary", &A::summary));
