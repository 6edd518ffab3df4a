// An invocation the service keeps throttling, with back-off waits that return at once.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "lambda/lambda_invoke.hpp"
#include "lambda_fake_loader.hpp"

using namespace calderix;
using namespace calderix::lambda;
using calderix::testing::FakeAws;
using calderix::testing::run_task;

TEST(LambdaInvokeThrottled, BusyAfterTheClientsRetries) {
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  calderix::testing::TempHome home;
  ManualClock clock{std::chrono::system_clock::now()};
  aws::AwsProfileClientState clients;
  try {
    run_task(invoke_lambda_function(clients, "test", "busy", "{}", test::fake_loader(fake, home, clock)));
    ADD_FAILURE() << "a throttled invocation answered";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(),
                 "Function is busy (reserved concurrency reached or the account is throttled). Wait for the running "
                 "invocation to finish, then try again.");
  }
  EXPECT_EQ(fake.requests().size(), 3u);  // the standard retry mode's three attempts
}
