// Metric data requests: the period a range is read at, the time range and query checks, and the
// GetMetricData queries they become.
#include "cloudwatch/metric_queries.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

namespace metric_queries_test {

using namespace calderix;
using namespace calderix::cloudwatch;

namespace {

// Ages, ranges and times are in milliseconds, while the periods the tests expect are in seconds:
// kDay is 86'400'000 here, and a period of one day is 86400.
constexpr std::int64_t kMin = 60'000;
constexpr std::int64_t kHour = 60 * kMin;
constexpr std::int64_t kDay = 24 * kHour;

// Gives the text of the UserError that fn throws, or "" when fn returns, so the tables below write
// an accepted case as "". An exception of another type passes through and fails the test.
std::string refusal(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const UserError& e) {
    return e.what();
  }
  return "";
}

// A query that passes the checks as it stands, so a refusal in a case comes from that case's own
// edit. The statistic and the return flag keep their defaults.
MetricQueryInput metric(std::string id = "cpu_1") {
  MetricQueryInput q;
  q.id = std::move(id);
  q.ns = "AWS/EC2";
  q.metric_name = "CPUUtilization";
  return q;
}

}  // namespace

TEST(MetricPeriod, TiersAtTheirBoundaries) {
  struct Case {
    std::int64_t age;
    std::int64_t range;
    std::int64_t period;
  };
  // Two limits meet here. Age sets the finest period: 60 s below 16 days, 300 s from exactly 16
  // days, 3600 s from exactly 64 days. The range then raises it until at most 360 periods cover
  // it: at 20 days old, 30 hours is 360 periods of 300 s, and one millisecond more needs 600 s.
  // The pairs one millisecond apart pin down which side of a boundary belongs to which tier.
  const Case cases[] = {
      {6 * kHour, 6 * kHour, 60},
      {6 * kHour, 6 * kHour + 1, 120},
      {12 * kHour, 12 * kHour, 120},
      {13 * kHour, 13 * kHour, 300},  // a longer range hands over to the five-minute tier
      {16 * kDay - 1, 3 * kHour, 60},
      {16 * kDay, 3 * kHour, 300},
      {20 * kDay, 3 * kHour, 300},
      {20 * kDay, 30 * kHour, 300},
      {20 * kDay, 30 * kHour + 1, 600},
      {20 * kDay, 60 * kHour, 600},
      {20 * kDay, 90 * kHour, 900},
      {20 * kDay, 180 * kHour, 1800},
      {20 * kDay, 180 * kHour + 1, 3600},
      {64 * kDay - 1, 3 * kHour, 300},
      {64 * kDay, 3 * kHour, 3600},
      {70 * kDay, 3 * kHour, 3600},
      {100 * kDay, 15 * kDay, 3600},
      {100 * kDay, 15 * kDay + 1, 10800},
      {100 * kDay, 45 * kDay, 10800},
      {100 * kDay, 90 * kDay, 21600},
      {200 * kDay, 180 * kDay, 43200},
      {200 * kDay, 180 * kDay + 1, 86400},
      {200 * kDay, 200 * kDay, 86400},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(metric_period_seconds(c.age, c.range), c.period) << "age " << c.age << " range " << c.range;
  }
}

