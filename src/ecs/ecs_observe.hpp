// What the service view reads from CloudWatch: one page of a container's log stream (the checks
// of its request and its events) and the five metric series of a service (the queries, the
// range and period on a given clock, and the series out of a GetMetricData answer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix::ecs {

struct LogPageRequest {
  std::string log_group;
  std::string log_stream;
  std::int32_t limit = 0;
  std::optional<std::int64_t> start_time;
  std::optional<std::int64_t> end_time;
  std::optional<std::string> next_token;
  bool start_from_head = false;
};

// The GetLogEvents parameters of a request, after its checks in order (each failure throws
// UserError with its sentence).
Json log_events_params(const LogPageRequest& request);

// 1 to 512 bytes, no ":" or "*" and no control characters.
bool is_valid_log_stream_name(std::string_view name);
// At most 4,096 bytes and no C0 or C1 control character or DEL.
bool is_valid_page_token(std::string_view token);

// The page of a GetLogEvents answer; messages without trailing white space.
Json log_events_page(const LogPageRequest& request, const Json& answer);

struct MetricRange {
  std::int64_t period = 0;  // seconds
  std::int64_t start = 0;   // epoch seconds
  std::int64_t end = 0;
};

// The range of `hours` (already checked) ending at the next period boundary strictly after now.
MetricRange metric_range(std::int64_t now_seconds, std::uint32_t hours);

// The five GetMetricData queries of a service.
Json service_metric_queries(std::string_view cluster_name, std::string_view service_name, std::int64_t period);

// The answer record: the range and the five series out of GetMetricData's results.
Json service_metrics(const MetricRange& range, const Json& answer);

}  // namespace calderix::ecs
