// The checks of a Logs Insights request, the query ID rule and the result table.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "logs/insights_query.hpp"

namespace insights_query_test {

using namespace calderix;
using namespace calderix::logs;

namespace {

// Epoch milliseconds, passed in as the current time so that the range checks do not depend on the
// clock of the machine. The offsets in the cases are milliseconds too: 3'600'000 is an hour and
// 86'400'000 a day.
constexpr std::int64_t kNow = 1'800'000'000'000;

// Turns both outcomes into text, so one table can hold accepted and refused requests. Only
// UserError is caught: another exception type escapes and fails the test instead of passing for a
// refusal.
std::string refusal(const std::vector<std::string>& groups, const std::string& query, std::int64_t start,
                    std::int64_t end, std::optional<std::uint32_t> limit) {
  try {
    check_logs_query_request(groups, query, start, end, limit, kNow);
    return "accepted";
  } catch (const UserError& e) {
    return e.what();
  }
}

}  // namespace

TEST(InsightsQuery, ChecksInOrder) {
  const std::vector<std::string> one = {"/aws/lambda/a"};
  const std::string q = "fields @message";
  const std::int64_t s = kNow - 3'600'000;
  std::string two_byte;
  // Each pass adds one character of two bytes, giving 10,000 characters in 20,000 bytes. Its
  // acceptance proves that the limit counts characters, not bytes.
  for (int i = 0; i < 10000; ++i) two_byte += "\xC3\xA9";
  struct Case {
    std::vector<std::string> groups;
    std::string query;
    std::int64_t start, end;
    std::optional<std::uint32_t> limit;
    std::string want;
  };
  // The first case breaks the group rule and the query rule at once, and the group text wins.
  // Blanks count towards the query length: one blank and 9,999 letters make 10,000 and pass, 9,999
  // letters and two blanks make 10,001 and fail. A range may end after the current time. 455 days
  // are 39'312'000'000 ms, so a start exactly that old passes and one a millisecond older does
  // not.
  const std::vector<Case> cases = {
      {{}, "", s, kNow, {}, "Select between 1 and 50 log groups."},
      {std::vector<std::string>(51, "g"), q, s, kNow, {}, "Select between 1 and 50 log groups."},
      {std::vector<std::string>(50, "g"), q, s, kNow, {}, "accepted"},
      {{"ok", "has blank"}, q, s, kNow, {}, "One of the log group names is not valid."},
      {{std::string(513, 'a')}, q, s, kNow, {}, "One of the log group names is not valid."},
      {one, " \n ", s, kNow, {}, "Write a Logs Insights query first."},
      {one, two_byte, s, kNow, {}, "accepted"},
      {one, two_byte + "x", s, kNow, {}, "Logs Insights queries are limited to 10000 characters."},
      {one, " " + std::string(9999, 'x'), s, kNow, {}, "accepted"},
      {one, std::string(9999, 'x') + "  ", s, kNow, {}, "Logs Insights queries are limited to 10000 characters."},
      {one, std::string("a\0b", 3), s, kNow, {}, "The query cannot contain NUL characters."},
      {one, q, 0, kNow, {}, "Choose a start and end time."},
      {one, q, s, s, {}, "The start time must be before the end time."},
      {one, q, s, kNow + 86'400'000, {}, "accepted"},
      {one, q, kNow - 39'312'000'000, kNow, {}, "accepted"},
      {one, q, kNow - 39'312'000'001, kNow, {}, "Choose a range that starts within the last 455 days."},
      {one, q, s, kNow, 0u, "Choose a row limit between 1 and 10000."},
      {one, q, s, kNow, 10001u, "Choose a row limit between 1 and 10000."},
      {one, q, s, kNow, 10000u, "accepted"},
  };
  for (const auto& c : cases) {
    // The cases have no names, so the query length and start time identify a failing one.
    EXPECT_EQ(refusal(c.groups, c.query, c.start, c.end, c.limit), c.want) << c.query.size() << " " << c.start;
  }
}

TEST(InsightsQuery, SecondsCoverTheWholeRange) {
  const std::vector<std::string> one = {"g"};
  // The start is rounded down (1500 ms to 1 s) and the end up (2001 ms to 3 s), so no part of the
  // range is lost. An end on a whole second, 2000 ms, stays 2. Without a limit the request gets
  // 1000 rows.
  QueryRange r = check_logs_query_request(one, "x", 1500, 2001, std::nullopt, 3000);
  EXPECT_EQ(r.start_seconds, 1);
  EXPECT_EQ(r.end_seconds, 3);
  EXPECT_EQ(r.limit, 1000u);
  EXPECT_EQ(check_logs_query_request(one, "x", 1500, 2000, 7u, 3000).end_seconds, 2);
}

TEST(InsightsQuery, QueryIds) {
  for (const std::string& id : std::vector<std::string>{"0a1b-C2D3", std::string(64, 'f')}) EXPECT_TRUE(is_valid_query_id(id)) << id;
  // The g in "abcg" is no hex digit, and 65 characters are one over the longest accepted ID.
  for (const std::string& id : std::vector<std::string>{"", "ab cd", "abcg", std::string(65, 'f')}) EXPECT_FALSE(is_valid_query_id(id)) << id;
}

TEST(InsightsQuery, TableColumnsAndCells) {
  // Columns follow the order in which fields first appear, over both rows, and @ptr is left out.
  // For the repeated "extra" the first value stays. A cell without a field name is dropped, while
  // a field without a value still makes a column, filled with null.
  const Json rows = Json::parse(R"([
    [{"field":"@timestamp","value":"t1"},{"field":"@message","value":"m1"},{"field":"@ptr","value":"p1"}],
    [{"field":"@message","value":"m2"},{"field":"extra","value":"x"},{"field":"extra","value":"later"},
     {"value":"nameless"},{"field":"novalue"}]
  ])");
  QueryTable t = build_query_table(rows);
  EXPECT_EQ(t.columns.dump(), R"(["@timestamp","@message","extra","novalue"])");
  EXPECT_EQ(t.rows.dump(), R"([["t1","m1",null,null],[null,"m2","x",null]])");

  Json many = Json::array();
  for (int i = 0; i < 12000; ++i) {
    Json row = Json::array({{{"field", "@message"}, {"value", std::to_string(i)}}});
    // "late" first appears in row 10000, the first one past the cut. It still becomes a column, so
    // columns are gathered from the full input and only the rows are cut; row 9999 then holds null
    // there.
    if (i >= 10000) row.push_back({{"field", "late"}, {"value", "y"}});
    many.push_back(row);
  }
  t = build_query_table(many);
  EXPECT_EQ(t.columns.dump(), R"(["@message","late"])");
  ASSERT_EQ(t.rows.size(), 10000u);
  EXPECT_EQ(t.rows[9999].dump(), R"(["9999",null])");
  EXPECT_EQ(build_query_table(Json::array()).columns, Json::array());
}

TEST(InsightsQuery, MalformedQueryWording) {
  EXPECT_EQ(malformed_query_text("unexpected symbol\nat line 1"),
            "CloudWatch Logs Insights rejected the query: unexpected symbol\nat line 1");
  EXPECT_EQ(malformed_query_text("unexpected symbol\r\nat line 1\rcol 2\x07"),
            "CloudWatch Logs Insights rejected the query: unexpected symbol\nat line 1\ncol 2");
  EXPECT_EQ(malformed_query_text(std::string(400, 'e')),
            "CloudWatch Logs Insights rejected the query: " + std::string(300, 'e'));
  // The second text is not empty but has nothing left once its control characters and blanks are
  // gone, so it gets the same general wording, without a colon.
  for (std::string empty : {"", "\n\t"}) {
    EXPECT_EQ(malformed_query_text(empty), "CloudWatch Logs Insights rejected the query. Check its syntax.");
  }
}

}  // namespace insights_query_test