TEST(MetricTimeRange, AcceptsAndRefuses) {
  const std::int64_t now = 1'800'000'000'000;
  struct Case {
    std::int64_t start;
    std::int64_t end;
    bool ok;
  };
  // The end may lie up to 300'000 ms ahead of now, and the start may be exactly 455 days old; one
  // millisecond past either is refused. An empty range and a reversed one get the same sentence as
  // one that is too old.
  const Case cases[] = {
      {now - kHour, now + 300'000, true},
      {now - kHour, now + 300'001, false},
      {0, 10, false},
      {1, 10, false},  // far older than 455 days
      {now - 455 * kDay, now, true},
      {now - 455 * kDay - 1, now, false},
      {now - kHour, now - kHour, false},
      {now - kHour, now - kHour - 1, false},
  };
  for (const Case& c : cases) {
    const std::string text = refusal([&] { check_metric_time_range(c.start, c.end, now); });
    EXPECT_EQ(text, c.ok ? "" : "Choose a time range within the last 15 months.") << c.start << " " << c.end;
  }
}

TEST(MetricQuery, RefusesInTheOrderOfItsChecks) {
  // Both bytes of this character are above 0x7f, so a check for bytes below 0x20 would let it
  // through. The namespace case needs it refused as a control character.
  const std::string control = "a\xc2\x85";  // U+0085
  struct Case {
    std::function<void(MetricQueryInput&)> edit;
    std::string sentence;
  };
  // Lengths are tested on both sides of a limit: 255 for an id, 2048 for an expression, 30
  // dimensions. An empty expression counts as none, which is why that case falls through to the
  // missing namespace. Statistics may hold dots, percent signs, colons and parentheses, but a
  // space or a comma is refused.
  const Case cases[] = {
      {[](auto&) {}, ""},
      {[](auto& q) { q.id = "Cpu"; }, "A metric query id is not valid."},
      {[](auto& q) { q.id = "1cpu"; }, "A metric query id is not valid."},
      {[](auto& q) { q.id = "cpu-1"; }, "A metric query id is not valid."},
      {[](auto& q) { q.id = ""; }, "A metric query id is not valid."},
      {[](auto& q) { q.id = std::string(255, 'a'); }, ""},
      {[](auto& q) { q.id = std::string(256, 'a'); }, "A metric query id is not valid."},
      {[](auto& q) { q.expression = std::string(2048, 'm'); }, ""},
      {[](auto& q) { q.expression = std::string(2049, 'm'); }, "A metric expression is too long or not valid."},
      {[](auto& q) { q.expression = "m1\n+ m2"; }, "A metric expression is too long or not valid."},
      {[](auto& q) { q.expression = ""; q.ns.reset(); }, "A metric is missing its namespace."},
      {[&](auto& q) { q.ns = control; }, "A metric is missing its namespace."},
      {[](auto& q) { q.ns = std::string(256, 'n'); }, "A metric is missing its namespace."},
      {[](auto& q) { q.metric_name = ""; }, "A metric is missing its name."},
      {[](auto& q) { q.dimensions.assign(30, {"k", "v"}); }, ""},
      {[](auto& q) { q.dimensions.assign(31, {"k", "v"}); }, "A metric has too many dimensions."},
      {[](auto& q) { q.stat = "p99.9"; }, ""},
      {[](auto& q) { q.stat = "TM(10%:90%)"; }, ""},
      {[](auto& q) { q.stat = ""; }, "A metric statistic is not valid."},
      {[](auto& q) { q.stat = "p 99"; }, "A metric statistic is not valid."},
      {[](auto& q) { q.stat = "p99,p50"; }, "A metric statistic is not valid."},
      {[](auto& q) { q.stat = std::string(33, 'p'); }, "A metric statistic is not valid."},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    MetricQueryInput q = metric();
    cases[i].edit(q);
    EXPECT_EQ(refusal([&] { build_metric_data_query(q, 60); }), cases[i].sentence) << "case " << i;
  }
}

TEST(MetricQuery, PeriodsOfMetricAndExpressionQueries) {
  struct Case {
    std::optional<std::int32_t> period;
    bool expression;
    std::int64_t sent;
  };
  // The second argument of the build call, 60, is the period used when the query has none. A
  // metric query sends 120 as given, but 90, 30, 0 and -60 go out as 60. An expression query keeps
  // 90, and 30 is raised to 60.
  const Case cases[] = {
      {std::nullopt, false, 60}, {30, false, 60}, {120, false, 120}, {90, false, 60},  {0, false, 60},
      {-60, false, 60},          {std::nullopt, true, 60}, {90, true, 90}, {30, true, 60},
  };
  for (const Case& c : cases) {
    MetricQueryInput q = metric();
    q.period = c.period;
    if (c.expression) q.expression = "SUM(METRICS())";
    Json built = build_metric_data_query(q, 60);
    // The period of an expression stands at the top level, that of a metric inside MetricStat.
    // Just the chosen branch is evaluated, so looking up a metric's period does not add a
    // top-level "Period" key that would upset the contains check below.
    const Json& period = c.expression ? built["Period"] : built["MetricStat"]["Period"];
    EXPECT_EQ(period.get<std::int64_t>(), c.sent) << (c.period ? *c.period : -1) << " " << c.expression;
    EXPECT_EQ(built.contains("Period"), c.expression);
  }
}

TEST(MetricQuery, CarriesTheMetricAsGiven) {
  MetricQueryInput q = metric();
  q.label = "CPU";
  q.return_data = false;
  // The spaces around "web" must reach AWS untouched, since trimming them would name a different
  // dimension value. The dimensions also keep their given order.
  q.dimensions = {{"InstanceId", "i-1"}, {"AutoScalingGroupName", " web "}};
  EXPECT_EQ(build_metric_data_query(q, 300).dump(),
            R"({"Id":"cpu_1","Label":"CPU","ReturnData":false,"MetricStat":{"Metric":{"Namespace":"AWS/EC2",)"
            R"("MetricName":"CPUUtilization","Dimensions":[{"Name":"InstanceId","Value":"i-1"},)"
            R"({"Name":"AutoScalingGroupName","Value":" web "}]},"Period":300,"Stat":"Average"}})");
  // With an expression set, the namespace is left out of the request. The unset label leaves no
  // key behind, and ReturnData is sent as true by default.
  MetricQueryInput e;
  e.id = "total";
  e.expression = "SUM(METRICS())";
  e.ns = "ignored";
  // The raw string needs the delimiter j because the expression ends in a parenthesis followed by
  // a quote, which would close a plain raw literal early.
  EXPECT_EQ(build_metric_data_query(e, 300).dump(),
            R"j({"Id":"total","ReturnData":true,"Expression":"SUM(METRICS())","Period":300})j");
}

}  // namespace metric_queries_test
