// `postgres_top_statements`: the most expensive statements the database recorded in
// pg_stat_statements, read with a statement built for the columns this server's view has. A
// database without the extension, a view without the needed columns and a server that did not
// preload it are answered with a status word, not an error. Holds the one-query permit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/codec.hpp"
#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"

namespace calderix::postgres {

enum class TopStatementsSort { TotalTime, MeanTime, Calls, Rows, SharedBlksRead };

struct StatementColumns {
  std::string total;
  std::string mean;
  std::optional<std::string> max;
  std::optional<std::string> stddev;
  bool has_query_id = false;
  bool has_temp_blks_written = false;
};

struct TopStatement {
  std::optional<std::string> query_id;
  std::string query;
  std::optional<std::string> user;
  double calls = 0;
  double total_ms = 0;
  double mean_ms = 0;
  std::optional<double> max_ms;
  std::optional<double> stddev_ms;
  double rows = 0;
  double shared_blks_hit = 0;
  double shared_blks_read = 0;
  std::optional<double> temp_blks_written;
};

struct TopStatementsResult {
  std::string status;  // "ok", "missingExtension", "unsupported" or "notPreloaded"
  std::optional<std::string> schema;
  bool legacy_columns = false;
  std::vector<TopStatement> statements;
};

// The columns to read, or none when the view lacks one that is needed.
std::optional<StatementColumns> choose_statement_columns(const std::vector<std::string>& view_columns);
std::string build_top_statements_sql(const std::string& schema, const StatementColumns& columns,
                                     TopStatementsSort sort, std::uint32_t limit);

Task<TopStatementsResult> postgres_top_statements(PostgresState& state, std::string session_id,
                                                  TopStatementsSort sort, std::optional<std::uint32_t> limit);

}  // namespace calderix::postgres

template <>
struct calderix::codec::Enum<calderix::postgres::TopStatementsSort> {
  static auto variants() {
    using S = calderix::postgres::TopStatementsSort;
    return std::make_tuple(unit("totalTime", S::TotalTime), unit("meanTime", S::MeanTime), unit("calls", S::Calls),
                           unit("rows", S::Rows), unit("sharedBlksRead", S::SharedBlksRead));
  }
};

CALDERIX_RECORD(calderix::postgres::TopStatement, "TopStatement", false, optional("queryId", &A::query_id),
                required("query", &A::query), optional("user", &A::user), required("calls", &A::calls),
                required("totalMs", &A::total_ms), required("meanMs", &A::mean_ms), optional("maxMs", &A::max_ms),
                optional("stddevMs", &A::stddev_ms), required("rows", &A::rows),
                required("sharedBlksHit", &A::shared_blks_hit), required("sharedBlksRead", &A::shared_blks_read),
                optional("tempBlksWritten", &A::temp_blks_written));
CALDERIX_RECORD(calderix::postgres::TopStatementsResult, "TopStatementsResult", false,
                required("status", &A::status), optional("schema", &A::schema),
                required("legacyColumns", &A::legacy_columns), required("statements", &A::statements));
