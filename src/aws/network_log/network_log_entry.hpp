// One HTTP attempt as the network log keeps it, what it costs against the log's budget, and its
// JSON forms (whole, and the summary the pages poll).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json_fwd.hpp"

namespace calderix::aws {

using LogHeaders = std::vector<std::pair<std::string, std::string>>;

struct NetworkLogEntry {
  std::uint64_t id = 0;
  std::uint64_t rev = 0;
  std::uint64_t startedAt = 0;  // wall clock, milliseconds since the Unix epoch
  std::string method;
  std::string url;   // with the masked query
  std::string host;  // with its port when given
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> service;
  std::optional<std::string> region;
  std::optional<std::string> operation;
  std::optional<std::uint32_t> attempt;
  std::optional<std::string> invocationId;
  LogHeaders requestHeaders;
  std::optional<std::string> requestBody;
  std::optional<std::string> requestBodyNote;
  std::optional<std::uint64_t> requestSize;
  std::string state = "pending";  // "pending", "done" or "error"
  std::optional<std::uint16_t> status;
  std::optional<std::string> requestId;
  std::optional<double> ttfbMs;
  std::optional<double> durationMs;
  LogHeaders responseHeaders;
  std::optional<std::string> responseBody;
  std::optional<std::string> responseBodyNote;
  std::uint64_t responseSize = 0;
  std::optional<std::string> error;
};

// The bytes an entry counts against the budget: 520, the lengths of its texts, and 48 plus
// name and value lengths per header.
std::uint64_t entry_cost(const NetworkLogEntry& entry);

// Every key, in order, absent values as null. The summary leaves out headers and bodies
// (empty lists and nulls); the notes stay.
Json entry_json(const NetworkLogEntry& entry);
Json entry_summary_json(const NetworkLogEntry& entry);

}  // namespace calderix::aws
