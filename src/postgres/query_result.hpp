// What one run of SQL answers the page: `QueryResult` with its columns (name and catalog type
// name), rows of text or null, the server's row count, the elapsed time, whether rows were left
// out for the bounds, the transaction state and, for a text of several statements, each
// statement's result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_fwd.hpp"

namespace calderix::postgres {

struct QueryColumn {
  std::string name;
  std::string data_type;
};

using QueryRow = std::vector<std::optional<std::string>>;

struct StatementResult {
  std::vector<QueryColumn> columns;
  std::vector<QueryRow> rows;
  std::uint64_t affected_rows = 0;
};

struct QueryResult {
  std::vector<QueryColumn> columns;
  std::vector<QueryRow> rows;
  std::uint64_t affected_rows = 0;
  std::uint64_t elapsed_ms = 0;
  bool truncated = false;
  std::string transaction_state = "unknown";
  std::vector<StatementResult> results;
};

Json query_result_json(const QueryResult& result);

}  // namespace calderix::postgres
