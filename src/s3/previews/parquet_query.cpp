#include "s3/previews/parquet_query.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "core/codec/codec.hpp"
#include "core/codec/describe.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "s3/previews/local_duckdb.hpp"
#include "s3/previews/parquet_database.hpp"
#include "s3/previews/parquet_texts.hpp"

namespace calderix::s3 {

namespace pt = parquet_texts;

namespace {

std::string sentence(const char* text, std::string_view arg) { return fmt::format(fmt::runtime(text), arg); }

struct JsonColumnSpec {
  ParquetColumn column;
  std::string select;
  std::string pointer;
};

std::string_view value_template(JsonFieldType type) {
  switch (type) {
    case JsonFieldType::VARCHAR: return "json_extract_string({}, ?)";
    case JsonFieldType::JSON: return "CAST(json_extract({}, ?) AS VARCHAR)";
    default: return "TRY_CAST(json_extract_string({}, ?) AS {})";
  }
}

std::string parent_name(const JsonField& field) {
  std::string name = field.source;
  for (std::size_t i = 0; i + 1 < field.path.size(); ++i) name += "." + field.path[i];
  return name;
}

std::string join_path(const std::string& source, const std::vector<std::string>& path) {
  std::string name = source;
  for (const auto& key : path) name += "." + key;
  return name;
}

// The bound value of a comparison, or none for an array or object.
std::optional<SqlValue> comparison_value(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: return SqlValue::of_bool(v.get<bool>());
    case Json::value_t::number_integer: return SqlValue::of_int(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return SqlValue::of_int(static_cast<std::int64_t>(u));
      }
      return SqlValue::of_uint(u);
    }
    case Json::value_t::number_float: return SqlValue::of_double(v.get<double>());
    case Json::value_t::string: return SqlValue::of_text(v.get<std::string>());
    default: return std::nullopt;
  }
}

std::string_view comparison_sql(ParquetFilterOperator op) {
  switch (op) {
    case ParquetFilterOperator::eq: return "=";
    case ParquetFilterOperator::ne: return "!=";
    case ParquetFilterOperator::lt: return "<";
    case ParquetFilterOperator::lte: return "<=";
    case ParquetFilterOperator::gt: return ">";
    default: return ">=";
  }
}

// A statement with its bound values, as one text: the same text is the same question.
std::string statement_key(const std::string& sql, const std::vector<SqlValue>& values) {
  std::string key = sql;
  for (const SqlValue& v : values) {
    key.push_back('\0');
    switch (v.kind) {
      case SqlValue::Kind::Text: key += "t" + std::to_string(v.text.size()) + ":" + v.text; break;
      case SqlValue::Kind::Int64: key += "i" + std::to_string(v.i); break;
      case SqlValue::Kind::UInt64: key += "u" + std::to_string(v.u); break;
      case SqlValue::Kind::Double: key += fmt::format("d{}", v.d); break;
      case SqlValue::Kind::Bool: key += v.b ? "b1" : "b0"; break;
    }
  }
  return key;
}

