// Choosing the statement under the cursor, the default row limit and the EXPLAIN wrapper.
#include "postgres/statement_selection.hpp"

#include <gtest/gtest.h>

namespace calderix::postgres {
namespace {

const std::string kPlace = "Place the cursor inside a SQL statement or select SQL";
const std::string kInvalidSize = "Invalid SQL size or cursor offset";
const std::string kIncomplete = "Statement is incomplete or invalid; select SQL explicitly";
const std::string kOneAtATime = "Explain one statement at a time: place the cursor in it or select it";
const std::string kAlready = "This is already an EXPLAIN; run it to see the plan";
const std::string kAnalyzeRefused =
    "EXPLAIN ANALYZE runs the statement, so Calderix analyzes SELECT queries only. To analyze a write, type "
    "EXPLAIN (ANALYZE, FORMAT JSON) yourself inside BEGIN … ROLLBACK.";

std::string shown(const SqlOrSentence& got) { return got.index() == 0 ? "sql:" + std::get<0>(got) : std::get<1>(got); }

TEST(StatementSelection, ChoosesTheStatementUnderTheCursor) {
  const std::string two = "SELECT 1;\nSELECT 2";
  // "😀" is four bytes and two UTF-16 units; "é" two bytes and one unit.
  const std::string emoji = "SELECT '😀é';SELECT 3";
  struct Case {
    std::string text;
    std::uint32_t cursor;
    std::string expected;
  };
  const Case cases[] = {
      {two, 0, "sql:SELECT 1"},
      {two, 8, "sql:SELECT 1"},                // end of the first statement, before its semicolon
      {two, 9, "sql:\nSELECT 2"},              // right after the semicolon: the second's range starts there
      {two, 18, "sql:\nSELECT 2"},             // at the very end, no closing semicolon
      {"SELECT 1;", 9, kPlace},                // after the last semicolon
      {"SELECT 1;  ", 10, kPlace},
      {"-- only a note\n", 3, kPlace},
      {"SELECT 1; -- c\n", 12, kPlace},
      {two, 19, kInvalidSize},                 // one past the end
      {emoji, 12, "sql:SELECT '😀é'"},         // before the semicolon, the emoji counted as two units
      {emoji, 13, "sql:SELECT 3"},
      {emoji, 9, "sql:SELECT '😀é'"},          // between the halves of the surrogate pair
      {"SELECT (1;", 2, kPlace},               // an open parenthesis never ends a statement
      {"SELECT FROM WHERE; SELECT 2", 2, kIncomplete},
      {"SELECT FROM WHERE; SELECT 2", 22, "sql: SELECT 2"},
      {std::string("SELECT 1\0; DROP TABLE t", 23), 0,
       "SQL is incomplete or invalid; select the statement explicitly"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(select_statement_at_cursor(c.text, c.cursor)), c.expected) << c.text << " @" << c.cursor;
  }
}

// Long runs of ASCII are counted in words; every cursor, before, inside and after the
// characters of several bytes between them, lands where counting one character at a time lands.
TEST(StatementSelection, EveryCursorOfALongTextLandsWhereCountingCharactersLands) {
  const std::string first = "SELECT '" + std::string(29, 'a') + "\U0001F600" + std::string(13, 'b') + "\u00e9" +
                            std::string(9, 'c') + "\u20ac' AS x";
  const std::string text = first + ";\nSELECT 2 -- " + std::string(17, 'd');
  // The reference: UTF-16 units before each byte that starts a character.
  std::vector<std::pair<std::uint32_t, std::size_t>> starts;
  std::uint32_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    starts.emplace_back(units, i);
    units += n == 4 ? 2 : 1;
    i += n;
  }
  for (std::uint32_t cursor = 0; cursor <= units; ++cursor) {
    std::size_t offset = text.size();
    for (const auto& [before, at] : starts) {
      if (before >= cursor) {
        offset = at;
        break;
      }
    }
    const std::string expected = offset <= first.size() ? "sql:" + first : "sql:\nSELECT 2 -- " + std::string(17, 'd');
    EXPECT_EQ(shown(select_statement_at_cursor(text, cursor)), expected) << cursor;
  }
  EXPECT_EQ(shown(select_statement_at_cursor(text, units + 1)), kInvalidSize);
}

TEST(StatementSelection, RefusesTextsOverOneMebibyte) {
  std::string at_bound = "SELECT 1 " + std::string(1048576 - 9, ' ');
  EXPECT_EQ(shown(select_statement_at_cursor(at_bound, 0)), "sql:" + at_bound);
  EXPECT_EQ(shown(select_statement_at_cursor(at_bound + " ", 0)), kInvalidSize);
}

TEST(StatementSelection, AddsTheDefaultLimitToALoneSelect) {
  struct Case {
    std::string statement;
    std::string expected;
  };
  const Case cases[] = {
      {"SELECT * FROM t", "SELECT * FROM t LIMIT 500"},
      {"SELECT * FROM t; -- c", "SELECT * FROM t LIMIT 500; -- c"},
      {"SELECT a FROM t -- trailing\n", "SELECT a FROM t LIMIT 500 -- trailing\n"},
      {"SELECT a FROM t /* c */ ;;  ", "SELECT a FROM t LIMIT 500 /* c */ ;;  "},
      {"SELECT * FROM t OFFSET 20", "SELECT * FROM t OFFSET 20 LIMIT 500"},
      {"VALUES (1), (2)", "VALUES (1), (2) LIMIT 500"},
      {"SELECT 1 UNION SELECT 2", "SELECT 1 UNION SELECT 2 LIMIT 500"},
      {"SELECT '; --' AS x", "SELECT '; --' AS x LIMIT 500"},
      // Left exactly as they are.
      {"SELECT * FROM t LIMIT 10", "SELECT * FROM t LIMIT 10"},
      {"SELECT * FROM t FETCH FIRST 5 ROWS ONLY", "SELECT * FROM t FETCH FIRST 5 ROWS ONLY"},
      {"SELECT * FROM t LIMIT ALL", "SELECT * FROM t LIMIT ALL"},
      {"SELECT * INTO t2 FROM t", "SELECT * INTO t2 FROM t"},
      {"SELECT 1; SELECT 2", "SELECT 1; SELECT 2"},
      {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (1)"},
      {"SELEC * FROM t", "SELEC * FROM t"},
      {"-- nothing", "-- nothing"},
  };
  for (const auto& c : cases) EXPECT_EQ(add_default_limit(c.statement), c.expected) << c.statement;
}

TEST(StatementSelection, BuildsExplain) {
  const std::string with_delete = "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d";
  struct Case {
    std::string statement;
    bool analyze;
    std::string expected;
  };
  const Case cases[] = {
      {"SELECT 1", false, "sql:EXPLAIN (FORMAT JSON) SELECT 1"},
      {"  SELECT 1;; \n", true, "sql:EXPLAIN (FORMAT JSON, ANALYZE, BUFFERS) SELECT 1"},
      {"SELECT 1; ;", false, "sql:EXPLAIN (FORMAT JSON) SELECT 1; "},
      {"UPDATE t SET a = 1", false, "sql:EXPLAIN (FORMAT JSON) UPDATE t SET a = 1"},
      {with_delete, false, "sql:EXPLAIN (FORMAT JSON) " + with_delete},
      {with_delete, true, kAnalyzeRefused},
      {"UPDATE t SET a = 1", true, kAnalyzeRefused},
      {"SELECT * FROM (SELECT 1) s WHERE EXISTS (SELECT 1)", true,
       "sql:EXPLAIN (FORMAT JSON, ANALYZE, BUFFERS) SELECT * FROM (SELECT 1) s WHERE EXISTS (SELECT 1)"},
      // SELECT ... INTO creates a table, so running it under ANALYZE would write.
      {"SELECT 1 AS a INTO t2", true, kAnalyzeRefused},
      {"SELECT 1 AS a INTO t2", false, "sql:EXPLAIN (FORMAT JSON) SELECT 1 AS a INTO t2"},
      {"EXPLAIN SELECT 1", false, kAlready},
      {"explain analyze SELECT 1", true, kAlready},
      {"SELECT 1; SELECT 2", false, kOneAtATime},
      {"-- c", false, kOneAtATime},
      {"SELEC 1", false, kIncomplete},
      {std::string("SELECT 1\0; DELETE FROM t", 24), true,
       "The SQL contains a NUL character, which PostgreSQL cannot receive; remove it and run again."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(build_explain_sql(c.statement, c.analyze)), c.expected) << c.statement << " " << c.analyze;
  }
}

}  // namespace
}  // namespace calderix::postgres
