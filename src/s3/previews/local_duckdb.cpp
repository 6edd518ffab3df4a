/*
 * Opens an in-memory DuckDB database confined to one local file and runs prepared statements on
 * it. Opening sets the limits, connects, and then narrows access step by step; a failure at any
 * step yields null. Queries share the single connection held by Impl, bind their values by
 * position and hand each row to a callback as optional texts. Handles of the C API are released by
 * guards or explicitly on each path.
 */
#include "s3/previews/local_duckdb.hpp"

#include <duckdb.h>

#include <functional>
#include <utility>

namespace calderix::s3 {

struct LocalDuckDb::Impl {
  duckdb_database db = nullptr;
  duckdb_connection con = nullptr;
  // The connection goes before its database. Both checks matter because open() can fail with only
  // one of the handles, or neither, set.
  ~Impl() {
    if (con) duckdb_disconnect(&con);
    if (db) duckdb_close(&db);
  }
};

namespace {

// The result is destroyed after a failed query too, because DuckDB stores the error message in it.
bool run_plain(duckdb_connection con, const std::string& sql) {
  duckdb_result result;
  const bool ok = duckdb_query(con, sql.c_str(), &result) == DuckDBSuccess;
  duckdb_destroy_result(&result);
  return ok;
}

bool bind(duckdb_prepared_statement st, idx_t index, const SqlValue& v) {
  switch (v.kind) {
    case SqlValue::Kind::Text:
      // Passing the length keeps text with embedded zero bytes whole and needs no terminator.
      return duckdb_bind_varchar_length(st, index, v.text.data(), v.text.size()) == DuckDBSuccess;
    case SqlValue::Kind::Int64: return duckdb_bind_int64(st, index, v.i) == DuckDBSuccess;
    case SqlValue::Kind::UInt64: return duckdb_bind_uint64(st, index, v.u) == DuckDBSuccess;
    case SqlValue::Kind::Double: return duckdb_bind_double(st, index, v.d) == DuckDBSuccess;
    case SqlValue::Kind::Bool: return duckdb_bind_boolean(st, index, v.b) == DuckDBSuccess;
  }
  return false;
}

}  // namespace

// Doubles each single quote, so the path it's.parquet becomes 'it''s.parquet' and cannot end the
// literal early.
std::string sql_text_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

LocalDuckDb::LocalDuckDb(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
LocalDuckDb::~LocalDuckDb() = default;

std::unique_ptr<LocalDuckDb> LocalDuckDb::open(const std::string& file, const DuckLimits& limits) {
  duckdb_config config = nullptr;
  if (duckdb_create_config(&config) != DuckDBSuccess) return nullptr;
  const std::string threads = std::to_string(limits.threads);
  const std::pair<const char*, const char*> options[] = {{"autoinstall_known_extensions", "false"},
                                                         {"autoload_known_extensions", "false"},
                                                         {"memory_limit", limits.memory_limit.c_str()},
                                                         {"threads", threads.c_str()}};
  bool configured = true;
  // After the first refused option the && skips the remaining ones, and the database is not
  // opened.
  for (const auto& [name, value] : options) configured = configured && duckdb_set_config(config, name, value) == DuckDBSuccess;
  auto impl = std::make_unique<Impl>();
  char* error = nullptr;
  // The null path asks for an in-memory database; the data file is reached only through the
  // allowed path set below.
  const bool opened = configured && duckdb_open_ext(nullptr, &impl->db, config, &error) == DuckDBSuccess;
  // Opening does not take ownership of the configuration, so it is released on success and failure
  // alike.
  duckdb_destroy_config(&config);
  if (error) duckdb_free(error);
  // On an early return the destructor of impl closes whatever was opened.
  if (!opened || duckdb_connect(impl->db, &impl->con) != DuckDBSuccess) return nullptr;
  // The order matters: once external access is off the allowed paths can no longer change.
  // The file does not change while it is open here, so its footer is read once, not by every
  // statement (a page asks two or three).
  if (!run_plain(impl->con, "SET parquet_metadata_cache = true") ||
      !run_plain(impl->con, "SET allowed_paths = [" + sql_text_literal(file) + "]") ||
      !run_plain(impl->con, "SET enable_external_access = false") ||
      !run_plain(impl->con, "SET lock_configuration = true")) {
    return nullptr;
  }
  return std::unique_ptr<LocalDuckDb>(new LocalDuckDb(std::move(impl)));
}

// Returns true when the rows run out and also when on_row returns false to stop early; false means
// that preparing, binding or executing failed, or that a column is not text.
bool LocalDuckDb::query(const std::string& sql, const std::vector<SqlValue>& values,
                        const std::function<bool(const std::vector<std::optional<std::string>>& row)>& on_row) {
  duckdb_prepared_statement st = nullptr;
  if (duckdb_prepare(impl_->con, sql.c_str(), &st) != DuckDBSuccess) {
    // A failed prepare still leaves a statement object holding the error, which has to be
    // destroyed.
    duckdb_destroy_prepare(&st);
    return false;
  }
  std::unique_ptr<duckdb_prepared_statement, void (*)(duckdb_prepared_statement*)> guard(&st, duckdb_destroy_prepare);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // DuckDB numbers parameters from 1, so values[0] goes to the first one.
    if (!bind(st, i + 1, values[i])) return false;
  }
  duckdb_result result;
  if (duckdb_execute_prepared(st, &result) != DuckDBSuccess) {
    duckdb_destroy_result(&result);
    return false;
  }
  std::unique_ptr<duckdb_result, void (*)(duckdb_result*)> result_guard(&result, duckdb_destroy_result);
  const idx_t columns = duckdb_column_count(&result);
  // One buffer serves all rows and is overwritten each time, so a callback must copy what it wants
  // to keep.
  std::vector<std::optional<std::string>> row(columns);
  for (;;) {
    duckdb_data_chunk chunk = duckdb_fetch_chunk(result);
    if (!chunk) break;
    // The vectors and their strings live inside the chunk; they may be used only until this guard
    // releases it at the end of the pass.
    std::unique_ptr<duckdb_data_chunk, void (*)(duckdb_data_chunk*)> chunk_guard(&chunk, duckdb_destroy_data_chunk);
    const idx_t size = duckdb_data_chunk_get_size(chunk);
    std::vector<duckdb_vector> vectors(columns);
    std::vector<bool> is_text(columns);
    for (idx_t c = 0; c < columns; ++c) {
      vectors[c] = duckdb_data_chunk_get_vector(chunk, c);
      duckdb_logical_type type = duckdb_vector_get_column_type(vectors[c]);
      is_text[c] = duckdb_get_type_id(type) == DUCKDB_TYPE_VARCHAR;
      // The type handle belongs to the caller and is freed before the check below can return.
      duckdb_destroy_logical_type(&type);
      if (!is_text[c]) return false;  // callers select text columns only
    }
    for (idx_t r = 0; r < size; ++r) {
      for (idx_t c = 0; c < columns; ++c) {
        uint64_t* validity = duckdb_vector_get_validity(vectors[c]);
        // A null validity mask means that the column has no NULL in this chunk.
        if (validity && !duckdb_validity_row_is_valid(validity, r)) {
          row[c].reset();
          continue;
        }
        auto* strings = static_cast<duckdb_string_t*>(duckdb_vector_get_data(vectors[c]));
        // Must be a reference: short strings are stored inside the duckdb_string_t itself, so the
        // data pointer may point into this very element.
        duckdb_string_t& s = strings[r];
        row[c].emplace(duckdb_string_t_data(&s), duckdb_string_t_length(s));
      }
      if (!on_row(row)) return true;
    }
  }
  return true;
}

}  // namespace calderix::s3
