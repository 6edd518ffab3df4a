/*
 * Pins how log and metric reads become AWS requests and how the answers become the records shown
 * to users, using fixed values and no endpoint. For logs, one LogPageRequest drives both halves:
 * log_events_params checks and encodes it, and log_events_page combines it with the answer. For
 * metrics, metric_range chooses the window and period, service_metric_queries builds the queries,
 * and service_metrics sorts the results into series by query id. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "ecs/ecs_observe.hpp"

namespace ecs_observe_test {

using namespace calderix;
using namespace calderix::ecs;

// The first failing check decides the message: the case with group "a:b" and limit 0 breaks two
// rules and must report the group.
TEST(EcsLogs, ChecksInOrder) {
  // Folds both results into one string, the request JSON or the UserError text, so a single table
  // covers them. Any other exception escapes and fails the test.
  auto outcome = [](LogPageRequest r) -> std::string {
    try {
      return log_events_params(r).dump();
    } catch (const UserError& e) {
      return e.what();
    }
  };
  const LogPageRequest base{"/ecs/web", "ecs/web/abc", 200, std::nullopt, std::nullopt, std::nullopt, false};
  struct Case {
    std::function<void(LogPageRequest&)> change;
    std::string expected;
  };
  // The cases sit on the limits: 10000 events pass and 10001 do not, equal start and end times are
  // refused, and an end time alone is accepted. An empty page token is not an error; it is simply
  // left out of the request.
  for (const auto& c : std::vector<Case>{
           {[](auto&) {},
            R"({"logGroupName":"/ecs/web","logStreamName":"ecs/web/abc","startFromHead":false,"limit":200})"},
           {[](auto& r) { r.log_group = "my group"; }, "The log group name is not valid."},
           {[](auto& r) { r.log_group = "a:b"; r.limit = 0; }, "The log group name is not valid."},
           {[](auto& r) { r.log_group = "/aws/ecs/a.b-c_d#1"; }, ""},
           {[](auto& r) { r.log_stream = std::string(513, 'a'); }, "The log stream name is not valid."},
           {[](auto& r) { r.log_stream = "a*b"; }, "The log stream name is not valid."},
           {[](auto& r) { r.log_stream = "a\x7f"; }, "The log stream name is not valid."},
           {[](auto& r) { r.limit = 0; }, "Load between 1 and 10,000 log events."},
           {[](auto& r) { r.limit = 10001; }, "Load between 1 and 10,000 log events."},
           {[](auto& r) { r.limit = 10000; }, ""},
           {[](auto& r) { r.start_time = -1; }, "Choose a valid time range."},
           {[](auto& r) { r.start_time = 5; r.end_time = 5; }, "The start time must be before the end time."},
           {[](auto& r) { r.end_time = 5; }, ""},
           {[](auto& r) { r.next_token = std::string(4097, 'f'); }, "The page token is not valid. Load the stream again."},
           {[](auto& r) { r.next_token = "f/1\n"; }, "The page token is not valid. Load the stream again."},
           {[](auto& r) { r.next_token = "f/1\u0085"; }, "The page token is not valid. Load the stream again."},
           {[](auto& r) { r.next_token = ""; r.start_from_head = true; },
            R"({"logGroupName":"/ecs/web","logStreamName":"ecs/web/abc","startFromHead":true,"limit":200})"},
       }) {
    // A fresh copy for each case, so one change cannot leak into the next.
    LogPageRequest r = base;
    c.change(r);
    const std::string got = outcome(r);
    // A case with no expected text only has to be accepted; the leading brace tells request JSON
    // from an error message.
    if (c.expected.empty()) EXPECT_EQ(got.front(), '{') << got;
    else EXPECT_EQ(got, c.expected);
  }
}

// Only the end of a message is trimmed: the double space inside "a  b" stays, while newline, tab
// and the wide space U+3000 go. A message of white space alone becomes an empty string, and its
// event is kept. A missing timestamp turns into 0, but a missing ingestion time into null.
TEST(EcsLogs, PageTrimsTrailingWhiteSpace) {
  Json answer = Json::parse(R"({"events":[{"timestamp":5,"ingestionTime":6,"message":"a  b\n\t \u3000"},)"
                            R"({"message":" \n"}],"nextForwardToken":"f/1","nextBackwardToken":"b/1"})");
  // The answer names neither group nor stream, so the page takes both from the request.
  LogPageRequest r{"/g", "s", 1, {}, {}, {}, false};
  EXPECT_EQ(log_events_page(r, answer).dump(),
            R"({"logGroup":"/g","logStream":"s","events":[{"timestamp":5,"ingestionTime":6,"message":"a  b"},)"
            R"({"timestamp":0,"ingestionTime":null,"message":""}],"nextForwardToken":"f/1","nextBackwardToken":"b/1"})");
}

// Up to 3 hours use 60-second points, up to 24 hours 300, and up to 72 hours 900. The end is the
// next period boundary strictly after now: 10:07:30 gives 10:08, 10:10 or 10:15, and 10:08:00
// exactly moves on to 10:09.
TEST(EcsMetrics, RangeAndPeriod) {
  const std::int64_t ten_07_30 = 1765965600 + 7 * 60 + 30;  // 10:07:30 UTC
  const std::int64_t ten_08 = 1765965600 + 8 * 60;
  struct Case {
    std::int64_t now;
    std::uint32_t hours;
    std::int64_t period, end;
  };
  for (const auto& c : std::vector<Case>{{ten_07_30, 1, 60, ten_08},
                                         {ten_08, 1, 60, ten_08 + 60},
                                         {ten_07_30, 3, 60, ten_08},
                                         {ten_07_30, 4, 300, 1765965600 + 600},
                                         {ten_07_30, 24, 300, 1765965600 + 600},
                                         {ten_07_30, 25, 900, 1765965600 + 900},
                                         {ten_07_30, 72, 900, 1765965600 + 900}}) {
    MetricRange r = metric_range(c.now, c.hours);
    EXPECT_EQ(r.period, c.period) << c.hours;
    EXPECT_EQ(r.end, c.end) << c.hours;
    // The window is counted back from the rounded end, not from now: one hour at 10:07:30 runs
    // from 09:08 to 10:08.
    EXPECT_EQ(r.start, c.end - c.hours * 3600) << c.hours;
  }
}

// Covers uneven answers: times out of order, a third time with no value, single values in place of
// lists, nulls, and a result without an id.
TEST(EcsMetrics, SeriesFromResults) {
  Json answer = Json::parse(R"({"MetricDataResults":[
      {"Id":"cpu","Timestamps":["2025-12-17T10:02:00Z","2025-12-17T10:01:00Z","2025-12-17T10:03:00Z"],"Values":["2.5","1.5"]},
      {"Id":"memory","Timestamps":"2025-12-17T10:01:00Z","Values":"NaN"},
      {"Label":"no id"},
      {"Id":"runningTasks","Timestamps":null,"Values":null}]})");
  // The range is given in seconds as period, start, end; start and end come out in milliseconds,
  // while the period stays in seconds.
  Json out = service_metrics(MetricRange{60, 100, 200}, answer);
  EXPECT_EQ(out["periodSeconds"], 60);
  EXPECT_EQ(out["start"], 100000);
  EXPECT_EQ(out["end"], 200000);
  ASSERT_EQ(out["series"].size(), 5u);
  std::vector<std::string> ids;
  for (const auto& s : out["series"]) ids.push_back(s["id"]);
  // All five series appear in a fixed order even though the answer names three; the others get an
  // empty point list.
  EXPECT_EQ(ids, (std::vector<std::string>{"cpu", "cpuMax", "memory", "memoryMax", "runningTasks"}));
  // Points are sorted by time after each is paired with its value, so 10:01 with 1.5 comes first.
  // The unpaired 10:03 is dropped.
  EXPECT_EQ(out["series"][0]["points"].dump(), R"([{"t":1765965660000,"v":1.5},{"t":1765965720000,"v":2.5}])");
  EXPECT_EQ(out["series"][0]["label"], "CPU utilization");
  EXPECT_EQ(out["series"][1]["points"], Json::array());
  // NaN has no JSON form, so the point keeps its time and gets a null value.
  EXPECT_EQ(out["series"][2]["points"].dump(), R"([{"t":1765965660000,"v":null}])");
  EXPECT_EQ(out["series"][4]["unit"], "Count");
}

TEST(EcsMetrics, QueriesCarryBareNames) {
  // The dimensions hold the plain cluster and service names rather than ARNs, and each query's Id
  // is the key that service_metrics looks for in the answer.
  Json q = service_metric_queries("prod", "web", 300);
  ASSERT_EQ(q.size(), 5u);
  EXPECT_EQ(q[4].dump(),
            R"({"Id":"runningTasks","MetricStat":{"Metric":{"Namespace":"ECS/ContainerInsights","MetricName":"RunningTaskCount",)"
            R"("Dimensions":[{"Name":"ClusterName","Value":"prod"},{"Name":"ServiceName","Value":"web"}]},"Period":300,"Stat":"Average"},"ReturnData":true})");
}

}  // namespace ecs_observe_test
