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
template <>
struct calderix::codec::Record<calderix::activity::ActivityLogEntry> {
  static constexpr std::string_view name = "ActivityLogEntry";
  static constexpr bool array_form = false;
  static auto fields() {
    using E = calderix::activity::ActivityLogEntry;
    return std::make_tuple(optional("id", &E::id), required("timestamp", &E::timestamp),
                           required("connection_id", &E::connection_id), required("provider", &E::provider),
                           required("bucket_name", &E::bucket_name), required("action_type", &E::action_type),
                           optional("object_path_before", &E::object_path_before),
                           optional("object_path_after", &E::object_path_after), required("status", &E::status),
                           optional("error_message", &E::error_message), optional("file_size", &E::file_size),
                           required("source", &E::source));
  }
};

// Object form: the seven snake_case keys, each a string or null, other keys ignored, a repeated
// key refused; array form: exactly seven values.
template <>
struct calderix::codec::Record<calderix::activity::ActivityLogFilters> {
  static constexpr std::string_view name = "ActivityLogFilters";
  static constexpr bool array_form = true;
  static auto fields() {
    using F = calderix::activity::ActivityLogFilters;
    return std::make_tuple(optional("connection_id", &F::connection_id), optional("bucket", &F::bucket),
                           optional("action_type", &F::action_type), optional("status", &F::status),
                           optional("start_date", &F::start_date), optional("end_date", &F::end_date),
                           optional("search", &F::search));
  }
};
