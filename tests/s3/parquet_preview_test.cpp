// Parquet previews on files that DuckDB writes in the test: schema, page queries with sorting,
// filters and JSON fields, the 4 MiB cut, key discovery, the lock-down of the local database,
// and the session store with its temporary files.
#include <duckdb.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/files/data_folders.hpp"
#include "s3/previews/local_duckdb.hpp"
#include "s3/previews/parquet_database.hpp"
#include "s3/previews/parquet_preview.hpp"
#include "s3/previews/parquet_query.hpp"
#include "s3/previews/parquet_schema.hpp"
#include "s3/previews/parquet_session_store.hpp"
#include "s3/previews/parquet_texts.hpp"
#include "support/temp_home.hpp"
#include "s3/parquet_fixture.hpp"

namespace parquet_preview_test {

using namespace calderix;
using namespace calderix::s3;
using calderix::testing::gzip_bytes;
using calderix::testing::TempDir;
using calderix::testing::write_parquet_fixture;

namespace {

// Each test starts from its own 30-row file and the columns described from it. page() is for
// queries that must be answered and refused() for those that must not, and both go through the
// overload of query_parquet_page that takes a path.
class ParquetPreview : public ::testing::Test {
 protected:
  // range(1, 31) gives ids 1 to 30. Row 8, for example, has price 12.000, qty 2, a NULL name (8 %
  // 4 = 0) and doc {"a": {"b": 8, "c": "x"}, "n": 16}. The expected ids and totals in the tests
  // are worked out from these formulas, so a change here changes them too.
  void SetUp() override {
    file = (dir / "rows.parquet").string();
    // price: decimal; qty ties for the sort; doc: JSON text; s: a struct; l: a list.
    write_parquet_fixture("COPY (SELECT i AS id, CAST(i * 1.5 AS DECIMAL(18,3)) AS price, i % 3 AS qty, "
                  "CASE WHEN i % 4 = 0 THEN NULL ELSE 'name_' || i END AS name, "
                  "'{\"a\": {\"b\": ' || i || ', \"c\": \"x\"}, \"n\": ' || (i * 2) || '}' AS doc, "
                  "{'k': i, 'w': 'v' || i} AS s, [i, i + 1] AS l, i AS \"__calderix_row_ordinal\", "
                  "'q' AS \"say \"\"hi\"\"\" FROM range(1, 31) t(i)) TO '" + file + "' (FORMAT parquet)");
    auto schema = describe_parquet_schema(file);
    // A fatal failure in SetUp keeps googletest from running the test body, so no test works with
    // empty columns.
    ASSERT_TRUE(schema);
    columns = *schema;
  }

  // The result holds either the page as Json or the sentence of a refusal. A refusal is recorded
  // as a test failure with its sentence, and an empty Json is returned.
  Json page(const Json& query) {
    auto r = query_parquet_page(file, columns, codec::read<ParquetQuery>(query));
    if (auto* s = std::get_if<std::string>(&r)) {
      ADD_FAILURE() << *s;
      return Json();
    }
    return std::get<Json>(r);
  }
  // The counterpart of page(): an answered query gives the word "answered", so a wrong outcome
  // shows up as a plain text mismatch and not as an exception from std::get.
  std::string refused(const Json& query) {
    auto r = query_parquet_page(file, columns, codec::read<ParquetQuery>(query));
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("answered");
  }
  // Keeps the order of the page's rows, which is what the sorting cases compare. The ids are read
  // as strings because a page carries top-level numbers as text.
  std::vector<std::string> ids(const Json& p) {
    std::vector<std::string> out;
    for (auto& row : p["rows"]) out.push_back(row["id"].get<std::string>());
    return out;
  }

  TempDir dir{"calderix-parquet-test."};
  std::string file;
  std::vector<ParquetColumn> columns;
};

using Ids = std::vector<std::string>;

}  // namespace

TEST_F(ParquetPreview, SchemaNamesTypesAndWhatMayBeSortedOrFiltered) {
  std::vector<std::string> described;
  // A trailing " q" marks a queryable column. In the list below only the struct s and the list l
  // go without it.
  for (auto& c : columns) described.push_back(c.name + " " + c.dataType + (c.queryable ? " q" : ""));
  EXPECT_EQ(described, (std::vector<std::string>{"id BIGINT q", "price DECIMAL(18,3) q", "qty BIGINT q",
                                                 "name VARCHAR q", "doc VARCHAR q",
                                                 "s STRUCT(k BIGINT, w VARCHAR)", "l BIGINT[]",
                                                 "__calderix_row_ordinal BIGINT q", "say \"hi\" VARCHAR q"}));
  EXPECT_TRUE(columns[0].nullable);
  EXPECT_EQ(to_json(columns[0]).dump(), R"({"name":"id","dataType":"BIGINT","nullable":true,"queryable":true})");
  // Upper and lower case are both accepted, and so is an empty type name. The refused types below
  // are the binary ones and the nested ones, including a list whose element type alone would be
  // queryable.
  for (std::string_view t : {"varchar", "DATE", "DECIMAL(18,3)", "JSON", ""}) EXPECT_TRUE(is_queryable_column_type(t)) << t;
  for (std::string_view t : {"BIT", "BLOB", "STRUCT(a INTEGER)", "MAP(VARCHAR, INTEGER)", "UNION(a INTEGER)", "INTEGER[]"}) {
    EXPECT_FALSE(is_queryable_column_type(t)) << t;
  }
  // The third argument is compared with its case: a lower-case "yes" does not make the column
  // nullable.
  EXPECT_EQ(map_describe_row("a", "INTEGER", "yes").nullable, false);
  // A file that does not exist gives an empty result to test for, not an exception.
  EXPECT_FALSE(describe_parquet_schema((dir / "missing.parquet").string()));
}

TEST_F(ParquetPreview, PagesSortFilterAndKeepFileOrderWithinTies) {
  Json first = page({{"page", 1}, {"pageSize", 25}});
  EXPECT_EQ(first["totalRows"], 30);
  // The count is rounded up: 30 rows at 25 a page fill one page and leave 5 rows for a second.
  EXPECT_EQ(first["totalPages"], 2);
  ASSERT_EQ(first["rows"].size(), 25u);
  // Numbers travel as text, nested values as JSON, the ordinal never; members sorted by name.
  EXPECT_EQ(first["rows"][0].dump(),
            R"({"__calderix_row_ordinal":"1","doc":"{\"a\": {\"b\": 1, \"c\": \"x\"}, \"n\": 2}","id":"1","l":[1,2],)"
            R"("name":"name_1","price":"1.500","qty":"1","s":{"k":1,"w":"v1"},"say \"hi\"":"q"})");
  // A page past the end is answered with no rows and is not refused: page 3 would start after 50
  // rows, and the file has 30.
  EXPECT_TRUE(page({{"page", 3}, {"pageSize", 25}})["rows"].empty());

