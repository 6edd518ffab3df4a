// Placing metric points into rows.
#include <gtest/gtest.h>

#include "lambda/lambda_metrics.hpp"

namespace lambda_metrics_test {

using namespace calderix;
using namespace calderix::lambda;

TEST(LambdaMetricPoints, PlacedByTimestamp) {
  const std::int64_t start = 600'000, period = 60'000;
  MetricData data;
  // Only the first two points fall into rows. The one at start - 1 is before the range, and the
  // one at start + 180,000 would need a fourth row.
  data["inv"] = {{start, 4}, {start + 60'000, 0}, {start - 1, 9}, {start + 180'000, 9}};
  data["err"] = {{start, 1}, {start + 60'000, 3}};
  data["tinv"] = {{start, 100}};
  // A range of 150,000 ms over 60,000 ms periods is 2.5, rounded up to three rows.
  Json rows = build_lambda_metric_points(data, start, start + 150'000, period);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["invocations"], 4.0);
  // 1 error in 4 invocations is 25, so the rate is a percentage.
  EXPECT_EQ(rows[0]["errorRate"], 25.0);
  EXPECT_TRUE(rows[1]["errorRate"].is_null());  // 3 errors of 0 invocations
  // A row without a point still appears, with a count of 0.
  EXPECT_EQ(rows[2]["invocations"], 0.0);
  EXPECT_TRUE(build_lambda_metric_points(data, start, start, period).empty());
}

TEST(LambdaMetricPoints, SummaryQueriesNumberedPerChunk) {
  // Queries come in pairs, i0, e0, i1, e1, so index 2 is the invocation query of "b". The period
  // of 86,400 seconds is one day.
  Json q = lambda_summary_queries({"a", "b"});
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[2].dump(),
            R"({"Id":"i1","MetricStat":{"Metric":{"Namespace":"AWS/Lambda","MetricName":"Invocations","Dimensions":[{"Name":"FunctionName","Value":"b"}]},"Period":86400,"Stat":"Sum"},"ReturnData":true})");
  EXPECT_EQ(q[3]["Id"], "e1");
}

}  // namespace lambda_metrics_test
