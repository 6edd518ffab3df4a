// Cold starts against the fake endpoint's Logs Insights, with polls that move the test's clock
// instead of waiting.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "lambda/cold_starts.hpp"
#include "lambda_fake_loader.hpp"
#include "support/fake_aws_suite.hpp"

namespace cold_starts_itest {

using namespace calderix;
using namespace calderix::lambda;
using calderix::testing::FakeAws;
using calderix::testing::run_task;

namespace {

// The clock is shared by the command's timers, the config cache and the fake loader, so time moves
// for all of them only when a test's sleep moves it.
class ColdStarts : public calderix::testing::FakeAwsSuite<ColdStarts> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skip inside the base SetUp returns from that function only, so setup added below has to
    // stay behind this check.
    if (IsSkipped()) return;
  }
  ColdStartTimers timers() {
    ColdStartTimers t;
    t.clock = &clock;
    // The wait takes no real time: the clock jumps by the requested delay, which is how a deadline
    // is reached, and polls counts the waits.
    t.sleep = [this](std::chrono::milliseconds d) -> Task<void> {
      clock.advance(d);
      ++polls;
      co_return;
    };
    return t;
  }
  Task<Json> analyze(const std::string& group) {
    // The time is read once, so the range is exactly one hour, short enough for the 60-second
    // period the tests expect.
    const std::int64_t now = clock.now_ms();
    return get_lambda_cold_starts("test", "", group, now - 3'600'000, now, timers(), cache,
                                  test::fake_loader(fake(), home, clock));
  }
  std::vector<std::string> operations() {
    std::vector<std::string> ops;
    for (auto& r : fake().requests()) ops.push_back(r["operation"]);
    return ops;
  }

  calderix::testing::TempHome home;
  ManualClock clock{std::chrono::system_clock::now() + std::chrono::minutes(1)};
  // Built from clock, so it must be declared after it: members are initialized in the order of
  // declaration.
  InsightsConfigCache cache{clock};
  int polls = 0;
};

}  // namespace

TEST_F(ColdStarts, CompleteOnTheThirdRead) {
  // The spaces around the name are there to be trimmed; the request below must carry the bare
  // name.
  Json r = run_task(analyze(" /aws/lambda/payments "));
  EXPECT_EQ(r["status"], "complete");
  EXPECT_EQ(r["periodSeconds"], 60);
  EXPECT_EQ(r["invocations"], 3.0);
  EXPECT_EQ(r["coldStarts"], 1.0);
  EXPECT_EQ(r["avgInitDurationMs"], 150.5);
  EXPECT_FALSE(r["points"].empty());
  // Three waits for three reads: the command sleeps before the first read as well.
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(operations(), (std::vector<std::string>{"StartQuery", "GetQueryResults", "GetQueryResults", "GetQueryResults"}));
  Json start = fake().requests()[0]["params"];
  EXPECT_EQ(start["logGroupName"], "/aws/lambda/payments");
  EXPECT_EQ(start["limit"], 10000);
  // The 60-second period reaches the query as a bin of one minute.
  EXPECT_NE(start["queryString"].get<std::string>().find("by bin(1m)"), std::string::npos);
}

TEST_F(ColdStarts, StoppedAtTheDeadlineGivesPartial) {
  // Every read now says Running, so nothing but the deadline can end the polling.
  fake().fixture("logs", "GetQueryResults",
                     {{"response", {{"status", "Running"},
                                    {"results", Json::array({Json::array({{{"field", "invocations"}, {"value", "7"}}})})}}}});
  Json r = run_task(analyze("/aws/lambda/payments"));
  EXPECT_EQ(r["status"], "partial");
  // The rows of an unfinished query are kept: a partial report still carries the 7 invocations
  // read so far.
  EXPECT_EQ(r["invocations"], 7.0);
  EXPECT_EQ(polls, 25);
  auto ops = operations();
  // The query is stopped after the last read, so it does not go on running in CloudWatch once
  // nobody reads it.
  EXPECT_EQ(ops.back(), "StopQuery");
  EXPECT_EQ(std::count(ops.begin(), ops.end(), "GetQueryResults"), 25);
}

TEST_F(ColdStarts, MissingGroupFailedQueryAndChecks) {
  // A log group that does not exist is a report, not an error. The rate and the durations are null
  // because there is nothing to divide by, while the counts are plain zeros. Comparing the dump
  // also fixes the order of the keys.
  Json r = run_task(analyze("/aws/lambda/none"));
  EXPECT_EQ(r.dump(),
            R"({"status":"missing","periodSeconds":60,"invocations":0.0,"coldStarts":0.0,"coldStartRate":null,"avgInitDurationMs":null,"maxInitDurationMs":null,"recordsScanned":0.0,"bytesScanned":0.0,"points":[]})");
  fake().fixture("logs", "GetQueryResults", {{"response", {{"status", "Failed"}}}});
  try {
    run_task(analyze("/aws/lambda/payments"));
    ADD_FAILURE() << "a failed query answered";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "The cold-start query did not finish in CloudWatch. Try a shorter range.");
  }
  // An empty name, an inner space (which trimming cannot remove) and 513 characters, one more than
  // CloudWatch allows.
  for (const std::string& bad : std::vector<std::string>{"", "a b", std::string(513, 'a')}) {
    try {
      run_task(analyze(bad));
      ADD_FAILURE() << bad;
    } catch (const UserError& e) {
      EXPECT_STREQ(e.what(), "The Lambda log group name is not valid.");
    }
  }
}

TEST_F(ColdStarts, ScannedCountsAreDoublesWhateverCloudWatchWrote) {
  struct Case {
    Json statistics;
    // Kept as text because the dump tells 12.0 from 12, which is the point of this test.
    std::string records, bytes;  // as the report writes them
  };
  // Whole numbers and fractions both come out as doubles. A number written as a string, a null, a
  // missing field and statistics that are not an object all count as 0.0 instead of failing the
  // report.
  const Case cases[] = {
      {{{"recordsMatched", 3}, {"recordsScanned", 12}, {"bytesScanned", 1200}}, "12.0", "1200.0"},
      {{{"recordsScanned", 12.5}, {"bytesScanned", 4096.0}}, "12.5", "4096.0"},
      {{{"recordsScanned", "12"}, {"bytesScanned", nullptr}}, "0.0", "0.0"},
      {Json::object(), "0.0", "0.0"},
      {Json::array(), "0.0", "0.0"},
  };
  for (const auto& c : cases) {
    fake().reset();
    fake().fixture("logs", "GetQueryResults",
                   {{"response", {{"status", "Complete"}, {"results", Json::array()}, {"statistics", c.statistics}}}});
    Json r = run_task(analyze("/aws/lambda/payments"));
    EXPECT_EQ(r["recordsScanned"].dump(), c.records) << c.statistics.dump();
    EXPECT_EQ(r["bytesScanned"].dump(), c.bytes) << c.statistics.dump();
  }
}

}  // namespace cold_starts_itest