  // By qty descending, ids up to 6 fall into 2 and 5 (qty 2), 1 and 4 (qty 1), 3 and 6 (qty 0),
  // each pair in file order. The price filter is strict: id 27 costs exactly 40.5 and stays out.
  // "name_2" matches id 2 and 21 to 29 except 24 and 28, whose names are NULL, hence 8 rows.
  const struct {
    // The sort is accepted as a pair, {"qty", "desc"}, and as an object with column and direction.
    // In the contains case "e_%" is literal text: every name that is not NULL has "e_" but none
    // has a percent sign, so a match here would mean the wildcards were not escaped.
    Json query;
    Ids ids;
    // Counts the rows the filters keep, not those on the page: the last case shows 5 ids of a
    // total of 30.
    std::uint64_t total;
  } cases[] = {
      {{{"page", 1}, {"pageSize", 25}, {"sort", {"qty", "desc"}}, {"filters", {{{"column", "id"}, {"operator", "lte"}, {"value", 6}}}}},
       {"2", "5", "1", "4", "3", "6"}, 6},
      {{{"page", 1}, {"pageSize", 25}, {"filters", {{{"column", "price"}, {"operator", "gt"}, {"value", "40.5"}}}}},
       {"28", "29", "30"}, 3},
      {{{"page", 1}, {"pageSize", 25}, {"filters", {{{"column", "name"}, {"operator", "isNull"}}, {{"column", "id"}, {"operator", "lt"}, {"value", 13}}}}},
       {"4", "8", "12"}, 3},
      {{{"page", 1}, {"pageSize", 25}, {"filters", {{{"column", "name"}, {"operator", "startsWith"}, {"value", "name_2"}}}}},
       {"2", "21", "22", "23", "25", "26", "27", "29"}, 8},
      {{{"page", 1}, {"pageSize", 25}, {"filters", {{{"column", "name"}, {"operator", "contains"}, {"value", "e_%"}}}}},
       {}, 0},
      {{{"page", 2}, {"pageSize", 25}, {"sort", {{"column", "id"}, {"direction", "desc"}}}}, {"5", "4", "3", "2", "1"}, 30},
  };
  for (const auto& c : cases) {
    Json p = page(c.query);
    EXPECT_EQ(ids(p), c.ids) << c.query.dump();
    EXPECT_EQ(p["totalRows"], c.total) << c.query.dump();
  }
}

// A file of many row groups, read by two threads: unsorted pages deep in it, filtered or not,
// come in the file's order without the file being sorted to find them.
TEST(ParquetPages, DeepUnsortedPagesKeepTheFileOrder) {
  TempDir dir;
  const std::string file = (dir / "many.parquet").string();
  write_parquet_fixture("COPY (SELECT i AS id, i % 7 AS bucket FROM range(0, 400000) t(i)) TO '" + file +
                        "' (FORMAT parquet, ROW_GROUP_SIZE 10000)");
  const auto columns = describe_parquet_schema(file);
  ASSERT_TRUE(columns);
  // Returns the ids as numbers, so that the loop below can calculate with them. After a refusal
  // the list stays empty and the size check fails.
  const auto ids_of = [&](const Json& query) {
    auto r = query_parquet_page(file, *columns, codec::read<ParquetQuery>(query));
    // The streamed std::get<std::string> is evaluated only when the check fails, that is, when the
    // result does hold the string. On a successful page it would throw.
    EXPECT_TRUE(std::holds_alternative<Json>(r)) << std::get<std::string>(r);
    std::vector<long> out;
    if (auto* page = std::get_if<Json>(&r)) {
      for (auto& row : (*page)["rows"]) out.push_back(std::stol(row["id"].get<std::string>()));
    }
    return out;
  };
  // Page 12001 skips 12000 * 25 = 300000 rows, and as ids start at 0 the first one is 300000. The
  // rows of bucket 3 are 3, 10, 17 and so on; page 2001 skips 50000 of them and starts at 3 + 7 *
  // 50000 = 350003.
  const struct {
    Json query;
    long first;
    long step;
  } cases[] = {
      {{{"page", 12001}, {"pageSize", 25}}, 300000, 1},
      {{{"page", 2001}, {"pageSize", 25}, {"filters", {{{"column", "bucket"}, {"operator", "eq"}, {"value", 3}}}}},
       3 + 7 * 50000, 7},
  };
  for (const auto& c : cases) {
    const auto ids = ids_of(c.query);
    ASSERT_EQ(ids.size(), 25u) << c.query.dump();
    // Each position is checked, not just the first, so that rows of another row group slipping
    // into the page are noticed.
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], c.first + c.step * static_cast<long>(i)) << c.query.dump();
  }
}

