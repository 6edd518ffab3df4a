// One page of a Parquet preview: the page request (sort, up to 12 filters, up to 200 fields
// taken from JSON columns) checked against the session's schema and turned into SQL over the
// local file. Identifiers are quoted, every value from the pages is bound; the answer is cut
// at 4 MiB. Also the SQL helpers that JSON key discovery shares.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json.hpp"
#include "s3/previews/parquet_session_store.hpp"

namespace calderix::s3 {

class ParquetDatabase;

enum class ParquetSortDirection { asc, desc };
enum class ParquetFilterOperator { eq, ne, lt, lte, gt, gte, contains, startsWith, isNull, isNotNull };
enum class JsonFieldType { VARCHAR, BIGINT, DOUBLE, BOOLEAN, JSON };

struct ParquetSort {
  std::string column;
  ParquetSortDirection direction = ParquetSortDirection::asc;
};

struct ParquetFilter {
  std::string column;
  ParquetFilterOperator op = ParquetFilterOperator::eq;
  std::optional<Json> value;  // null counts as absent
};

struct JsonField {
  std::string source;
  std::vector<std::string> path;
  JsonFieldType type = JsonFieldType::VARCHAR;
};

struct ParquetQuery {
  std::uint64_t page = 0;
  std::uint32_t pageSize = 0;
  std::optional<ParquetSort> sort;
  std::vector<ParquetFilter> filters;
  std::vector<JsonField> jsonFields;
  // The file's columns the page shows, in the file's order; empty: all of them. A file of
  // thousands of columns is read a chosen few at a time, while filters and the sort may still
  // name any column.
  std::vector<std::string> shownColumns;
};

std::string_view json_field_type_name(JsonFieldType type);

// The page as the answer's JSON object, or the sentence of the failure: on the session's
// database (kept open, each filter's row count remembered), or on one opened for this page alone.
std::variant<Json, std::string> query_parquet_page(ParquetDatabase& database, const std::vector<ParquetColumn>& columns,
                                                   const ParquetQuery& query);
std::variant<Json, std::string> query_parquet_page(const std::string& path, const std::vector<ParquetColumn>& columns,
                                                   const ParquetQuery& query);

std::string quote_identifier(std::string_view name);
std::string escape_like_pattern(std::string_view text);
// Whether a column's values travel as the engine's number text: decided by the type itself,
// so STRUCT(a BIGINT) and BIGINT[] are not numeric.
bool is_numeric_column_type(std::string_view data_type);
std::string json_source_expression(const ParquetColumn& column);
std::string json_pointer_path(const std::vector<std::string>& path);

// Members of every object in ascending byte order of their names, at every depth.
Json sorted_members(Json value);

inline constexpr std::size_t kMaxJsonFields = 200;
inline constexpr std::size_t kMaxFilters = 12;
inline constexpr std::size_t kPageBudget = 4u << 20;
// Sorted pages that end within this many rows are chosen around the key that closes them (which
// may hold as many whole rows at once); pages further down sort the whole file.
inline constexpr std::size_t kTieWindow = 2500;

}  // namespace calderix::s3

// How the page request reads from the pages (objects, or arrays of the values in order).
namespace calderix::codec {
template <>
struct Enum<s3::ParquetSortDirection> {
  static auto variants() {
    return std::make_tuple(unit("asc", s3::ParquetSortDirection::asc), unit("desc", s3::ParquetSortDirection::desc));
  }
};
template <>
struct Enum<s3::ParquetFilterOperator> {
  static auto variants() {
    using O = s3::ParquetFilterOperator;
    return std::make_tuple(unit("eq", O::eq), unit("ne", O::ne), unit("lt", O::lt), unit("lte", O::lte),
                           unit("gt", O::gt), unit("gte", O::gte), unit("contains", O::contains),
                           unit("startsWith", O::startsWith), unit("isNull", O::isNull),
                           unit("isNotNull", O::isNotNull));
  }
};
template <>
struct Enum<s3::JsonFieldType> {
  static auto variants() {
    using T = s3::JsonFieldType;
    return std::make_tuple(unit("VARCHAR", T::VARCHAR), unit("BIGINT", T::BIGINT), unit("DOUBLE", T::DOUBLE),
                           unit("BOOLEAN", T::BOOLEAN), unit("JSON", T::JSON));
  }
};
}  // namespace calderix::codec

CALDERIX_RECORD(calderix::s3::ParquetSort, "ParquetSort", true, required("column", &A::column),
                required("direction", &A::direction));
CALDERIX_RECORD(calderix::s3::ParquetFilter, "ParquetFilter", false, required("column", &A::column),
                required("operator", &A::op), optional("value", &A::value));
CALDERIX_RECORD(calderix::s3::JsonField, "JsonField", true, required("source", &A::source),
                required("path", &A::path), required("dataType", &A::type));
CALDERIX_RECORD(calderix::s3::ParquetQuery, "ParquetQuery", true, required("page", &A::page),
                required("pageSize", &A::pageSize), optional("sort", &A::sort), defaulted("filters", &A::filters),
                defaulted("jsonFields", &A::jsonFields), defaulted("shownColumns", &A::shownColumns));

