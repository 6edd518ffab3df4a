// The request half of the access-log analysis: the checks on what the page asked for, where one
// load balancer's log files lie in S3 day by day, what their names say, and which of the listed
// files one analysis reads (newest first, at most 600 files and 256 MiB).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"

namespace calderix::alb {

struct LoadBalancerArnParts {
  std::string region;
  std::string account;
  std::string type;         // "app", "net" or "gwy"
  std::string log_file_id;  // type.name.id, as the log file names carry it
};

// The parts of "arn:aws...:elasticloadbalancing:<region>:<account>:loadbalancer/<type>/<name>/<id>",
// or none.
std::optional<LoadBalancerArnParts> parse_load_balancer_arn(std::string_view text);

struct InsightsRequest {
  std::string arn;  // trimmed
  std::string request_id;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// The checks made before any AWS call, in order: the ARN, the request id, the load balancer's
// type, the window (5 minutes to 7 days, ending at most 5 minutes after `clock`'s now). Throws
// UserError with the page's sentence.
LoadBalancerArnParts check_insights_request(const InsightsRequest& request, const Clock& clock);

struct CivilDate {
  int year = 1970;
  unsigned month = 1, day = 1;
  bool operator==(const CivilDate&) const = default;
};

// The UTC dates from the one of `first` to the one of `last` (epoch ms), at most 9.
std::vector<CivilDate> utc_days_between(std::int64_t first, std::int64_t last);
// The key prefix of one day's log files of the load balancer.
std::string day_log_prefix(std::string_view prefix, const LoadBalancerArnParts& arn, CivilDate date);
// The StartAfter key of the window's first day: the day prefix and the start as "%Y%m%dT%H%MZ".
std::string first_day_start_after(std::string_view day_prefix, std::int64_t start_ms);
// The end time (epoch ms) that one of this load balancer's log file names carries, or none for a
// key that is not one of its files.
std::optional<std::int64_t> log_file_end_time(std::string_view key, const LoadBalancerArnParts& arn);
// The width of a timeline bucket for a window of this length: about 120 buckets or fewer.
std::int64_t timeline_bucket_ms(std::int64_t window_ms);

struct AccessLogFile {
  std::string key;
  std::uint64_t size = 0;
  std::int64_t end_ms = 0;
};

struct FileChoice {
  std::vector<AccessLogFile> files;  // newest first
  std::uint64_t matched = 0;
  bool truncated = false;
  std::optional<std::int64_t> covered_from;  // when truncated: the oldest taken file's start
};

inline constexpr std::size_t kMaxFiles = 600;
inline constexpr std::uint64_t kMaxFileBytes = 256ull << 20;

// Sorts the matched files newest first and takes them while at most 600 files and 256 MiB in
// all; the first file is always taken.
FileChoice choose_files(std::vector<AccessLogFile> matched);

}  // namespace calderix::alb