// Sorted pages over keys with many equal values, NULLs and several row groups read by two threads:
// paged to the end, each sort gives every row once, equal keys in the file's order, the same as
// one sort of the whole file by the key and then the row's place. The file is long enough that
// the last pages lie past the window within which pages are chosen around their closing key.
TEST(ParquetPages, SortedPagesKeepEqualKeysInFileOrderAcrossPages) {
  constexpr int kRows = 12000;
  // Stops the build if the window grows to the size of the file, because the last pages would then
  // no longer lie past it and the test would cover less than it claims.
  static_assert(kRows > static_cast<int>(kTieWindow));
  TempDir dir;
  const std::string file = (dir / "ties.parquet").string();
  // Row 27 has k = 189 % 5 = 4, d = 0.3, name 'n0' and the fourth of the six days. Rows 0, 13, 26
  // and so on have a NULL k. With so few distinct values, runs of equal keys are far longer than a
  // page.
  write_parquet_fixture("COPY (SELECT i AS id, CASE WHEN i % 13 = 0 THEN NULL ELSE (i * 7) % 5 END AS k, "
                        "(i % 4) * 0.1 AS d, 'n' || (i % 3) AS name, DATE '2024-01-01' + CAST(i % 6 AS INTEGER) AS day "
                        "FROM range(0, " + std::to_string(kRows) + ") t(i)) TO '" + file +
                        "' (FORMAT parquet, ROW_GROUP_SIZE 2000)");
  const auto columns = describe_parquet_schema(file);
  ASSERT_TRUE(columns);
  // One database object serves all cases, so pages of one sort are read after pages of other sorts
  // and filters on the same object.
  const auto database = std::make_shared<ParquetDatabase>(file, nullptr);
  // The key of each row as a rank (the order of the values), none for NULL.
  using Key = std::function<std::optional<int>(int)>;
  // These functions repeat the SQL expressions above and must change with them. Only the order of
  // the ranks matters: d uses i % 4 in place of the decimal, and name uses i % 3 because 'n0' <
  // 'n1' < 'n2'.
  const Key k = [](int i) { return i % 13 == 0 ? std::nullopt : std::optional<int>((i * 7) % 5); };
  const Key d = [](int i) { return std::optional<int>(i % 4); };
  const Key name = [](int i) { return std::optional<int>(i % 3); };
  const Key day = [](int i) { return std::optional<int>(i % 6); };
  using Keep = std::function<bool(int)>;
  const Keep all = [](int) { return true; };
  const Json none = Json::array();
  const struct {
    const char* column;
    const char* direction;
    Key key;
    Json filters;
    // Must select the same rows as the filters beside it, since the expected list is built from
    // this function alone.
    Keep keep;  // the rows the filters keep
    std::uint32_t page_size;
    // The first four cases read everything: 12000 rows at 250 a page are 48 pages, and the 9000
    // filtered ones are 36. The two with small pages stop after 30 pages, or 750 rows.
    std::uint64_t pages;  // how many to read; zero: to the end
  } cases[] = {
      {"k", "desc", k, none, all, 250, 0},
      {"k", "asc", k, none, all, 250, 0},
      {"d", "desc", d, none, all, 250, 0},
      {"name", "asc", name, {{{"column", "id"}, {"operator", "lt"}, {"value", 9000}}}, [](int i) { return i < 9000; }, 250, 0},
      {"day", "desc", day, none, all, 25, 30},
      {"k", "desc", k, {{{"column", "name"}, {"operator", "eq"}, {"value", "n1"}}}, [](int i) { return i % 3 == 1; }, 25, 30},
  };
  for (const auto& c : cases) {
    const bool desc = std::string_view(c.direction) == "desc";
    std::vector<int> expected;
    for (int i = 0; i < kRows; ++i) {
      if (c.keep(i)) expected.push_back(i);
    }
    // The list is filled in ascending id, which is the file's order, and a stable sort keeps that
    // order among equal keys. For k descending it begins 2, 7, 12, 17, the first rows whose k is
    // 4.
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
      const auto ka = c.key(a), kb = c.key(b);
      // Two NULLs give false in both directions and so count as equal, which leaves them in file
      // order as well. This test has to come before the values are dereferenced below.
      if (!ka || !kb) return ka.has_value() && !kb.has_value();  // NULLs last either way
      return desc ? *ka > *kb : *ka < *kb;
    });
    const std::uint64_t pages = c.pages ? c.pages : (expected.size() + c.page_size - 1) / c.page_size;
    // Cuts the expected rows to those the pages cover. Without the min, a partly filled last page
    // would make resize lengthen the list with zeros, which look like the id 0.
    expected.resize(std::min<std::size_t>(expected.size(), pages * c.page_size));
    std::vector<int> seen;
    for (std::uint64_t p = 1; p <= pages; ++p) {
      const Json query = {{"page", p}, {"pageSize", c.page_size}, {"sort", {c.column, c.direction}}, {"filters", c.filters}};
      auto r = query_parquet_page(*database, *columns, codec::read<ParquetQuery>(query));
      ASSERT_TRUE(std::holds_alternative<Json>(r)) << std::get<std::string>(r) << " " << query.dump();
      for (auto& row : std::get<Json>(r)["rows"]) seen.push_back(std::stoi(row["id"].get<std::string>()));
    }
    // The pages are compared as one joined list, so a row repeated or lost at the border of two
    // pages shows up, as does a wrong order within one.
    EXPECT_EQ(seen, expected) << c.column << " " << c.direction << " " << c.filters.dump();
  }
}

// A session's database remembers the row count of each filter it counted: the file is written
// anew between pages to show which totals were counted again. Past the bound of remembered
// counts, the oldest is counted again.
TEST(ParquetPages, EachFilterIsCountedOncePerSession) {
  TempDir dir;
  const std::string file = (dir / "counted.parquet").string();
  // Overwrites the same path, so the open database meets other contents under the name it already
  // knows.
  const auto write_rows = [&](int rows) {
    write_parquet_fixture("COPY (SELECT i AS id, i % 2 AS odd FROM range(0, " + std::to_string(rows) + ") t(i)) TO '" +
                          file + "' (FORMAT parquet)");
  };
  write_rows(100);
  const auto columns = describe_parquet_schema(file);
  ASSERT_TRUE(columns);
  const auto database = std::make_shared<ParquetDatabase>(file, nullptr);
  // Gives the total and the number of rows on the page, the two figures that come apart once the
  // total is remembered and the rows are read again.
  const auto ask = [&](const Json& query) {
    auto r = query_parquet_page(*database, *columns, codec::read<ParquetQuery>(query));
    if (auto* s = std::get_if<std::string>(&r)) {
      ADD_FAILURE() << *s;
      return std::pair<std::uint64_t, std::size_t>{0, 0};
    }
    const Json& page = std::get<Json>(r);
    return std::pair{page["totalRows"].get<std::uint64_t>(), page["rows"].size()};
  };
  // A different id makes a different filter, so each call with a new id adds another count to
  // remember.
  const auto from = [](int id) {
    return Json{{"page", 1}, {"pageSize", 25}, {"filters", {{{"column", "id"}, {"operator", "gte"}, {"value", id}}}}};
  };
  using Seen = std::pair<std::uint64_t, std::size_t>;  // the total and the rows of the page
  const Json odd = {{"page", 1}, {"pageSize", 25}, {"filters", {{{"column", "odd"}, {"operator", "eq"}, {"value", 1}}}}};
  // Of 100 rows 50 are odd, and the first page holds 25 of them.
  EXPECT_EQ(ask(odd), Seen(50, 25));
  EXPECT_TRUE(database->is_open());
  write_rows(10);
  // The total of 50 comes from the remembered count, while the rows are read from the new file,
  // where only 1, 3, 5, 7 and 9 are odd.
  EXPECT_EQ(ask(odd), Seen(50, 5)) << "the same filter is not counted again";
  EXPECT_EQ(ask(from(0)), Seen(10, 10)) << "another filter is counted";
  // Together with from(0), these are kMaxCounts + 1 other filters since odd was last asked, one
  // more than the bound, so its count can no longer be among those kept.
  for (int id = 1; id <= static_cast<int>(ParquetDatabase::kMaxCounts); ++id) ask(from(id));
  // The total now agrees with the rows in the file, 5 and 5, which shows that it was counted anew.
  EXPECT_EQ(ask(odd), Seen(5, 5)) << "the oldest count was forgotten";
}

