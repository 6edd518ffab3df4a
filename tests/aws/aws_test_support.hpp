// Helpers shared by the AWS client tests: recorded back-off sleeps and a configuration pointed
// at the fake endpoint.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"

namespace calderix::aws::test {

// The blocking pool the tests' HTTP clients run their transfers on (the program uses the
// runtime's).
inline asio::thread_pool& transfer_pool() {
  static asio::thread_pool pool(4);
  return pool;
}

// Sleeps that return at once and remember what they were asked for.
struct RecordedSleeps {
  std::shared_ptr<std::vector<std::chrono::milliseconds>> waits = std::make_shared<std::vector<std::chrono::milliseconds>>();
  std::function<Task<void>(std::chrono::milliseconds)> fn() const {
    return [w = waits](std::chrono::milliseconds d) -> Task<void> {
      w->push_back(d);
      co_return;
    };
  }
};

// A configuration pointed at any endpoint (a loopback server of the test) with the given keys.
inline SdkConfig endpoint_config(const std::string& url, std::shared_ptr<HttpClient> http, RecordedSleeps sleeps,
                                 const std::string& key_id = testing::FakeAws::kAccessKeyId,
                                 const std::string& secret = testing::FakeAws::kSecretKey) {
  auto env = std::make_shared<MapEnvironment>();
  env->set("AWS_ENDPOINT_URL", url);
  SdkConfig c;
  c.region = "us-east-1";
  c.credentials = static_credentials({key_id, secret, "", std::nullopt, "test"});
  c.http = std::move(http);
  c.env = env;
  c.timers.sleep = sleeps.fn();
  c.timers.jitter = [] { return 0.5; };
  c.skew = std::make_shared<ClockSkew>();
  return c;
}

inline SdkConfig fake_config(const testing::FakeAws& fake, std::shared_ptr<HttpClient> http, RecordedSleeps sleeps) {
  return endpoint_config(fake.url(), std::move(http), std::move(sleeps));
}

}  // namespace calderix::aws::test
