// Flow queries: the request with its filters and their checks, the Logs Insights text written
// for each of the four kinds, and the rows of a result as the pages read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::vpc {

struct VpcFlowFilters {
  std::optional<std::string> action;
  std::optional<std::uint32_t> port;
  std::optional<std::string> address;
  std::optional<std::string> interface_id;
};

struct VpcFlowQueryRequest {
  std::string flow_log_id;
  std::string kind;  // "timeline", "conversations", "rejected" or "records"
  std::uint32_t range_minutes = 0;
  std::optional<VpcFlowFilters> filters;
  std::optional<std::uint32_t> limit;
};

// True for the four kinds (exact words).
bool is_flow_query_kind(std::string_view kind);

// "fl-" and 8 to 32 hex digits of either case.
bool is_flow_log_id(std::string_view id);

// 1 to 64 hex digits of either case or "-".
bool is_flow_query_id(std::string_view id);

// The limit sent: the request's or the kind's default, 0 made 1, cut to the kind's maximum.
std::uint32_t settle_flow_limit(std::string_view kind, std::optional<std::uint32_t> limit);

// The sentence for the first filter that is not acceptable; none when all are.
std::optional<std::string> check_flow_filters(const VpcFlowFilters& filters);

// The width in minutes of one timeline bucket for a range.
std::uint32_t flow_bin_minutes(std::uint32_t range_minutes);

// The query text, or the sentence saying why the fields or filters do not allow it. Which of
// the two: `ok` tells.
struct FlowQueryText {
  bool ok = false;
  std::string text;  // the query, or the sentence
};
FlowQueryText build_flow_query(std::string_view kind, const std::vector<std::string>& fields,
                               std::uint32_t range_minutes, const VpcFlowFilters& filters, std::uint32_t limit);

// The fields as Logs Insights names them: each without its "-", joined by ", ".
std::string flow_query_names(const std::vector<std::string>& fields);

// "parse @message "* * ..." as name, name, ...": one "*" per field, in format order.
std::string flow_parse_clause(const std::vector<std::string>& fields);

// "totalbytes" -> "bytes", "totalpackets" -> "packets", "bin(..." -> "bucket", others unchanged.
std::string rename_flow_result_field(std::string_view name);

// {status, rows, recordsMatched, recordsScanned, bytesScanned} of a GetQueryResults answer.
Json flow_query_results(const Json& answer);

}  // namespace calderix::vpc