TEST_F(ParquetPreview, AChosenFewColumnsAreReadWhileFiltersAndSortNameAnyColumn) {
  // Asked out of order and with a name the file lacks: the file's order, the unknown one ignored.
  Json p = page({{"page", 1}, {"pageSize", 25}, {"shownColumns", {"name", "id", "nope"}},
                 {"sort", {"qty", "desc"}}, {"filters", {{{"column", "price"}, {"operator", "gt"}, {"value", "30"}}}}});
  std::vector<std::string> names;
  for (auto& c : p["columns"]) names.push_back(c["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"id", "name"}));
  ASSERT_FALSE(p["rows"].empty());
  // Each row has just the two chosen members: qty and price take part in the sort and the filter
  // without being returned. Price above 30 means an id above 20, since id 20 costs exactly 30.000.
  for (auto& row : p["rows"]) {
    EXPECT_EQ(row.size(), 2u) << row.dump();
    EXPECT_GT(std::stoi(row["id"].get<std::string>()), 20);
  }
  // A chosen column keeps its JSON fields beside it.
  Json j = page({{"page", 1}, {"pageSize", 25}, {"shownColumns", {"doc"}},
                 {"jsonFields", {{{"source", "doc"}, {"path", {"n"}}, {"dataType", "BIGINT"}}}}});
  // shownColumns names doc alone, so the second column is the field extracted from it, which needs
  // no mention there.
  ASSERT_EQ(j["columns"].size(), 2u);
  EXPECT_EQ(j["columns"][0]["name"], "doc");
}

TEST_F(ParquetPreview, RequestsThatCannotRunAnswerTheirSentence) {
  const Json base = {{"page", 1}, {"pageSize", 25}};
  // Copies the valid base query and sets a single key, so the sentence that comes back can be
  // traced to that key.
  auto with = [&](const char* key, Json v) {
    Json q = base;
    q[key] = std::move(v);
    return q;
  };
  // One filter more than the 12 allowed. Each is valid by itself, as isNull takes no value, so
  // only their number can be refused.
  Json many = Json::array();
  for (int i = 0; i < 13; ++i) many.push_back({{"column", "id"}, {"operator", "isNull"}});
  // The first case has two faults, page 0 and an unknown JSON source, and the sentence about the
  // source wins: the JSON fields are checked before the page number. In the third case the paths
  // ["a.b"] and ["a", "b"] would both be named doc.a.b, so the second one is refused.
  const struct {
    // The values "abc" and 18446744073709551615 pass the checks on the query and fail only when
    // compared with the BIGINT id, so they get the general sentence about counting. The largest
    // page number times 250 does not fit in 64 bits and is refused, not wrapped round to a small
    // offset.
    Json query;
    const char* sentence;
  } cases[] = {
      {{{"page", 0}, {"pageSize", 25}, {"jsonFields", {{"nope", {"a"}, "VARCHAR"}}}}, "Unknown column: nope"},
      {with("jsonFields", {{"doc", Json::array(), "VARCHAR"}}), "Invalid JSON key path in doc"},
      {with("jsonFields", {{"doc", {"a.b"}, "VARCHAR"}, {"doc", {"a", "b"}, "BIGINT"}}), "A column named doc.a.b already exists"},
      {{{"page", 0}, {"pageSize", 25}}, "Page must be at least 1"},
      {{{"page", 1}, {"pageSize", 30}}, "Unsupported page size"},
      {with("filters", many), "At most 12 filters are allowed"},
      {with("sort", {"s", "asc"}), "Column is not queryable: s"},
      {with("sort", {"zz", "asc"}), "Unknown column: zz"},
      {with("filters", {{{"column", "id"}, {"operator", "eq"}, {"value", nullptr}}}), "Filter value is required for id"},
      {with("filters", {{{"column", "id"}, {"operator", "isNull"}, {"value", 1}}}), "Filter value is not allowed for id"},
      {with("filters", {{{"column", "name"}, {"operator", "contains"}, {"value", 1}}}), "Text filters require a string value"},
      {with("filters", {{{"column", "id"}, {"operator", "eq"}, {"value", {1}}}}), "Filter values must be scalar"},
      {with("filters", {{{"column", "id"}, {"operator", "gt"}, {"value", "abc"}}}), "Unable to count Parquet rows."},
      {with("filters", {{{"column", "id"}, {"operator", "eq"}, {"value", 18446744073709551615ull}}}), "Unable to count Parquet rows."},
      {{{"page", 18446744073709551615ull}, {"pageSize", 250}}, "Page offset is too large"},
  };
  for (const auto& c : cases) EXPECT_EQ(refused(c.query), c.sentence) << c.query.dump();
}

TEST_F(ParquetPreview, JsonFieldsFollowTheirParentsAndNestedNumbersStayNested) {
  Json p = page({{"page", 1}, {"pageSize", 25}, {"filters", {{{"column", "doc.a.b"}, {"operator", "gte"}, {"value", 29}}}},
                 {"jsonFields", {{"doc", {"x", "y"}, "VARCHAR"}, {"doc", {"a", "b"}, "BIGINT"}, {"doc", {"a"}, "JSON"},
                                 {"s", {"w"}, "VARCHAR"}}}});
  std::vector<std::string> names;
  for (auto& c : p["columns"]) names.push_back(c["name"]);
  // A field stands behind its direct parent, whatever the order of the request: doc.a behind doc,
  // and doc.a.b behind doc.a although it was asked for first. The parent of doc.x.y would be
  // doc.x, which is not among the columns, so it goes to the end.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "price", "qty", "name", "doc", "doc.a", "doc.a.b", "s", "s.w", "l",
                                             "__calderix_row_ordinal", "say \"hi\"", "doc.x.y"}));
  EXPECT_EQ(p["columns"][6].dump(),
            R"({"name":"doc.a.b","dataType":"BIGINT","nullable":true,"queryable":true,"jsonSource":"doc","jsonPath":["a","b"]})");
  // The filter names doc.a.b, a column that exists only through jsonFields. Its type BIGINT makes
  // the comparison numeric.
  ASSERT_EQ(ids(p), (Ids{"29", "30"}));
  EXPECT_EQ(p["rows"][0]["doc.a.b"], "29");
  // A field of type JSON arrives as compact JSON text, not as a nested object, unlike the struct s
  // below.
  EXPECT_EQ(p["rows"][0]["doc.a"], R"({"b":29,"c":"x"})");
  // A struct column can be the source of a field just like a text column holding JSON.
  EXPECT_EQ(p["rows"][0]["s.w"], "v29");
  // A path that the document lacks gives null in the row and does not fail the page.
  EXPECT_TRUE(p["rows"][0]["doc.x.y"].is_null());
  // A struct of numbers and a list of numbers are not numbers themselves.
  EXPECT_TRUE(p["rows"][0]["s"].is_object());
  EXPECT_TRUE(p["rows"][0]["l"][0].is_number());
  // The object form names the extracted type "dataType", as the pages send it.
  Json named = page({{"page", 1}, {"pageSize", 25},
                     {"jsonFields", {{{"source", "doc"}, {"path", {"a", "b"}}, {"dataType", "BIGINT"}}}}});
  // With doc.a not requested, doc.a.b has no direct parent here and is therefore the last column.
  EXPECT_EQ(named["columns"].back().dump(),
            R"({"name":"doc.a.b","dataType":"BIGINT","nullable":true,"queryable":true,"jsonSource":"doc","jsonPath":["a","b"]})");
  // Looking for a number type's name anywhere in the text would wrongly accept the nested types,
  // and testing for the prefix INT would accept INTERVAL.
  for (std::string_view t : {"STRUCT(a BIGINT)", "BIGINT[]", "INTERVAL", "BOOLEAN", "MAP(VARCHAR, DOUBLE)"}) {
    EXPECT_FALSE(is_numeric_column_type(t)) << t;
  }
  for (std::string_view t : {"UBIGINT", "DECIMAL(18,2)", "double", "INTEGER", "HUGEINT"}) EXPECT_TRUE(is_numeric_column_type(t)) << t;
  // In a JSON Pointer "~" is written "~0" and "/" is written "~1". The tilde has to be replaced
  // first, or the one in a fresh "~1" would be escaped again.
  EXPECT_EQ(json_pointer_path({"a", "b/c", "~x"}), "/a/b~1c/~0x");
  // The backslash is the escape character itself, so it is doubled along with the escaping of the
  // two wildcards.
  EXPECT_EQ(escape_like_pattern("50%_a\\"), "50\\%\\_a\\\\");
  EXPECT_EQ(quote_identifier("say \"hi\""), "\"say \"\"hi\"\"\"");
}

