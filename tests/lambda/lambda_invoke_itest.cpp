// Invocations against the fake endpoint's Lambda: one the service keeps throttling (back-off
// waits return at once), slow functions that stay silent while they run, and a cancel.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/errors.hpp"
#include "lambda/lambda_invoke.hpp"
#include "lambda/lambda_texts.hpp"
#include "lambda_fake_loader.hpp"

namespace lambda_invoke_itest {

using namespace calderix;
using namespace calderix::lambda;
using calderix::testing::FakeAws;
using calderix::testing::run_task;

namespace {

// How many requests of the fake went to the path ending in suffix.
std::size_t sent_to(const FakeAws& fake, std::string_view suffix) {
  std::size_t n = 0;
  for (const Json& r : fake.requests()) n += r["path"].get<std::string>().ends_with(suffix) ? 1 : 0;
  return n;
}

std::string failure_of(Task<Json> task) {
  try {
    run_task(std::move(task));
  } catch (const UserError& e) {
    return e.what();
  }
  return "(answered)";
}

}  // namespace

TEST(LambdaInvokeThrottled, BusyAfterTheClientsRetries) {
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  calderix::testing::TempHome home;
  ManualClock clock{std::chrono::system_clock::now()};
  aws::AwsProfileClientState clients;
  EXPECT_EQ(failure_of(invoke_lambda_function(clients, "test", "busy", "{}", test::fake_loader(fake, home, clock))),
            "Function is busy (reserved concurrency reached or the account is throttled). Wait for the running "
            "invocation to finish, then try again.");
  // A refusal AWS answered did not run the function: the standard retry mode's three attempts.
  EXPECT_EQ(sent_to(fake, "/invocations"), 3u);
}

// An answer that does not prove the function was left alone (a 5xx, a cut body) ends the
// invocation: it is not sent again, and the user reads that it may have run.
TEST(LambdaInvokeFaults, AnInvocationThatMayHaveRunIsSentOnceAndSaysSo) {
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  calderix::testing::TempHome home;
  ManualClock clock{std::chrono::system_clock::now()};
  struct Case {
    const char* name;
    Json fault;
    std::size_t sent;
    std::string sentence;  // empty: the invocation answers
  };
  const std::vector<Case> cases = {
      {"500", {{"kind", "serverError"}, {"status", 500}}, 1, kInvokeMayHaveRun},
      {"503", {{"kind", "serverError"}}, 1, kInvokeMayHaveRun},
      {"cut answer", {{"kind", "cut"}}, 1, kInvokeMayHaveRun},
      {"throttled once", {{"kind", "throttling"}, {"count", 1}}, 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.reset();
    Json fault = c.fault;
    fault["operation"] = "POST /2015-03-31/functions/orders-api/invocations";
    fake.fault(fault);
    aws::AwsProfileClientState clients;
    auto invocation = invoke_lambda_function(clients, "test", "orders-api", R"({"n":1})", test::fake_loader(fake, home, clock));
    if (c.sentence.empty()) {
      EXPECT_EQ(run_task(std::move(invocation))["payload"], R"({"echo":{"n":1}})");
    } else {
      EXPECT_EQ(failure_of(std::move(invocation)), c.sentence);
    }
    EXPECT_EQ(sent_to(fake, "/invocations"), c.sent);
  }
}

TEST(InvokeReadLimit, FollowsTheFunctionsTimeoutUpToTheCeiling) {
  using std::chrono::milliseconds;
  const InvokeTimers timers{.margin = milliseconds(30000), .longest_run = milliseconds(900000)};
  EXPECT_EQ(invoke_read_limit(3, timers), milliseconds(33000));
  EXPECT_EQ(invoke_read_limit(900, timers), milliseconds(930000));
  EXPECT_EQ(invoke_read_limit(5000, timers), milliseconds(930000));
  EXPECT_EQ(invoke_read_limit(std::nullopt, timers), milliseconds(930000));
  EXPECT_EQ(invoke_read_limit(0, timers), milliseconds(930000));
}

// The transport's idle limit is 2 seconds here, time enough for every call that answers at
// once; the function "slow" is configured with a 1-second timeout and answers only when it has
// finished, after as long a silence as it is asked for.
class LambdaInvokeSlow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    base = test::fake_loader(fake, home, clock);
    base.http = std::make_shared<aws::HttpClient>(
        &aws::test::transfer_pool(),
        aws::HttpSettings{.connect_timeout = std::chrono::milliseconds(2000), .read_timeout = std::chrono::milliseconds(2000)});
  }

  FakeAws fake;
  calderix::testing::TempHome home;
  ManualClock clock{std::chrono::system_clock::now()};
  aws::AwsProfileClientState clients;
  aws::ConfigLoader base;
};

TEST_F(LambdaInvokeSlow, AFunctionSilentPastTheIdleLimitRunsOnceAndAnswers) {
  // Silent for longer than the transport allows; the invocation's own limit is the function's
  // second and the default margin of 30 seconds.
  Json answer = run_task(invoke_lambda_function(clients, "test", "slow", R"({"sleepMs": 2500})", base, {}));
  EXPECT_EQ(answer["payload"], R"({"slept":2500})");
  EXPECT_EQ(sent_to(fake, "/invocations"), 1u);
  EXPECT_EQ(sent_to(fake, "/configuration"), 1u);
}

TEST_F(LambdaInvokeSlow, AnInvocationPastItsLimitFailsOnceWithoutBeingSentAgain) {
  // The limit: the ceiling of 200 ms plus 100 ms, below the function's own second.
  const InvokeTimers timers{.margin = std::chrono::milliseconds(100), .longest_run = std::chrono::milliseconds(200)};
  EXPECT_EQ(failure_of(invoke_lambda_function(clients, "test", "slow", R"({"sleepMs": 5000})", base, timers)),
            "The function may have run; check its logs before invoking it again.");
  EXPECT_EQ(sent_to(fake, "/invocations"), 1u);
}

TEST_F(LambdaInvokeSlow, ACancelEndsTheWaitWithItsSentenceAndFreesTheId) {
  LambdaInvocations invocations;
  Runtime rt{Runtime::Options{1, 1}};
  const InvokeTimers timers{.margin = std::chrono::milliseconds(30000)};
  auto running = std::async(std::launch::async, [&] {
    try {
      run_task(rt, invoke_lambda_function(clients, "test", "slow", R"({"sleepMs": 20000})", base, timers,
                                          &invocations, "inv-1"));
    } catch (const UserError& e) {
      return std::string(e.what());
    }
    return std::string("(answered)");
  });
  // The id is claimed as the invocation starts; the cancel reaches it wherever it is by then.
  while (!invocations.cancel("inv-1")) std::this_thread::yield();
  ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the cancel did not end the wait";
  EXPECT_EQ(running.get(), kInvocationCancelled);
  EXPECT_LE(sent_to(fake, "/invocations"), 1u);
  EXPECT_FALSE(invocations.cancel("inv-1")) << "the id is free once the invocation ended";
}

}  // namespace lambda_invoke_itest
