// The statistics of access-log entries: counters by status class, latency (samples and 1%
// logarithmic histograms), a timeline, eight group tables and the candidate rows of the slowest
// requests and the recent errors. One tally per object, merged into one per request.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "alb/log_entry.hpp"

namespace calderix::alb {

// Bin of a latency in ms: 0 up to 0.001 ms, then 1% wide on a logarithmic scale.
std::uint16_t latency_bin(double ms);
double latency_bin_value(std::uint16_t bin);

// A sparse histogram: (bin, count) pairs sorted by bin.
struct LatencyHistogram {
  std::vector<std::pair<std::uint16_t, std::uint32_t>> bins;
  void add(std::uint16_t bin, std::uint32_t count = 1);
  void merge(const LatencyHistogram& other);
  std::uint64_t total() const;
};

struct GroupStats {
  std::uint64_t requests = 0;
  std::uint64_t status4xx = 0;
  std::uint64_t status5xx = 0;
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
  std::uint64_t latency_count = 0;
  double latency_sum = 0;
  double latency_max = 0;
  LatencyHistogram histogram;
  void add(const AlbLogEntry& entry);
  void merge(const GroupStats& other);
};

struct KeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

inline constexpr std::size_t kMaxGroupKeys = 100000;
inline constexpr std::size_t kMaxKeyChars = 300;

struct GroupTable {
  std::unordered_map<std::string, GroupStats, KeyHash, std::equal_to<>> keys;
  bool capped = false;
  // The stats of the key (cut to 300 characters), or of "(other)" once 100,000 keys are held.
  GroupStats& group_for_key(std::string_view key);
  void merge(GroupTable&& other);
};

struct AlbRequestRow {
  std::int64_t time = 0;
  std::string client;
  std::optional<std::string> target;
  std::string method;
  std::string url;
  std::optional<std::uint16_t> elb_status;
  std::optional<std::string> target_status;
  std::optional<double> request_ms;
  std::optional<double> target_ms;
  std::optional<double> response_ms;
  std::optional<double> total_ms;
  std::optional<std::string> user_agent;
  std::optional<std::string> error_reason;
  std::optional<std::string> classification;
  std::optional<std::string> trace_id;
};
AlbRequestRow build_request_row(const AlbLogEntry& entry, bool total_present, double total_ms);

struct RequestCandidates {
  std::vector<std::pair<double, AlbRequestRow>> rows;
  double threshold = 0;
  bool admits(double key) const { return rows.size() < 50 || key > threshold; }
  // Largest key first (stable); cut to 50 with the threshold at the 50th key.
  void prune();
  void merge(RequestCandidates&& other);
};

struct TimelineBucket {
  std::uint64_t status2xx = 0, status3xx = 0, status4xx = 0, status5xx = 0, status_other = 0;
  LatencyHistogram histogram;
};

// Samples kept for exact percentiles; past this the percentiles come from `latency_histogram`.
inline constexpr std::size_t kMaxLatencySamples = 16u << 20;

struct AlbLogTally {
  std::uint64_t requests = 0;
  std::uint64_t status2xx = 0, status3xx = 0, status4xx = 0, status5xx = 0, status_other = 0;
  std::uint64_t target5xx = 0;
  std::uint64_t elb_errors = 0;
  std::uint64_t bytes_in = 0, bytes_out = 0;
  std::vector<float> latency_samples;
  bool samples_capped = false;
  LatencyHistogram latency_histogram;  // every latency, for percentiles past the sample cap
  double latency_sum = 0;
  double latency_max = 0;
  std::uint64_t latency_count = 0;
  std::uint64_t lines_parsed = 0, lines_skipped = 0, lines_outside_window = 0;
  std::map<std::int64_t, TimelineBucket> timeline;
  GroupTable routes, hosts, targets, target_groups, clients, user_agents, status_codes, errors;
  RequestCandidates slowest, recent_errors;

  void add(const AlbLogEntry& entry, std::int64_t window_start, std::int64_t bucket_ms);
  // Adds an object's tally; `lines_parsed` is left to the caller.
  void merge(AlbLogTally&& other);

 private:
  std::string key_buffer_;  // reused for the keys built per entry
};

// The route of a request target: the path without query or fragment, id-like segments as ":id".
std::string route_path(std::string_view target);
bool is_id_segment(std::string_view segment);
// The host named by a request target with a scheme ("https://user@h:443/x" gives "h"), or "".
std::string_view target_host(std::string_view target);

}  // namespace calderix::alb