TEST_F(ParquetPreview, PagesPastFourMebibytesAreRefused) {
  const std::string big = (dir / "big.parquet").string();
  // Each body is 20000 characters: 100 rows make 2,000,000 bytes, under the limit of 4,194,304,
  // and 250 rows make 5,000,000, over it. Equal rows still count in full, however small the file
  // is on disk.
  write_parquet_fixture("COPY (SELECT i AS id, repeat('x', 20000) AS body FROM range(250) t(i)) TO '" + big + "' (FORMAT parquet)");
  auto cols = *describe_parquet_schema(big);
  auto run = [&](int size) {
    return query_parquet_page(big, cols, codec::read<ParquetQuery>(Json{{"page", 1}, {"pageSize", size}}));
  };
  EXPECT_TRUE(std::holds_alternative<Json>(run(100)));  // about 2 MB
  auto over = run(250);                                 // about 5 MB
  ASSERT_TRUE(std::holds_alternative<std::string>(over));
  // The whole page is refused with this sentence. It is not shortened to the rows that would fit.
  EXPECT_EQ(std::get<std::string>(over), "Parquet page exceeds the 4 MiB response limit.");
}

TEST_F(ParquetPreview, TheLocalDatabaseReadsOnlyItsOwnFile) {
  // Lies in the same folder as the opened file, so the refusal below shows that access is granted
  // for the one file and not for its folder.
  const std::string other = (dir / "other.parquet").string();
  write_parquet_fixture("COPY (SELECT 1 AS z) TO '" + other + "' (FORMAT parquet)");
  auto db = LocalDuckDb::open(file);
  ASSERT_TRUE(db);
  // Returns -1 for a failed statement, which keeps a refusal apart from a query that ran and found
  // no rows. The callback returns true to go on to the next row.
  auto count = [&](const std::string& sql, std::vector<SqlValue> values) {
    int rows = 0;
    bool ok = db->query(sql, values, [&](const auto&) { return ++rows, true; });
    return ok ? rows : -1;
  };
  // Shows that reading the database's own file works, without which the failures below would prove
  // nothing.
  EXPECT_EQ(count("SELECT CAST(id AS VARCHAR) FROM read_parquet(?)", {SqlValue::of_text(file)}), 30);
  EXPECT_EQ(count("SELECT CAST(z AS VARCHAR) FROM read_parquet(?)", {SqlValue::of_text(other)}), -1);
  EXPECT_EQ(count("SELECT CAST(COUNT(*) AS VARCHAR) FROM read_csv('/etc/passwd')", {}), -1);
  // The restriction cannot be lifted by a statement on the same database.
  EXPECT_EQ(count("SET enable_external_access = true", {}), -1);
  EXPECT_EQ(count("INSTALL httpfs", {}), -1);
}

TEST_F(ParquetPreview, KeyDiscoveryMergesTypesInFirstSeenOrder) {
  const std::string f = (dir / "keys.parquet").string();
  write_parquet_fixture(
      "COPY (SELECT * FROM (VALUES (1, '{\"b\": 1, \"B\": true, \"a\": null, \"m\": 1}'), "
      "(2, '{\"b\": 2.5, \"z\": {\"q\": 1}, \"a\": null, \"m\": \"x\", \"u\": 18446744073709551615}'), (3, 'not json'), "
      "(4, '[1, 2]'), (5, NULL), (6, '{\"z\": {\"q\": 2, \"r\": [1]}}')) t(id, doc)) TO '" + f + "' (FORMAT parquet)");
  auto cols = *describe_parquet_schema(f);
  auto keys = [&](const std::string& source, std::vector<std::string> path) {
    auto r = discover_json_keys(f, cols, source, path);
    return std::holds_alternative<Json>(r) ? std::get<Json>(r).dump() : std::get<std::string>(r);
  };
  // Keys come in byte order, so "B" stands before "a", and the two spellings of b are separate
  // keys. 1 and 2.5 merge to DOUBLE, 1 and "x" to VARCHAR, a key with nothing but nulls becomes
  // VARCHAR, and an integer too large for BIGINT becomes DOUBLE. The rows with invalid JSON, an
  // array or NULL add no keys.
  EXPECT_EQ(keys("doc", {}),
            R"({"keys":[{"key":"B","dataType":"BOOLEAN"},{"key":"a","dataType":"VARCHAR"},{"key":"b","dataType":"DOUBLE"},)"
            R"({"key":"m","dataType":"VARCHAR"},{"key":"u","dataType":"DOUBLE"},{"key":"z","dataType":"JSON"}],"truncated":false})");
  EXPECT_EQ(keys("doc", {"z"}), R"({"keys":[{"key":"q","dataType":"BIGINT"},{"key":"r","dataType":"JSON"}],"truncated":false})");
  // A column without JSON objects has no keys, which is an answer and not an error.
  EXPECT_EQ(keys("id", {}), R"({"keys":[],"truncated":false})");
  // The source must be a column of the file. What lies deeper is reached through the path, as in
  // the query for "z" above.
  EXPECT_EQ(keys("doc.z", {}), "Unknown column: doc.z");
  // Seven steps are the deepest path still answered. The eighth is refused for its length alone,
  // since neither path exists in the file.
  EXPECT_EQ(keys("doc", {"1", "2", "3", "4", "5", "6", "7"}), R"({"keys":[],"truncated":false})");
  EXPECT_EQ(keys("doc", {"1", "2", "3", "4", "5", "6", "7", "8"}), "This JSON is nested too deeply to expand further.");

  const std::string wide = (dir / "wide.parquet").string();
  // With exactly 100 keys the list is full but complete, so truncated is false. Only the 101st
  // key, which is left out, sets it.
  for (int n : {100, 101}) {
    write_parquet_fixture("COPY (SELECT '{' || string_agg('\"k' || lpad(CAST(i AS VARCHAR), 3, '0') || '\": 1', ', ') || '}' AS doc "
                  "FROM range(" + std::to_string(n) + ") t(i)) TO '" + wide + "' (FORMAT parquet)");
    auto r = discover_json_keys(wide, *describe_parquet_schema(wide), "doc", {});
    ASSERT_TRUE(std::holds_alternative<Json>(r));
    EXPECT_EQ(std::get<Json>(r)["keys"].size(), 100u);
    EXPECT_EQ(std::get<Json>(r)["truncated"], n == 101);
  }
}

