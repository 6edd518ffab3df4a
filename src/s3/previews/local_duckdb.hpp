// A DuckDB database in memory for one operation on one local Parquet file, locked down: no
// extension is installed or loaded, only that file may be read (allowed_paths is set before
// external access goes off, and the configuration is then locked), with its own memory limit
// and thread count. Statements are prepared and every value is bound, never written into SQL.
// Nothing here passes DuckDB's own messages on: a failure is a plain false.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace calderix::s3 {

// One bound value of a prepared statement.
struct SqlValue {
  enum class Kind { Text, Int64, UInt64, Double, Bool } kind = Kind::Text;
  std::string text;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
  bool b = false;
  static SqlValue of_text(std::string t) { return {.kind = Kind::Text, .text = std::move(t)}; }
  static SqlValue of_int(std::int64_t v) { return {.kind = Kind::Int64, .i = v}; }
  static SqlValue of_uint(std::uint64_t v) { return {.kind = Kind::UInt64, .u = v}; }
  static SqlValue of_double(double v) { return {.kind = Kind::Double, .d = v}; }
  static SqlValue of_bool(bool v) { return {.kind = Kind::Bool, .b = v}; }
};

struct DuckLimits {
  std::string memory_limit = "1GB";
  int threads = 2;
};

class LocalDuckDb {
 public:
  // Opens the database allowed to read `file` only; none when DuckDB refuses.
  static std::unique_ptr<LocalDuckDb> open(const std::string& file, const DuckLimits& limits = {});
  ~LocalDuckDb();
  LocalDuckDb(const LocalDuckDb&) = delete;
  LocalDuckDb& operator=(const LocalDuckDb&) = delete;

  // Runs the statement with the values bound in order; each row's columns as text (a NULL as
  // none). Stops reading when on_row returns false. False when it cannot be prepared, bound or run.
  bool query(const std::string& sql, const std::vector<SqlValue>& values,
             const std::function<bool(const std::vector<std::optional<std::string>>& row)>& on_row);

 private:
  struct Impl;
  explicit LocalDuckDb(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The SQL literal of a text: between single quotes, each quote doubled.
std::string sql_text_literal(std::string_view text);

}  // namespace calderix::s3
