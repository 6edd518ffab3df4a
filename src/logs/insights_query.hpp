// Logs Insights queries over one or more log groups: start one, read its status, statistics
// and rows as a table, stop it. The query ID is the caller's only handle; nothing is kept here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::logs {

struct QueryRange {
  std::int64_t start_seconds = 0;
  std::int64_t end_seconds = 0;
  std::uint32_t limit = 0;
};

// The checks of a query request in their order (names already trimmed); the first failure
// throws its UserError. The end is rounded up to whole seconds so the range covers it.
QueryRange check_logs_query_request(const std::vector<std::string>& log_groups, std::string_view query,
                                    std::int64_t start_ms, std::int64_t end_ms, std::optional<std::uint32_t> limit,
                                    std::int64_t now_ms);

// 1 to 64 bytes of hex digits (either case) and "-".
bool is_valid_query_id(std::string_view id);

struct QueryTable {
  Json columns;  // array of texts, "@ptr" left out
  Json rows;     // array of arrays of text-or-null, the first 10,000 rows
};
QueryTable build_query_table(const Json& results);

// Each result row as a map from field name to value; a field without a name or a value is left
// out, and of a name given twice the later value wins.
std::vector<std::map<std::string, std::string>> insights_row_maps(const Json& results);

// A StartQuery refusal of the query's syntax, worded from AWS's message.
std::string malformed_query_text(std::string_view message);

// {queryId}
Task<Json> start_logs_query(std::string profile, std::string region, std::vector<std::string> log_groups,
                            std::string query, std::int64_t start_ms, std::int64_t end_ms,
                            std::optional<std::uint32_t> limit, const Clock& clock = system_clock(),
                            aws::ConfigLoader base = aws::new_config_loader());
// {status, columns, rows, recordsMatched, recordsScanned, bytesScanned}
Task<Json> get_logs_query_results(std::string profile, std::string region, std::string query_id,
                                  aws::ConfigLoader base = aws::new_config_loader());
// true or false
Task<Json> stop_logs_query(std::string profile, std::string region, std::string query_id,
                           aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::logs