// The preview files' folder is made with mkdtemp under the user's own folder, private to them,
// and refused once it is no longer private or when its root belongs to someone else.
TEST(ParquetSessions, PrivateFolderUnderTheUsersOwnRoot) {
  TempDir root{"calderix-sessions."};
  // The folder "calderix" does not exist yet, so the store has to create its root before it can
  // make a folder in it.
  ParquetSessionStore store(root.path() / "calderix");
  auto first = store.new_file();
  ASSERT_TRUE(first);
  const auto folder = store.folder();
  EXPECT_EQ(folder.parent_path(), root.path() / "calderix");
  const std::string name = folder.filename().string();
  // rfind with position 0 tests whether the name starts with the prefix. The next check requires
  // something behind the dot, the random part that mkdtemp fills in.
  EXPECT_EQ(name.rfind("calderix-parquet-" + std::to_string(::getpid()) + ".", 0), 0u) << name;
  EXPECT_GT(name.size(), ("calderix-parquet-" + std::to_string(::getpid()) + ".").size());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Takes the folder from 0700 to 0705. The store has already used it successfully, so the refusal
  // that follows shows that the permissions are checked again for each new file.
  std::filesystem::permissions(folder, std::filesystem::perms::others_exec | std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  EXPECT_FALSE(store.new_file()) << "a folder others can enter is not used";

  // Giving a folder to another user takes root's rights, so this part runs only for root and is
  // passed over otherwise.
  if (::geteuid() == 0) {
    TempDir other{"calderix-sessions-other."};
    ASSERT_EQ(::chown(other.path().c_str(), 65534, 65534), 0);
    ParquetSessionStore foreign(other.path());
    EXPECT_FALSE(foreign.new_file()) << "a root another user owns is not used";
  }
}

// Without a runtime folder the files go to the user's own cache folder, wherever their home
// lies (also under /tmp), and never into the temporary folder every user shares.
TEST(ParquetSessions, DefaultRootIsNeverTheSharedTemporaryFolder) {
  // The environment belongs to the whole process, so the values are kept and put back for the
  // tests that run later. The optional tells a variable that was not set from one that was set but
  // empty.
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"XDG_RUNTIME_DIR", {}}, {"XDG_CACHE_HOME", {}}, {"HOME", {}}};
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;
  const std::filesystem::path shared = std::filesystem::temp_directory_path();
  // Compares the paths as text, so they need not exist. The root itself and its parent are tested,
  // so /tmp/x counts as shared while /tmp/cache-of-ana/x/tmp does not.
  const auto shared_or_directly_in_it = [&](const std::filesystem::path& root) {
    return root.lexically_normal() == shared.lexically_normal() ||
           root.parent_path().lexically_normal() == shared.lexically_normal();
  };

  ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
  // XDG_RUNTIME_DIR takes precedence over the cache folder, whatever the other two variables hold
  // at this point.
  EXPECT_EQ(ParquetSessionStore::default_root(), std::filesystem::path("/run/user/4242") / std::string(kBundleId));
  ::unsetenv("XDG_RUNTIME_DIR");
  const struct {
    const char* home;
    const char* cache;  // XDG_CACHE_HOME, or none
    std::filesystem::path root;
  } cases[] = {
      {"/home/ana", nullptr, std::filesystem::path("/home/ana/.cache") / std::string(kBundleId) / "tmp"},
      {"/tmp/home-of-ana", nullptr, std::filesystem::path("/tmp/home-of-ana/.cache") / std::string(kBundleId) / "tmp"},
      {"/home/ana", "/tmp/cache-of-ana", std::filesystem::path("/tmp/cache-of-ana") / std::string(kBundleId) / "tmp"},
  };
  for (const auto& c : cases) {
    ::setenv("HOME", c.home, 1);
    // Both branches are needed: without the unset, the value of an earlier case or of the caller's
    // environment would decide the result.
    if (c.cache) ::setenv("XDG_CACHE_HOME", c.cache, 1);
    else ::unsetenv("XDG_CACHE_HOME");
    // The environment is read at each call. If the first answer were kept, the later cases would
    // fail.
    const std::filesystem::path root = ParquetSessionStore::default_root();
    EXPECT_EQ(root, c.root) << c.home;
    EXPECT_FALSE(shared_or_directly_in_it(root)) << root;
  }
  // Only EXPECT checks stand between the first change of the environment and this loop, so it is
  // reached even when one of them fails.
  for (const auto& s : saved) {
    if (s.value) ::setenv(s.name, s.value->c_str(), 1);
    else ::unsetenv(s.name);
  }
}

