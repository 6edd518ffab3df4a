/*
 * Reads pg_stat_statements in up to three round trips: the extension's schema, the columns its
 * view has there, then one SELECT built from those columns. Each answer feeds the next step, and a
 * missing extension or too few columns ends the read early with a status and no statements. The
 * SELECT list has twelve columns in a fixed order, so the builder and the reader must change
 * together. The entry point takes the session's permit first, puts one time limit over all the
 * round trips and turns wire failures into user sentences.
 */
#include "postgres/top_statements.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/errors.hpp"
#include "core/with_timeout.hpp"
#include "postgres/object_source.hpp"

namespace calderix::postgres {

namespace {

// The extension can be installed in any schema, so its place is looked up instead of relying on
// the search path. No row means this database does not have it.
constexpr const char* kSchemaSql =
    "SELECT n.nspname::text FROM pg_catalog.pg_extension e JOIN pg_catalog.pg_namespace n ON n.oid = e.extnamespace "
    "WHERE e.extname = 'pg_stat_statements'";
// Positive attnum leaves out system columns, and attisdropped leaves out columns that exist only
// as catalog remnants.
constexpr const char* kStatementColumnsSql =
    "SELECT a.attname::text FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid JOIN "
    "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = 'pg_stat_statements' "
    "AND a.attnum > 0 AND NOT a.attisdropped";

constexpr const char* kBusy = "The console is running a query. Try again when it finishes.";

TopStatementsResult status_only(std::string status, std::optional<std::string> schema) {
  return {std::move(status), std::move(schema), false, {}};
}

// Takes the outcome by value so that the rows can be moved out, in statement order, without
// copying their texts.
std::vector<wire::Row> rows_of(QueryOutcome outcome) {
  std::vector<wire::Row> rows;
  for (auto& s : outcome.statements) {
    for (auto& r : s.rows) rows.push_back(std::move(r));
  }
  return rows;
}

// A schema name cannot be bound as a parameter in FROM, so it is quoted into the text with inner
// quotes doubled: my"ext becomes "my""ext".
std::string quote_identifier(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// Empty for null, for text that does not start with a number, and for NaN, which strtod would
// accept but JSON has no number for.
std::optional<double> number(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  if (*v == "NaN") return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(v->c_str(), &end);
  if (end == v->c_str()) return std::nullopt;
  return d;
}

Task<TopStatementsResult> read_top_statements(WireConnection& client, TopStatementsSort sort, std::uint32_t limit) {
  auto schemas = rows_of(co_await client.query_params(kSchemaSql, params()));
  if (schemas.empty()) co_return status_only("missingExtension", std::nullopt);
  // Extension names are unique within a database, so a second row or a null name means the answer
  // is not what was asked for.
  if (schemas.size() > 1 || schemas[0].empty() || !schemas[0][0]) {
    throw WireError(WireError::Kind::Protocol, "unexpected rows");
  }
  std::string schema = *schemas[0][0];
  std::vector<std::string> names;
  for (auto& row : rows_of(co_await client.query_params(kStatementColumnsSql, params(schema)))) {
    if (!row.empty() && row[0]) names.push_back(*row[0]);
  }
  auto columns = choose_statement_columns(names);
  if (!columns) co_return status_only("unsupported", schema);
  std::vector<wire::Row> rows;
  try {
    rows = rows_of(co_await client.query_params(build_top_statements_sql(schema, *columns, sort, limit), params()));
  } catch (const WireError& e) {
    // PostgreSQL answers 55000 when the view exists but its library was not loaded at server
    // start. Other errors go on to the caller.
    if (e.is_server() && e.server().sqlstate == "55000") co_return status_only("notPreloaded", schema);
    throw;
  }
  TopStatementsResult result{"ok", schema, columns->total == "total_time", {}};
  for (auto& row : rows) {
    // Makes the fixed indexes below valid whatever the row's length; cells added here are empty.
    row.resize(12);
    TopStatement t;
    t.query_id = row[0];
    t.query = row[1].value_or("");
    // Null when the role no longer exists, since the query joins pg_roles with a LEFT JOIN.
    t.user = row[2];
    t.calls = number(row[3]).value_or(0);
    t.total_ms = number(row[4]).value_or(0);
    t.mean_ms = number(row[5]).value_or(0);
    // Left empty rather than set to 0, so that a column the view lacks does not look like a
    // measured zero.
    t.max_ms = number(row[6]);
    t.stddev_ms = number(row[7]);
    t.rows = number(row[8]).value_or(0);
    t.shared_blks_hit = number(row[9]).value_or(0);
    t.shared_blks_read = number(row[10]).value_or(0);
    t.temp_blks_written = number(row[11]);
    result.statements.push_back(std::move(t));
  }
  co_return result;
}

}  // namespace

std::optional<StatementColumns> choose_statement_columns(const std::vector<std::string>& view_columns) {
  auto has = [&](const char* name) {
    return std::find(view_columns.begin(), view_columns.end(), name) != view_columns.end();
  };
  for (auto needed : {"query", "calls", "rows", "shared_blks_hit", "shared_blks_read", "dbid", "userid"}) {
    if (!has(needed)) return std::nullopt;
  }
  // Prefers the first name when the view has both. A view with total_time, mean_time and max_time
  // but no stddev column gives those three and an empty stddev.
  auto first_of = [&](const char* a, const char* b) -> std::optional<std::string> {
    if (has(a)) return std::string(a);
    if (has(b)) return std::string(b);
    return std::nullopt;
  };
  auto total = first_of("total_exec_time", "total_time");
  auto mean = first_of("mean_exec_time", "mean_time");
  if (!total || !mean) return std::nullopt;
  return StatementColumns{*total, *mean, first_of("max_exec_time", "max_time"),
                          first_of("stddev_exec_time", "stddev_time"), has("queryid"), has("temp_blks_written")};
}

// Column names go in unquoted, so they must come from choose_statement_columns, which returns only
// its own literals. A column the view lacks is selected as a typed NULL, which keeps the later
// positions unchanged.
std::string build_top_statements_sql(const std::string& schema, const StatementColumns& c, TopStatementsSort sort,
                                     std::uint32_t limit) {
  auto cast = [](const std::optional<std::string>& column) {
    return column ? "s." + *column + "::float8" : std::string("NULL::float8");
  };
  std::string order;
  switch (sort) {
    case TopStatementsSort::TotalTime: order = "s." + c.total; break;
    case TopStatementsSort::MeanTime: order = "s." + c.mean; break;
    case TopStatementsSort::Calls: order = "s.calls"; break;
    case TopStatementsSort::Rows: order = "s.rows"; break;
    case TopStatementsSort::SharedBlksRead: order = "s.shared_blks_read"; break;
  }
  // A limit of 0 becomes 1 and 500 becomes 100.
  std::uint32_t bounded = std::clamp<std::uint32_t>(limit, 1, 100);
  // The view covers the whole server, hence the filter on the current database. NULLS LAST is
  // needed because PostgreSQL puts nulls first in descending order.
  return "SELECT " + std::string(c.has_query_id ? "s.queryid::text" : "NULL::text") + ", s.query, r.rolname::text, " +
         "s.calls::float8, s." + c.total + "::float8, s." + c.mean + "::float8, " + cast(c.max) + ", " +
         cast(c.stddev) + ", s.rows::float8, s.shared_blks_hit::float8, s.shared_blks_read::float8, " +
         (c.has_temp_blks_written ? "s.temp_blks_written::float8" : "NULL::float8") + " FROM " +
         quote_identifier(schema) +
         ".pg_stat_statements s LEFT JOIN pg_catalog.pg_roles r ON r.oid = s.userid WHERE s.dbid = (SELECT oid FROM "
         "pg_catalog.pg_database WHERE datname = current_database()) ORDER BY " +
         order + " DESC NULLS LAST LIMIT " + std::to_string(bounded);
}

Task<TopStatementsResult> postgres_top_statements(PostgresState& state, std::string session_id,
                                                  TopStatementsSort sort, std::optional<std::uint32_t> limit) {
  auto session = state.get(session_id);
  // Kept in the coroutine's frame, so it is held across the waits below until this call ends.
  auto permit = session->try_permit();
  if (!permit) throw UserError(kBusy);
  std::optional<TopStatementsResult> result;
  try {
    result = co_await with_timeout(read_top_statements(*session->client, sort, limit.value_or(25)),
                                   state.timings().top_statements);
  } catch (const WireError& e) {
    // A server error carries a message worth showing; other wire failures concern the connection
    // itself, so the user is told to reconnect.
    if (e.is_server()) throw UserError("Could not read pg_stat_statements: " + e.server().message);
    throw UserError("Could not read pg_stat_statements; reconnect and try again.");
  }
  if (!result) throw UserError("pg_stat_statements timed out");
  co_return std::move(*result);
}

}  // namespace calderix::postgres
