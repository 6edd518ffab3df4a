// Reading the rows of the cold-start query.
#include <gtest/gtest.h>

#include "core/text/time_text.hpp"
#include "lambda/cold_starts.hpp"

namespace cold_starts_test {

using namespace calderix;
using namespace calderix::lambda;

namespace {
// Builds a row in the shape GetQueryResults gives it: a list of field and value pairs in which
// numbers are text too.
Json row(std::initializer_list<std::pair<const char*, const char*>> fields) {
  Json r = Json::array();
  for (auto& [k, v] : fields) r.push_back({{"field", k}, {"value", v}});
  return r;
}
}  // namespace

TEST(ColdStartRows, TotalsPointsAndFigures) {
  // The newest bin comes before the oldest to show that points are sorted by time. "n/a" counts as
  // 0 and " 5 " as 5.
  const Json rows = Json::array({
      row({{"bin(5m)", "2024-05-01 10:05:00"}, {"invocations", "10"}, {"coldStarts", "n/a"}}),
      row({{"bin(5m)", "2024-05-01 10:00:00.000"}, {"invocations", "120"}, {"coldStarts", "3"}, {"initSum", "450"}, {"initMax", "210.5"}}),
      row({{"bin(5m)", "2024-05-01T10:10:00Z"}, {"invocations", " 5 "}, {"coldStarts", "1"}, {"initSum", "90"}, {"initMax", "90"}}),
  });
  Json r = parse_cold_start_rows(rows);
  // The third row has no usable bin time but still counts here: 10 + 120 + 5 = 135.
  EXPECT_EQ(r["invocations"], 135.0);
  EXPECT_EQ(r["coldStarts"], 4.0);
  EXPECT_DOUBLE_EQ(r["coldStartRate"].get<double>(), 4.0 / 135.0 * 100.0);
  // The summed durations over all cold starts, (450 + 90) / 4 = 135; that it equals the
  // invocations is chance.
  EXPECT_EQ(r["avgInitDurationMs"], 135.0);
  EXPECT_EQ(r["maxInitDurationMs"], 210.5);
  ASSERT_EQ(r["points"].size(), 2u);  // the ISO form is not a bin time
  EXPECT_EQ(r["points"][0]["timestamp"], *parse_iso8601_ms("2024-05-01T10:00:00Z"));
  EXPECT_EQ(r["points"][1]["coldStarts"], 0.0);

  r = parse_cold_start_rows(Json::array());
  EXPECT_EQ(r.dump(), R"({"invocations":0.0,"coldStarts":0.0,"coldStartRate":null,"avgInitDurationMs":null,"maxInitDurationMs":null,"points":[]})");
  r = parse_cold_start_rows(Json::array({row({{"invocations", "4"}})}));
  // Four invocations without a cold start are a true rate of 0, whereas no invocations at all give
  // null. The average stays null because it divides by the cold starts.
  EXPECT_EQ(r["coldStartRate"], 0.0);
  EXPECT_TRUE(r["avgInitDurationMs"].is_null());
}

TEST(ColdStartRows, QueryNamesTheBinWidth) {
  // The argument is in minutes, not in the seconds that periodSeconds uses.
  EXPECT_NE(cold_start_query(360).find("by bin(360m)"), std::string::npos);
}

}  // namespace cold_starts_test