TEST(ParquetSessions, IdsFilesAndLeftoversOfEarlierRuns) {
  TempDir root{"calderix-sessions."};
  // A folder of a process that is gone, and one of a running process (this one's parent).
  std::filesystem::create_directories(root / "calderix-parquet-999999999");
  // Process ids on Linux stay far below 999999999, so this folder cannot belong to a running
  // process. The file inside shows that a folder with contents is removed too.
  std::ofstream(root / "calderix-parquet-999999999/preview-old") << "x";
  const auto alive = root / ("calderix-parquet-" + std::to_string(::getppid()));
  std::filesystem::create_directories(alive);
  std::filesystem::path kept;
  {
    // The block ends the store's life before the last check, which looks at what its destructor
    // leaves behind.
    ParquetSessionStore store(root.path());
    // Nothing but the constructor has run so far, so it is the constructor that clears the
    // leftovers. The folder of the running parent process must survive, since another instance may
    // still be using it.
    EXPECT_FALSE(std::filesystem::exists(root / "calderix-parquet-999999999"));
    EXPECT_TRUE(std::filesystem::exists(alive));
    auto file = store.new_file();
    ASSERT_TRUE(file);
    // The path has to be taken before the file is moved into the session, as file can no longer be
    // used for it afterwards.
    kept = file->path();
    const std::string id = store.open(std::move(file), {{.name = "a", .dataType = "INTEGER"}});
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(store.get(id).columns.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(kept));
    EXPECT_TRUE(store.close(id));
    // Closing an id that is already closed is harmless and reports false.
    EXPECT_FALSE(store.close(id));
    EXPECT_FALSE(std::filesystem::exists(kept));
    // EXPECT_THROW checks only the type of the exception, so the inner block checks its text and
    // throws it on.
    EXPECT_THROW(
        {
          try {
            store.get(id);
          } catch (const UserError& e) {
            EXPECT_STREQ(e.what(), "Parquet preview session expired. Reopen the file.");
            throw;
          }
        },
        UserError);
    store.open(store.new_file(), {});  // left open: removed with the store
  }
  EXPECT_FALSE(std::filesystem::exists(kept.parent_path()));
}

// A file of one column, id, counting from 0 to rows - 1.
static void write_id_rows(const std::filesystem::path& file, int rows) {
  write_parquet_fixture("COPY (SELECT i AS id FROM range(0, " + std::to_string(rows) + ") t(i)) TO '" + file.string() +
                        "' (FORMAT parquet)");
}

// Each session opens its database for its first page and keeps it; past the store's bound the
// least recently used one closes and opens again for its next page; it ends with its session.
TEST(ParquetSessions, EachKeepsItsDatabaseWithinTheStoresBound) {
  TempDir root{"calderix-sessions."};
  // With a bound of one open database, each page of one session forces out the other session's
  // database.
  ParquetSessionStore store(root.path(), 1);
  const auto open_session = [&](int rows) {
    auto file = store.new_file();
    write_id_rows(file->path(), rows);
    const auto columns = describe_parquet_schema(file->path().string());
    return store.open(std::move(file), columns.value_or(std::vector<ParquetColumn>{}));
  };
  const std::string a = open_session(30), b = open_session(40);
  // Fetches the session anew for each page, as a caller would, and holds the view only until the
  // page is read.
  const auto total = [&](const std::string& id) {
    const ParquetSessionView s = store.get(id);
    auto r = query_parquet_page(*s.database, s.columns, codec::read<ParquetQuery>(Json{{"page", 1}, {"pageSize", 25}}));
    return std::holds_alternative<Json>(r) ? std::get<Json>(r)["totalRows"].get<int>() : -1;
  };
  // Getting a session does not open its database; the first page does. These pointers let the test
  // watch both objects, and holding one does not keep the database inside it open.
  std::shared_ptr<ParquetDatabase> first = store.get(a).database, second = store.get(b).database;
  EXPECT_FALSE(first->is_open());
  EXPECT_EQ(total(a), 30);
  EXPECT_TRUE(first->is_open());
  EXPECT_EQ(total(b), 40);
  EXPECT_FALSE(first->is_open()) << "one database open at most";
  EXPECT_TRUE(second->is_open());
  // A session whose database was closed still answers: the same object opens again, and now the
  // other one has to close.
  EXPECT_EQ(total(a), 30);
  EXPECT_TRUE(first->is_open());
  EXPECT_FALSE(second->is_open());
  // The weak pointer observes the object without keeping it alive. The test's own shared pointer
  // must be dropped first, or the object would outlive its session.
  const std::weak_ptr<ParquetDatabase> closed = first;
  first.reset();
  EXPECT_TRUE(store.close(a));
  EXPECT_TRUE(closed.expired()) << "the database ends with its session";
  EXPECT_EQ(total(b), 40);
  EXPECT_TRUE(second->is_open());
}

// A session may be handed the database its schema was read on: it is open before the first page
// and stays the session's, within the store's bound like the others.
TEST(ParquetSessions, TheSchemaDatabaseStaysOpenForTheFirstPage) {
  TempDir root{"calderix-sessions."};
  ParquetSessionStore store(root.path(), 1);
  const auto open_session = [&](int rows) {
    auto file = store.new_file();
    write_id_rows(file->path(), rows);
    // The database comes from the store and not from a constructor call, which puts it under the
    // store's bound before any session owns it.
    auto database = store.new_database(file->path());
    std::optional<std::vector<ParquetColumn>> columns;
    {
      // The lease covers just the reading of the schema and has ended before the session is
      // opened. Its db() can be null, in which case columns stays empty and the check below
      // reports it.
      ParquetDatabase::Lease lease = database->lease();
      if (lease.db()) columns = describe_parquet_schema(*lease.db(), file->path().string());
    }
    EXPECT_TRUE(columns && columns->size() == 1);
    const std::string id = store.open(std::move(file), columns.value_or(std::vector<ParquetColumn>{}), database);
    // The session keeps the very object it was handed and does not make a second one for the same
    // file.
    EXPECT_EQ(store.get(id).database, database);
    return id;
  };
  const std::string a = open_session(30);
  const std::shared_ptr<ParquetDatabase> first = store.get(a).database;
  EXPECT_TRUE(first->is_open());
  const std::string b = open_session(40);
  // Reading the schema for b was enough to close the database of a; no page of b had been asked
  // for yet.
  EXPECT_FALSE(first->is_open()) << "one database open at most";
  const ParquetSessionView s = store.get(b);
  EXPECT_TRUE(s.database->is_open());
  auto r = query_parquet_page(*s.database, s.columns, codec::read<ParquetQuery>(Json{{"page", 1}, {"pageSize", 25}}));
  ASSERT_TRUE(std::holds_alternative<Json>(r));
  EXPECT_EQ(std::get<Json>(r)["totalRows"], 40);
}