// Whether the engine's text of a value of this type casts back to the same value, so that a key
// read as text can be bound again: numbers (the shortest text that reads back), text, and the
// plain dates and times.
bool key_reads_back(const ParquetColumn& column) {
  if (is_numeric_column_type(column.dataType)) return true;
  static const std::set<std::string, std::less<>> exact = {"VARCHAR", "BOOLEAN", "DATE", "TIME", "TIMESTAMP",
                                                           "TIMESTAMP_S", "TIMESTAMP_MS", "TIMESTAMP_NS", "UUID"};
  return exact.count(ascii_upper(column.dataType)) > 0;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string_view json_field_type_name(JsonFieldType type) {
  switch (type) {
    case JsonFieldType::VARCHAR: return "VARCHAR";
    case JsonFieldType::BIGINT: return "BIGINT";
    case JsonFieldType::DOUBLE: return "DOUBLE";
    case JsonFieldType::BOOLEAN: return "BOOLEAN";
    case JsonFieldType::JSON: return "JSON";
  }
  return "VARCHAR";
}

std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string escape_like_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

bool is_numeric_column_type(std::string_view data_type) {
  std::string t;
  for (char c : ascii_upper(data_type)) {
    if (c != ' ') t.push_back(c);
  }
  static const std::set<std::string, std::less<>> plain = {
      "TINYINT", "SMALLINT", "INTEGER", "BIGINT", "HUGEINT", "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT",
      "UHUGEINT", "INT", "INT1", "INT2", "INT4", "INT8", "SHORT", "LONG", "REAL", "FLOAT", "FLOAT4", "FLOAT8",
      "DOUBLE", "DECIMAL", "NUMERIC"};
  if (plain.count(t)) return true;
  for (std::string_view base : {"DECIMAL(", "NUMERIC("}) {
    if (t.rfind(base, 0) != 0 || t.back() != ')') continue;
    const std::string_view args = std::string_view(t).substr(base.size(), t.size() - base.size() - 1);
    const auto comma = args.find(',');
    if (comma == std::string_view::npos) return all_digits(args);
    return all_digits(args.substr(0, comma)) && all_digits(args.substr(comma + 1));
  }
  return false;
}

std::string json_source_expression(const ParquetColumn& column) {
  const std::string upper = ascii_upper(column.dataType);
  const std::string q = quote_identifier(column.name);
  if (upper.find("STRUCT") != std::string::npos || upper.find("MAP") != std::string::npos ||
      upper.find('[') != std::string::npos) {
    return "to_json(" + q + ")";
  }
  return "TRY_CAST(" + q + " AS JSON)";
}

std::string json_pointer_path(const std::vector<std::string>& path) {
  std::string out;
  for (const auto& key : path) {
    out.push_back('/');
    for (char c : key) {
      if (c == '~') out += "~0";
      else if (c == '/') out += "~1";
      else out.push_back(c);
    }
  }
  return out;
}

Json sorted_members(Json value) {
  if (value.is_array()) {
    for (auto& item : value) item = sorted_members(std::move(item));
  } else if (value.is_object()) {
    std::vector<std::pair<std::string, Json>> members;
    for (auto& [k, v] : value.items()) members.emplace_back(k, sorted_members(std::move(v)));
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Json out = Json::object();
    for (auto& [k, v] : members) out[k] = std::move(v);
    return out;
  }
  return value;
}

std::variant<Json, std::string> query_parquet_page(const std::string& path, const std::vector<ParquetColumn>& columns,
                                                   const ParquetQuery& query) {
  const auto database = std::make_shared<ParquetDatabase>(path, nullptr);
  return query_parquet_page(*database, columns, query);
}

std::variant<Json, std::string> query_parquet_page(ParquetDatabase& database, const std::vector<ParquetColumn>& columns,
                                                   const ParquetQuery& query) {
  const std::string& path = database.path();
  // JSON fields first: each names a schema column, a short path and a new name.
  if (query.jsonFields.size() > kMaxJsonFields) return sentence(pt::kTooManyJsonFields, std::to_string(kMaxJsonFields));
  std::map<std::string, const ParquetColumn*, std::less<>> schema;
  for (const auto& c : columns) schema.emplace(c.name, &c);
  std::vector<JsonColumnSpec> specs;
  std::set<std::string, std::less<>> derived_names;
  for (const auto& field : query.jsonFields) {
    auto source = schema.find(field.source);
    if (source == schema.end()) return sentence(pt::kUnknownColumn, field.source);
    const bool path_ok = !field.path.empty() && field.path.size() <= 8 &&
                         std::all_of(field.path.begin(), field.path.end(),
                                     [](const std::string& k) { return !k.empty() && k.size() <= 256; });
    if (!path_ok) return sentence(pt::kInvalidKeyPath, field.source);
    std::string name = join_path(field.source, field.path);
    if (schema.count(name) || derived_names.count(name)) return sentence(pt::kColumnExists, name);
    derived_names.insert(name);
    JsonColumnSpec spec;
    const std::string type_name(json_field_type_name(field.type));
    const std::string src = json_source_expression(*source->second);
    spec.column = {.name = name, .dataType = type_name, .nullable = true, .queryable = true,
                   .jsonSource = field.source, .jsonPath = field.path};
    spec.select = fmt::format(fmt::runtime(value_template(field.type)), src, type_name) + " AS " + quote_identifier(name);
    spec.pointer = json_pointer_path(field.path);
    specs.push_back(std::move(spec));
  }

  // Display order: each schema column followed by its JSON children, depth first.
  std::multimap<std::string, std::size_t> children;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    children.emplace(query.jsonFields[i].path.size() == 1 ? query.jsonFields[i].source : parent_name(query.jsonFields[i]), i);
  }
  std::vector<ParquetColumn> display;
  std::vector<bool> placed(specs.size(), false);
  std::function<void(const std::string&)> place_children = [&](const std::string& parent) {
    auto [b, e] = children.equal_range(parent);
    for (auto it = b; it != e; ++it) {
      if (placed[it->second]) continue;
      placed[it->second] = true;
      display.push_back(specs[it->second].column);
      place_children(specs[it->second].column.name);
    }
  };
  const std::set<std::string_view> shown(query.shownColumns.begin(), query.shownColumns.end());
  for (const auto& c : columns) {
    if (!shown.empty() && !shown.contains(c.name)) continue;
    display.push_back(c);
    place_children(c.name);
  }
  for (std::size_t i = 0; i < specs.size(); ++i) {
    if (!placed[i]) display.push_back(specs[i].column);
  }

  auto lookup = [&](std::string_view name) -> const ParquetColumn* {
    if (auto it = schema.find(name); it != schema.end()) return it->second;
    for (const auto& s : specs) {
      if (s.column.name == name) return &s.column;
    }
    return nullptr;
  };

  if (query.page == 0) return std::string(pt::kPageAtLeastOne);
  if (query.pageSize != 25 && query.pageSize != 50 && query.pageSize != 100 && query.pageSize != 250) {
    return std::string(pt::kUnsupportedPageSize);
  }
  if (query.filters.size() > kMaxFilters) return sentence(pt::kTooManyFilters, std::to_string(kMaxFilters));
  const ParquetColumn* sort_column = nullptr;
  if (query.sort) {
    sort_column = lookup(query.sort->column);
    if (!sort_column) return sentence(pt::kUnknownColumn, query.sort->column);
    if (!sort_column->queryable) return sentence(pt::kNotQueryable, query.sort->column);
  }
  std::vector<const ParquetColumn*> filter_columns;
  for (const auto& f : query.filters) {
    const ParquetColumn* c = lookup(f.column);
    if (!c) return sentence(pt::kUnknownColumn, f.column);
    if (!c->queryable) return sentence(pt::kNotQueryable, f.column);
    const bool null_test = f.op == ParquetFilterOperator::isNull || f.op == ParquetFilterOperator::isNotNull;
    const bool has_value = f.value && !f.value->is_null();
    if (null_test && has_value) return sentence(pt::kValueNotAllowed, f.column);
    if (!null_test && !has_value) return sentence(pt::kValueRequired, f.column);
    filter_columns.push_back(c);
  }

  std::vector<std::string> conditions;
  std::vector<SqlValue> filter_values;
  for (std::size_t i = 0; i < query.filters.size(); ++i) {
    const auto& f = query.filters[i];
    const std::string q = quote_identifier(f.column);
    switch (f.op) {
      case ParquetFilterOperator::contains:
      case ParquetFilterOperator::startsWith: {
        if (!f.value->is_string()) return std::string(pt::kTextFilterNeedsString);
        const std::string escaped = escape_like_pattern(f.value->get<std::string>());
        conditions.push_back("CAST(" + q + " AS VARCHAR) LIKE ? ESCAPE '\\'");
        filter_values.push_back(
            SqlValue::of_text(f.op == ParquetFilterOperator::contains ? "%" + escaped + "%" : escaped + "%"));
        break;
      }
      case ParquetFilterOperator::isNull: conditions.push_back(q + " IS NULL"); break;
      case ParquetFilterOperator::isNotNull: conditions.push_back(q + " IS NOT NULL"); break;
      default: {
        auto bound = comparison_value(*f.value);
        if (!bound) return std::string(pt::kScalarOnly);
        const std::string& type = filter_columns[i]->dataType;
        const std::string placeholder = is_numeric_column_type(type) ? "CAST(? AS " + type + ")" : "?";
        conditions.push_back(q + " " + std::string(comparison_sql(f.op)) + " " + placeholder);
        filter_values.push_back(std::move(*bound));
      }
    }
  }
  std::string where;
  for (std::size_t i = 0; i < conditions.size(); ++i) where += (i ? " AND " : " WHERE ") + conditions[i];

  std::string alias = "__calderix_row_ordinal";
  auto taken = [&](const std::string& n) { return schema.count(n) > 0 || derived_names.count(n) > 0; };
  while (taken(alias)) alias += "_";
  const std::string qalias = quote_identifier(alias);

  std::string selects;
  for (const auto& s : specs) selects += ", " + s.select;
  // Counts and unsorted pages read the file as it is; sorted pages also carry the reader's own
  // row number (no window over the whole file), which breaks ties.
  const std::string plain_source = "(SELECT *" + selects + " FROM read_parquet(?)) AS parquet_rows";
  const std::string numbered_source = "(SELECT * EXCLUDE (file_row_number)" + selects + ", file_row_number AS " +
                                      qalias + " FROM read_parquet(?, file_row_number = true)) AS parquet_rows";

  std::vector<SqlValue> params;
  for (const auto& s : specs) params.push_back(SqlValue::of_text(s.pointer));
  params.push_back(SqlValue::of_text(repair_utf8(path)));
  for (auto& v : filter_values) params.push_back(v);

  // The session's database, held for this page; a filter counted before is not counted again.
  ParquetDatabase::Lease lease = database.lease();
  LocalDuckDb* db = lease.db();
  if (!db) return std::string(pt::kInitFailed);

  const std::string count_sql = "SELECT CAST(COUNT(*) AS VARCHAR) FROM " + plain_source + where;
  const std::string count_key = statement_key(count_sql, params);
  std::int64_t count = 0;
  if (auto known = lease.count(count_key)) {
    count = *known;
  } else {
    std::optional<std::string> count_text;
    if (!db->query(count_sql, params,
                   [&](const std::vector<std::optional<std::string>>& row) {
                     if (!row.empty()) count_text = row[0];
                     return false;
                   }) ||
        !count_text) {
      return std::string(pt::kCountFailed);
    }
    try {
      count = std::stoll(*count_text);
    } catch (...) {
      return std::string(pt::kCountFailed);
    }
    if (count >= 0) lease.remember_count(count_key, count);
  }
  if (count < 0) return std::string(pt::kInvalidCount);

  const unsigned __int128 offset_wide = static_cast<unsigned __int128>(query.page - 1) * query.pageSize;
  if (offset_wide > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max())) {
    return std::string(pt::kOffsetTooLarge);
  }
  const auto offset = static_cast<std::int64_t>(offset_wide);
  // The limit and offset are the program's own numbers, written as literals so that the planner
  // keeps only the top rows of a sort instead of sorting the file. An offset of zero is left out:
  // with one, DuckDB reads the file twice (the rows' positions first, then their values).
  const std::string limit =
      " LIMIT " + std::to_string(query.pageSize) + (offset > 0 ? " OFFSET " + std::to_string(offset) : "");

  // Each candidate statement chooses the page's rows (all columns); the list below turns only
  // those into text: a cast in the same SELECT as the ORDER BY would run on every row of the file.
  struct Chosen {
    std::string sql;
    std::vector<SqlValue> params;
  };
  std::vector<Chosen> candidates;
  if (!sort_column) {
    // Unsorted pages keep the file's order: DuckDB preserves the order of a scan without ORDER BY
    // (preserve_insertion_order is on), so a deep page streams past the rows before it instead of
    // sorting the whole file.
    candidates.push_back({"SELECT * FROM " + plain_source + where + limit, params});
  } else {
    // Sorted pages break ties by the row number, so paging is stable. Sorting by both at once
    // costs DuckDB its pruning: its top rows only rule out a row group once the group cannot hold
    // an equal key. So the rows up to the page's end are first sorted by the key alone, which
    // tells the key that closes them (the threshold) and how many rows come strictly before it;
    // the arbitrary choice among equal keys only ever concerns the threshold. The page is then
    // the first rows of the file equal to the threshold when it lies among them, else those and
    // the rows strictly before it, sorted. The exact sort of the whole file stays for pages far
    // down a sort, and for keys whose text may not read back as the same value.
    const std::string key = "parquet_rows." + quote_identifier(sort_column->name);
    const std::string direction = query.sort->direction == ParquetSortDirection::asc ? " ASC" : " DESC";
    const std::string order = " ORDER BY " + key + direction + " NULLS LAST, parquet_rows." + qalias;
    const std::int64_t window = std::min<std::int64_t>(offset + query.pageSize, count);
    if (window > offset && window <= static_cast<std::int64_t>(kTieWindow) && key_reads_back(*sort_column)) {
      // NULLs sort last either way: a NULL among the rows makes it the threshold.
      const std::string closing = query.sort->direction == ParquetSortDirection::asc ? "max(k)" : "min(k)";
      const std::string threshold_sql =
          "WITH w AS (SELECT " + key + " AS k FROM " + plain_source + where + " ORDER BY " + key + direction +
          " NULLS LAST LIMIT " + std::to_string(window) + "), t AS (SELECT " + closing +
          " AS v, count(*) > count(k) AS nulls FROM w) SELECT CASE WHEN nulls THEN NULL ELSE CAST(v AS VARCHAR) END, "
          "CAST((SELECT count(*) FROM w WHERE CASE WHEN nulls THEN k IS NOT NULL ELSE k <> v END) AS VARCHAR) FROM t";
      bool found = false;
      std::optional<std::string> threshold;
      std::int64_t before_count = -1;
      const bool ran = db->query(threshold_sql, params, [&](const std::vector<std::optional<std::string>>& row) {
        if (row.size() == 2 && row[1]) {
          found = true;
          threshold = row[0];
          try {
            before_count = std::stoll(*row[1]);
          } catch (...) {
            found = false;
          }
        }
        return false;
      });
      if (ran && found && before_count >= 0 && before_count < window) {
        const std::string value = "CAST(? AS " + sort_column->dataType + ")";
        const std::string before =
            threshold ? key + (query.sort->direction == ParquetSortDirection::asc ? " < " : " > ") + value
                      : key + " IS NOT NULL";
        const std::string equal = threshold ? key + " = " + value : key + " IS NULL";
        const auto with = [&](const std::string& condition) {
          return (where.empty() ? " WHERE " : where + " AND ") + condition;
        };
        std::vector<SqlValue> bound = params;
        if (threshold) bound.push_back(SqlValue::of_text(*threshold));
        if (before_count <= offset) {
          // Within the threshold's rows, which keep the file's order.
          const std::int64_t skip = offset - before_count;
          candidates.push_back({"SELECT * FROM " + plain_source + with(equal) + " LIMIT " +
                                    std::to_string(query.pageSize) + (skip > 0 ? " OFFSET " + std::to_string(skip) : ""),
                                std::move(bound)});
        } else {
          const std::size_t one = bound.size();
          for (std::size_t i = 0; i < one; ++i) bound.push_back(bound[i]);
          candidates.push_back({"SELECT * FROM (SELECT * FROM " + numbered_source + with(before) +
                                    " UNION ALL SELECT * FROM (SELECT * FROM " + numbered_source + with(equal) +
                                    " LIMIT " + std::to_string(window - before_count) + ")) AS parquet_rows" + order +
                                    limit,
                                std::move(bound)});
        }
      }
    }
    candidates.push_back({"SELECT * FROM " + numbered_source + where + order + limit, params});
  }

  std::string list;
  for (std::size_t i = 0; i < display.size(); ++i) {
    const std::string q = quote_identifier(display[i].name);
    if (i) list += ", ";
    list += is_numeric_column_type(display[i].dataType) ? "CAST(" + q + " AS VARCHAR) AS " + q : q;
  }

  const Json column_json = to_json(display);
  const std::size_t column_bytes = column_json.dump().size();
  if (column_bytes > kPageBudget - 1024) return std::string(pt::kPageTooLarge);
  // The rows the page should hold; a candidate that finds fewer gives way to the next.
  const std::int64_t expected = std::clamp<std::int64_t>(count - offset, 0, query.pageSize);
  Json rows = Json::array();
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const std::string page_sql = "SELECT CAST(to_json(page_row) AS VARCHAR) FROM (SELECT " + list + " FROM (" +
                                 candidates[c].sql + ") AS page_rows) AS page_row";
    std::size_t budget = column_bytes + 1024;
    rows = Json::array();
    bool over = false, unreadable = false;
    const bool ran = db->query(page_sql, candidates[c].params, [&](const std::vector<std::optional<std::string>>& row) {
      if (row.empty() || !row[0]) {
        unreadable = true;
        return false;
      }
      budget += row[0]->size();
      if (budget > kPageBudget) {
        over = true;
        return false;
      }
      try {
        rows.push_back(sorted_members(json::parse(*row[0])));
      } catch (...) {
        unreadable = true;
        return false;
      }
      return true;
    });
    const bool last = c + 1 == candidates.size();
    if (!ran && !last) continue;
    if (!ran) return std::string(pt::kRowsFailed);
    if (over) return std::string(pt::kPageTooLarge);
    if (unreadable) return std::string(pt::kSerializeFailed);
    if (static_cast<std::int64_t>(rows.size()) >= expected) break;
  }

  const auto total = static_cast<std::uint64_t>(count);
  Json answer = Json::object();
  answer["columns"] = column_json;
  answer["rows"] = std::move(rows);
  answer["page"] = query.page;
  answer["pageSize"] = query.pageSize;
  answer["totalRows"] = total;
  answer["totalPages"] = (total + query.pageSize - 1) / query.pageSize;
  return answer;
}

}  // namespace calderix::s3
