// `postgres_query` runs the editor's text (the statement under the cursor, with a default row
// limit or as an EXPLAIN) on an open session and probes its transaction state afterwards;
// `postgres_catalog` answers the fixed name lists the pages browse. Failures are UserError
// sentences. `postgres_transaction` begins, commits or rolls back the session's transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"
#include "postgres/query_result.hpp"

namespace calderix::postgres {

struct QueryRequest {
  std::string session_id;
  std::string sql;
  std::optional<std::uint32_t> cursor_offset;  // UTF-16 code units; none: the whole text
  std::optional<bool> record_history;
  std::optional<std::string> explain;  // "plan" or "analyze"
  std::optional<std::uint64_t> timeout_seconds;  // none: 60; 0: no limit
};

struct CatalogRequest {
  std::string session_id;
  std::string kind;  // "databases", "schemas", "relations" or "columns"
  std::optional<std::string> schema;
  std::optional<std::string> table;
};

Task<QueryResult> postgres_query(PostgresState& state, QueryRequest request);
Task<QueryResult> postgres_catalog(PostgresState& state, CatalogRequest request);
// "begin", "commit" or "rollback" on the session, then its transaction state; no history row.
Task<QueryResult> postgres_transaction(PostgresState& state, std::string session_id, std::string action);

// Text that stands inside an E'...' literal and denotes exactly `value` there (none: empty).
std::string escape_postgres_literal(const std::optional<std::string>& value);

// The SQL of a catalog list, or none for an unknown kind.
std::optional<std::string> catalog_sql(const CatalogRequest& request);

}  // namespace calderix::postgres
