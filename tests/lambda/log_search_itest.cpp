// The log search against the fake endpoint's Logs world (tests/fakes/aws/services/logs.mjs):
// both orders, the token they continue with, window halving, and a dense second that one
// call's budget cannot read to its end.
#include <gtest/gtest.h>

#include <set>

#include "core/errors.hpp"
#include "lambda/log_search.hpp"
#include "lambda_fake_loader.hpp"
#include "support/fake_aws_suite.hpp"

namespace log_search_itest {

using namespace calderix;
using namespace calderix::lambda;
using calderix::testing::FakeAws;
using calderix::testing::run_task;

namespace {

class LogSearchFake : public calderix::testing::FakeAwsSuite<LogSearchFake> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    if (IsSkipped()) return;
    // The fake's events end at `base`, the minute it started in; read it off a stream.
    base = latest_event("/ecs/web");
    clock.set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(base + 60'000)));
  }

  // The newest event time of the group, through the program's own search.
  std::int64_t latest_event(const std::string& group) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    clock.set_wall(std::chrono::system_clock::time_point(std::chrono::milliseconds(now)));
    Json page = run_task(search(args(group, now - 7'200'000, now)));
    fake().reset();
    std::int64_t latest = 0;
    for (auto& e : page["events"]) latest = std::max(latest, e["timestamp"].get<std::int64_t>());
    return latest + 2000;  // web/app/1 ends 2 s before base
  }

  LogSearchArgs args(const std::string& group, std::int64_t start, std::int64_t end) {
    LogSearchArgs a;
    a.profile = "test";
    a.region = "";
    a.log_group = group;
    a.start_time = start;
    a.end_time = end;
    a.subject = "logs";
    return a;
  }
  Task<Json> search(LogSearchArgs a) { return search_lambda_logs(std::move(a), clock, cache, loader()); }
  std::string refusal(LogSearchArgs a) {
    try {
      run_task(search(std::move(a)));
      return "accepted";
    } catch (const UserError& e) {
      return e.what();
    }
  }
  aws::ConfigLoader loader() { return test::fake_loader(fake(), home, clock); }

  calderix::testing::TempHome home;
  ManualClock clock;
  InsightsConfigCache cache{clock};
  std::int64_t base = 0;
};

}  // namespace

TEST_F(LogSearchFake, OldestFirstPagesWithCloudWatchTokens) {
  LogSearchArgs a = args("/aws/lambda/orders-api", base - 4'000'000, base);
  a.subject.reset();
  a.filter_pattern = "ERROR";
  a.limit = 5;
  Json page = run_task(search(a));
  ASSERT_EQ(page["events"].size(), 5u);
  EXPECT_TRUE(page["limited"].get<bool>());
  EXPECT_FALSE(page["partialScan"].get<bool>());
  EXPECT_EQ(page["filterPattern"], "ERROR");
  EXPECT_LT(page["events"][0]["timestamp"].get<std::int64_t>(), page["events"][4]["timestamp"].get<std::int64_t>());
  Json sent = fake().requests().back()["params"];
  EXPECT_EQ(sent["filterPattern"], "ERROR");
  EXPECT_EQ(sent["limit"], 5);
  EXPECT_FALSE(sent.contains("interleaved"));

  a.next_token = page["nextToken"].get<std::string>();
  a.limit = 1000;
  page = run_task(search(a));
  EXPECT_EQ(page["events"].size(), 3u);  // 8 of the 40 lines of the newer stream say ERROR
  EXPECT_TRUE(page["nextToken"].is_null());
  EXPECT_EQ(page["requestsMade"], 1);
}