TEST(ParquetSessions, DownloadsLoseTheirCompressionLayer) {
  TempDir root{"calderix-sessions."};
  ParquetSessionStore store(root.path());
  auto make = [&](const std::string& bytes) {
    auto f = store.new_file();
    // The stream is a temporary that closes at the end of the statement, so all bytes are in the
    // file when it is returned.
    std::ofstream(f->path(), std::ios::binary) << bytes;
    return f;
  };
  const std::string data(100000, 'p');
  const std::string gz = gzip_bytes(data);
  std::string zs(ZSTD_compressBound(data.size()), '\0');
  zs.resize(ZSTD_compress(zs.data(), zs.size(), data.data(), data.size(), 1));
  // Two gzip members in a row give the content of the first one only. The last case holds three of
  // the four bytes that begin a zstd frame: that is not enough to be recognised, so the file
  // passes through unchanged as "none".
  const struct {
    std::string bytes;
    const char* layer;
    std::string content;
  } cases[] = {{gz + gz, "gzip", data}, {zs, "zstd", data}, {"PAR1", "none", "PAR1"}, {"\x28\xB5\x2F", "none", "\x28\xB5\x2F"}};
  for (const auto& c : cases) {
    auto r = decompress_parquet_download(make(c.bytes), store);
    ASSERT_TRUE(std::holds_alternative<DecodedDownload>(r)) << c.layer;
    auto& d = std::get<DecodedDownload>(r);
    EXPECT_EQ(d.layer, c.layer);
    EXPECT_EQ(calderix::testing::read_file(d.file->path()), c.content);
  }
  // The two bytes that begin a gzip stream with nothing after them: the layer is recognised, but
  // expanding it fails.
  auto broken = decompress_parquet_download(make("\x1F\x8B"), store);
  ASSERT_TRUE(std::holds_alternative<std::string>(broken));
  EXPECT_EQ(std::get<std::string>(broken), "Unable to decompress Parquet preview.");
  // The decoded files went with their results at the end of each round, so anything found here
  // would be an input or a partly written output left behind.
  std::size_t left = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(store.folder())) ++left;
  EXPECT_EQ(left, 0u);
}

// A zstd bomb: a few hundred frames of 16 MiB of zeros each, about 264 KB that stand for 8 GB.
static std::string zstd_bomb(std::size_t frames) {
  const std::string zeros(16u << 20, '\0');
  std::string frame(ZSTD_compressBound(zeros.size()), '\0');
  // One frame is compressed and then repeated, which is valid because zstd frames may follow one
  // another. The 8 GB never have to exist in memory.
  frame.resize(ZSTD_compress(frame.data(), frame.size(), zeros.data(), zeros.size(), 19));
  std::string bomb;
  for (std::size_t i = 0; i < frames; ++i) bomb += frame;
  return bomb;
}

// Output that counts what reaches it and keeps nothing.
struct CountingBuffer : std::streambuf {
  std::uint64_t bytes = 0;
  // No put area is set, so blocks arrive here and single characters in overflow, and each byte is
  // counted once. Returning n reports a complete write, which keeps the stream in a good state.
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<std::uint64_t>(n);
    return n;
  }
  int overflow(int c) override {
    if (c != EOF) ++bytes;
    return c;
  }
};

TEST(ParquetLayers, ExpansionNeverPassesItsLimitAndStopsWhenCancelled) {
  const std::string bomb = zstd_bomb(500);
  // Makes sure the input really is small, so that only its expansion can reach the limit.
  ASSERT_LT(bomb.size(), 400'000u);
  const std::string gz = gzip_bytes(std::string(64u << 20, '\0'));
  const struct {
    const char* name;
    // A reference, so the cases share the two large strings, which are declared before the table
    // and outlive it.
    const std::string& bytes;
    const char* layer;
    // The limit is inclusive: the gzip stream holds exactly 64 MiB and is done under a limit of 64
    // MiB, while 1 MiB stops it.
    std::uint64_t limit;
    Expansion want;
  } cases[] = {
      {"zstd bomb", bomb, "zstd", 32u << 20, Expansion::over_limit},
      {"gzip bomb", gz, "gzip", 1u << 20, Expansion::over_limit},
      {"gzip within the limit", gz, "gzip", 64u << 20, Expansion::done},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.bytes);
    CountingBuffer counted;
    std::ostream out(&counted);
    EXPECT_EQ(expand_layer(in, out, c.layer, c.limit), c.want) << c.name;
    // Holds for the refused cases too: the limit is not overstepped even by part of a block before
    // the expansion stops.
    EXPECT_LE(counted.bytes, c.limit) << c.name;
  }
  // Set before the start, so the flag has to be looked at before the first output. The limit of 1
  // TiB is far above the 8 GB, so it cannot be what stops the expansion.
  std::atomic<bool> cancel{true};
  std::istringstream in(bomb);
  CountingBuffer counted;
  std::ostream out(&counted);
  EXPECT_EQ(expand_layer(in, out, "zstd", 1ull << 40, &cancel), Expansion::cancelled);
  EXPECT_EQ(counted.bytes, 0u);
}

// The downloaded file is refused, for its limit, for the room of its folder or for a cancel,
// and nothing is left in the folder.
TEST(ParquetSessions, ABombIsRefusedWithTheLimitAndLeavesNothing) {
  TempDir root{"calderix-sessions."};
  ParquetSessionStore store(root.path());
  const std::string bomb = zstd_bomb(500);
  // Each call stores the bomb in a new file and hands that file over, so removing it after a
  // refusal is no longer the test's task.
  const auto refusal = [&](const ParquetLimits& limits, const std::atomic<bool>* cancel) {
    auto f = store.new_file();
    std::ofstream(f->path(), std::ios::binary) << bomb;
    auto r = decompress_parquet_download(std::move(f), store, limits, cancel);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("expanded");
  };
  EXPECT_EQ(refusal({.bytes = 32u << 20}, nullptr),
            "This file expands to more than 32 MB, the size limit for Parquet previews. Download it instead, or "
            "raise the limit in Settings.");
  // No disk can have this much space to keep free, so the refusal does not depend on the machine.
  // Only the start of the sentence is compared.
  const std::string no_room = refusal({.keep_free = ~std::uint64_t{0}}, nullptr);
  EXPECT_EQ(no_room.rfind("There is not enough free space in " + store.folder().string() + " for this preview", 0), 0u)
      << no_room;
  std::atomic<bool> cancel{true};
  EXPECT_EQ(refusal({}, &cancel), "The Parquet preview was cancelled.");
  // Counts the folder's entries after all three refusals, so it covers the downloaded files as
  // well as any output begun.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(store.folder()), std::filesystem::directory_iterator()), 0);
}

TEST(ParquetTexts, SizesAsThePagesWriteThem) {
  // Units step by 1024: 1023 stays in bytes, and 1536 / 1024 gives 1.5 KB. One decimal is written
  // only when it is not zero, hence "2 GB" but "30.5 GB" for half of 61 GB.
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 B"}, {1023, "1023 B"}, {264u << 10, "264 KB"}, {2ull << 30, "2 GB"}, {30ull << 30, "30 GB"},
      {(61ull << 30) / 2, "30.5 GB"}, {1536, "1.5 KB"}};
  for (const auto& [bytes, want] : cases) EXPECT_EQ(parquet_texts::size_words(bytes), want) << bytes;
}

}  // namespace parquet_preview_test
