// Lambda metrics and summaries against the fake endpoint's GetMetricData for AWS/Lambda
// (tests/fakes/aws/services/monitoring.mjs), on a clock the test sets, and the 300-second
// configuration cache.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/text/time_text.hpp"
#include "lambda/lambda_metrics.hpp"
#include "lambda_fake_loader.hpp"
#include "support/fake_aws_suite.hpp"

namespace lambda_metrics_itest {

using namespace calderix;
using namespace calderix::lambda;
using calderix::testing::FakeAws;
using calderix::testing::run_task;

namespace {

// Converts an ISO time to epoch milliseconds. The optional is dereferenced unchecked, so the
// literal must parse.
std::int64_t at(const char* iso) { return *parse_iso8601_ms(iso); }

class LambdaMetrics : public calderix::testing::FakeAwsSuite<LambdaMetrics> {
 protected:
  // Returns the error text of a refused task, or "accepted". The task is built by the caller,
  // outside this try, so only errors raised while it runs are caught.
  std::string refusal(Task<Json> task) {
    try {
      run_task(std::move(task));
      return "accepted";
    } catch (const UserError& e) {
      return e.what();
    }
  }

  calderix::testing::TempHome home;
  // A fixed time keeps the age limit on ranges independent of the day the test runs. The cache
  // below is built from this clock, so the clock must stay declared first.
  ManualClock clock{std::chrono::system_clock::time_point(std::chrono::milliseconds(at("2026-03-10T12:00:00Z")))};
  InsightsConfigCache cache{clock};
  aws::ConfigLoader loader() { return test::fake_loader(fake(), home, clock); }
  // The empty region makes the profile's default apply, which lets a test pick a region, or the
  // lack of one, through the profile name alone.
  Task<Json> metrics(std::string fn, std::int64_t start, std::int64_t end, std::string profile = "test") {
    return get_lambda_metrics(profile, "", fn, start, end, clock, cache, loader());
  }
};

}  // namespace

TEST_F(LambdaMetrics, RowsFromAnUnalignedStart) {
  // The start is rounded down to 10:07:00 and the end, 11:07:30, up to 11:08:00. That gives 61
  // one-minute rows, the last one starting at 11:07:00.
  const std::int64_t start = at("2026-03-10T10:07:30Z");
  Json r = run_task(metrics(" orders-api ", start, start + 3'600'000));
  EXPECT_EQ(r["region"], "eu-west-1");
  EXPECT_EQ(r["periodSeconds"], 60);
  EXPECT_EQ(r["startTime"], at("2026-03-10T10:07:00Z"));
  ASSERT_EQ(r["points"].size(), 61u);
  // The fake derives its values from the minute number since the epoch, modulo 7 for invocations
  // and modulo 3 for concurrency, so the expected row can be computed here.
  const std::int64_t minute = at("2026-03-10T10:07:00Z") / 60000;
  const Json& first = r["points"][0];
  EXPECT_EQ(first["invocations"], 10.0 + minute % 7);
  EXPECT_EQ(first["concurrency"], 2.0 + minute % 3);
  EXPECT_EQ(r["points"][60]["timestamp"], at("2026-03-10T11:07:00Z"));
  EXPECT_EQ(r["totals"]["durationP95"], 105.0);
  EXPECT_TRUE(r["totals"]["invocations"].get<double>() > 0);

  Json sent = fake().requests().back()["params"];
  EXPECT_EQ(sent["MetricDataQueries.member.1.Id"], "inv");
  // The totals are queries of their own in the same request. Their period covers the whole rounded
  // range, 61 * 60 = 3660 seconds, so CloudWatch aggregates it and the rows need not be summed.
  EXPECT_EQ(sent["MetricDataQueries.member.9.Id"], "tinv");
  EXPECT_EQ(sent["MetricDataQueries.member.9.MetricStat.Period"], "3660");  // 61 minutes
  EXPECT_EQ(sent["MetricDataQueries.member.4.MetricStat.Stat"], "Average");
  EXPECT_EQ(sent["MetricDataQueries.member.1.MetricStat.Metric.Dimensions.member.1.Value"], "orders-api");
}

TEST_F(LambdaMetrics, IdleFunctionAndTheRequestCap) {
  Json r = run_task(metrics("idle", at("2026-03-10T10:00:00Z"), at("2026-03-10T12:00:00Z")));
  // Two aligned hours give 120 rows, so the end minute itself has no row.
  ASSERT_EQ(r["points"].size(), 120u);
  // Without data the counts are 0, but rates, durations and concurrency are null, because nothing
  // was measured and a ratio to zero invocations has no value.
  EXPECT_EQ(r["points"][5].dump(),
            R"({"timestamp":)" + std::to_string(at("2026-03-10T10:05:00Z")) +
                R"(,"invocations":0.0,"errors":0.0,"throttles":0.0,"errorRate":null,"durationAvg":null,"durationP50":null,"durationP95":null,"durationP99":null,"concurrency":null})");
  EXPECT_EQ(r["totals"].dump(),
            R"({"invocations":0.0,"errors":0.0,"throttles":0.0,"errorRate":null,"durationAvg":null,"durationP50":null,"durationP95":null,"durationP99":null,"maxConcurrency":null})");
  fake().reset();
  run_task(metrics("endless", at("2026-03-10T11:00:00Z"), at("2026-03-10T12:00:00Z")));
  // Paging stops at 20 requests, and the call still returns normally instead of throwing.
  EXPECT_EQ(fake().requests().size(), 20u);
}

TEST_F(LambdaMetrics, RefusalsInOrder) {
  const std::int64_t s = at("2026-03-10T11:00:00Z"), e = at("2026-03-10T12:00:00Z");
  // The range 0 to 0 lies far in the past and would be refused too, so this message shows that the
  // name is checked before the range.
  EXPECT_EQ(refusal(metrics("arn:aws:lambda:eu-west-1:1:function:f", 0, 0)), "The Lambda function name is not valid.");
  // One character over the longest accepted name, 64.
  EXPECT_EQ(refusal(metrics(std::string(65, 'f'), s, e)), "The Lambda function name is not valid.");
  // This start lies 464 days before the fixed clock, past the 455-day limit.
  EXPECT_EQ(refusal(metrics("f", at("2024-12-01T00:00:00Z"), at("2024-12-02T00:00:00Z"))),
            "CloudWatch keeps Lambda metrics for 455 days; choose a more recent range.");
  EXPECT_EQ(refusal(metrics("f", s, e, "upper")), "Choose a valid AWS region.");
  EXPECT_EQ(refusal(metrics("f", s, e, "noregion")), "This AWS profile has no default region. Choose a region first.");
  // All the refusals above must happen before anything is sent.
  EXPECT_EQ(fake().requests().size(), 0u);
  fake().fail_next("GetMetricData", "AccessDenied");
  EXPECT_EQ(refusal(metrics("f", s, e)),
            "This AWS profile lacks permission to load Lambda metrics. Grant cloudwatch:GetMetricData.");
}

TEST_F(LambdaMetrics, ConfigurationCachedFor300Seconds) {
  const std::int64_t s = at("2026-03-10T11:00:00Z"), e = at("2026-03-10T12:00:00Z");
  run_task(metrics("f", s, e));
  clock.advance(std::chrono::seconds(299));
  run_task(metrics("f", s, e));
  // At 299 seconds the configuration is reused; at exactly 300 it is loaded again. Metric queries
  // run in each case, so the load counter is what tells the two apart.
  EXPECT_EQ(cache.loads(), 1);
  clock.advance(std::chrono::seconds(1));
  run_task(metrics("f", s, e));
  EXPECT_EQ(cache.loads(), 2);
  run_task(get_lambda_metrics("test", "eu-west-1", "f", s, e, clock, cache, loader()));
  EXPECT_EQ(cache.loads(), 3);  // an explicit region is a key of its own
}

TEST_F(LambdaMetrics, SummariesInGroupsOf250) {
  // The end is rounded down to the whole minute, 14:23:00, and the start is exactly 24 hours
  // before it.
  clock.set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(at("2026-03-10T14:23:45.120Z"))));
  // Names are trimmed before duplicates are removed, so the first two become one and three
  // summaries remain, in order of first appearance.
  std::vector<std::string> names = {" alpha", "alpha", "beta", "idle"};
  Json r = run_task(get_lambda_function_summaries("test", "", names, clock, cache, loader()));
  EXPECT_EQ(r["endTime"], at("2026-03-10T14:23:00Z"));
  EXPECT_EQ(r["startTime"], at("2026-03-09T14:23:00Z"));
  ASSERT_EQ(r["summaries"].size(), 3u);
  EXPECT_EQ(r["summaries"][0]["functionName"], "alpha");
  EXPECT_TRUE(r["summaries"][0]["errorRate"].is_number());
  EXPECT_EQ(r["summaries"][2].dump(), R"({"functionName":"idle","invocations":0.0,"errors":0.0,"errorRate":null})");

  fake().reset();
  names.clear();
  // The index modulo 1000 repeats the first 200 names. After trimming and removing duplicates
  // exactly 1000 remain, which is the limit, so the limit applies to distinct names.
  for (int i = 0; i < 1200; ++i) names.push_back(" f" + std::to_string(i % 1000));
  r = run_task(get_lambda_function_summaries("test", "", names, clock, cache, loader()));
  EXPECT_EQ(r["summaries"].size(), 1000u);
  Json sent = fake().requests();
  // 1000 functions in groups of 250 take four requests.
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1]["params"]["MetricDataQueries.member.1.Id"], "i0");
  // Each function needs an invocation and an error query, so a full group holds 500. Numbering
  // restarts in each group: the second request begins at i0 again and ends at e249.
  EXPECT_EQ(sent[1]["params"]["MetricDataQueries.member.500.Id"], "e249");

  names.push_back("f1000");
  names.push_back("bad name");
  // The list now has too many names and also an invalid one; the count is what gets reported.
  EXPECT_EQ(refusal(get_lambda_function_summaries("test", "", names, clock, cache, loader())),
            "Summaries are limited to 1000 functions.");
  // A blank name is refused, not silently dropped.
  EXPECT_EQ(refusal(get_lambda_function_summaries("test", "", {" "}, clock, cache, loader())),
            "One of the Lambda function names is not valid.");
  // An empty list gives an empty answer, and the blank profile name raises no error.
  EXPECT_EQ(run_task(get_lambda_function_summaries(" ", "", {}, clock, cache, loader()))["summaries"], Json::array());
}

}  // namespace lambda_metrics_itest