TEST_F(LogSearchFake, NewestFirstWalksBackAndContinues) {
  LogSearchArgs a = args("/ecs/web", base - 7'200'000, base);
  a.newest_first = true;
  a.limit = 10;
  Json page = run_task(search(a));
  // The first window is the last five minutes; it holds all 25 lines, more than a page, so it
  // is halved until one fits.
  ASSERT_GE(page["events"].size(), 10u);
  const auto& events = page["events"];
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_GE(events[i - 1]["timestamp"].get<std::int64_t>(), events[i]["timestamp"].get<std::int64_t>());
  }
  EXPECT_TRUE(page["limited"].get<bool>());
  const std::string token = page["nextToken"];
  EXPECT_EQ(token.rfind("nf1:", 0), 0u);
  Json sent = fake().requests();
  EXPECT_EQ(sent[0]["params"]["startTime"], base - 300'000 + 1);
  EXPECT_EQ(sent[0]["params"]["limit"], 11);

  std::set<std::string> seen;
  for (auto& e : events) seen.insert(e["eventId"].get<std::string>());
  a.next_token = token;
  a.limit = 1000;
  page = run_task(search(a));
  for (auto& e : page["events"]) EXPECT_TRUE(seen.insert(e["eventId"].get<std::string>()).second);
  EXPECT_EQ(seen.size(), 25u);
  EXPECT_TRUE(page["nextToken"].is_null() || page["partialScan"].get<bool>());
}

TEST_F(LogSearchFake, ADenseSecondIsReadOnAcrossCalls) {
  // 5,000 matches within one second, 100 to a page: 16 requests cannot read that window to its
  // end. Each call keeps what it read and the next goes on inside the window.
  LogSearchArgs a = args("busy/window", base - 60'000, base);
  a.newest_first = true;
  a.limit = 1000;
  std::set<std::string> seen;
  int calls = 0;
  for (;;) {
    Json page = run_task(search(a));
    ++calls;
    for (auto& e : page["events"]) EXPECT_TRUE(seen.insert(e["eventId"].get<std::string>()).second);
    if (page["nextToken"].is_null()) break;
    ASSERT_LT(calls, 40) << "the search makes no progress";
    a.next_token = page["nextToken"].get<std::string>();
  }
  EXPECT_EQ(seen.size(), 5000u);
}

TEST_F(LogSearchFake, ChecksAndAwsRefusals) {
  LogSearchArgs a = args("bad name", base - 60'000, base);
  a.subject = " lambda ";
  EXPECT_EQ(refusal(a), "The Lambda log group name is not valid.");
  a.subject = "Lambda";
  EXPECT_EQ(refusal(a), "The log group name is not valid.");
  a = args("/g", base - 60'000, base);
  a.limit = 0;
  EXPECT_EQ(refusal(a), "Choose a page size between 1 and 1000 events.");
  a.limit = 1001;
  EXPECT_EQ(refusal(a), "Choose a page size between 1 and 1000 events.");
  a.limit.reset();
  a.newest_first = true;
  a.next_token = "nf1:1:1000";
  EXPECT_EQ(refusal(a), "The search continuation token is not valid. Run the search again.");
  a.next_token = std::string(4097, 'x');
  a.newest_first = false;
  EXPECT_EQ(refusal(a), "The search continuation token is not valid. Run the search again.");
  a = args("/g", base - 500LL * 86'400'000, base - 499LL * 86'400'000);
  EXPECT_EQ(refusal(a), "Choose a range that starts within the last 455 days.");
  a.subject.reset();
  EXPECT_EQ(refusal(a), "CloudWatch keeps Lambda metrics for 455 days; choose a more recent range.");
  EXPECT_EQ(fake().requests().size(), 0u);

  a = args("/aws/lambda/none", base - 60'000, base);
  EXPECT_EQ(refusal(a), "This log group does not exist in this region, or it was deleted.");
  a.subject.reset();
  EXPECT_EQ(refusal(a), "This function has no CloudWatch log group yet. Invoke it once, then search again.");
  fake().fail_next("FilterLogEvents", "InvalidParameterException");
  a.log_group = "/ecs/web";
  EXPECT_EQ(refusal(a), "CloudWatch rejected the filter pattern. Check quotes, braces and operators.");
  fake().fail_next("FilterLogEvents", "AccessDeniedException");
  a.subject = "logs";
  EXPECT_EQ(refusal(a),
            "This AWS profile lacks permission to search the log group. Grant logs:FilterLogEvents on the log group.");
}

}  // namespace log_search_itest
