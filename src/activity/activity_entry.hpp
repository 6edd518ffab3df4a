// One row of the activity log and the filters of its reads.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/codec/describe.hpp"

namespace calderix::activity {

struct ActivityLogEntry {
  std::optional<std::int64_t> id;  // assigned by the database
  std::string timestamp;           // UTC, RFC 3339 with +00:00 (activity_timestamp)
  std::string connection_id;
  std::string provider;
  std::string bucket_name;
  std::string action_type;
  std::optional<std::string> object_path_before;
  std::optional<std::string> object_path_after;
  std::string status;
  std::optional<std::string> error_message;
  std::optional<std::int64_t> file_size;
  std::string source = "Calderix";
};

// Filters of query_activity_log and export_activity_log; a present value filters even when empty.
struct ActivityLogFilters {
  std::optional<std::string> connection_id;
  std::optional<std::string> bucket;
  std::optional<std::string> action_type;
  std::optional<std::string> status;
  std::optional<std::string> start_date;
  std::optional<std::string> end_date;
  std::optional<std::string> search;
};

// The current time as the activity log writes it: "2026-01-02T03:04:05.250+00:00", with three,
// six or nine fraction digits as needed and none on a whole second.
std::string activity_timestamp(std::chrono::system_clock::time_point at);

// Milliseconds since the epoch of an AWS timestamp, or none when it does not fit in 64 bits.
std::optional<std::int64_t> epoch_millis(std::int64_t seconds, std::uint32_t nanos);

}  // namespace calderix::activity

// The entry as the pages see it: snake_case keys in column order, null for none. Written only.
CALDERIX_RECORD(calderix::activity::ActivityLogEntry, "ActivityLogEntry", false,
                optional("id", &A::id), required("timestamp", &A::timestamp),
                required("connection_id", &A::connection_id), required("provider", &A::provider),
                required("bucket_name", &A::bucket_name), required("action_type", &A::action_type),
                optional("object_path_before", &A::object_path_before),
                optional("object_path_after", &A::object_path_after), required("status", &A::status),
                optional("error_message", &A::error_message), optional("file_size", &A::file_size),
                required("source", &A::source));

// Object form: the seven snake_case keys, each a string or null, other keys ignored, a repeated
// key refused; array form: exactly seven values.
CALDERIX_RECORD(calderix::activity::ActivityLogFilters, "ActivityLogFilters", true,
                optional("connection_id", &A::connection_id), optional("bucket", &A::bucket),
                optional("action_type", &A::action_type), optional("status", &A::status),
                optional("start_date", &A::start_date), optional("end_date", &A::end_date),
                optional("search", &A::search));
