// A configuration loader for the RDS tests that call the commands' functions directly: the fake
// AWS endpoint, the profiles "test" (eu-west-1) and "west" (us-west-2) with the fake's keys,
// back-off sleeps that return at once, and the test's clock.
#pragma once

#include <fstream>
#include <memory>

#include "aws/aws_test_support.hpp"
#include "aws/loaders.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"

namespace calderix::postgres::rds::test {

inline aws::ConfigLoader rds_fake_loader(const calderix::testing::FakeAws& fake, const calderix::testing::TempHome& home,
                                         const Clock& clock) {
  const auto config = home.root() / "rds_aws_config";
  const auto credentials = home.root() / "rds_aws_credentials";
  std::ofstream(config) << "[profile test]\nregion = eu-west-1\n[profile west]\nregion = us-west-2\n";
  std::ofstream(credentials) << "[test]\naws_access_key_id = " << calderix::testing::FakeAws::kAccessKeyId
                             << "\naws_secret_access_key = " << calderix::testing::FakeAws::kSecretKey << "\n"
                             << "[west]\naws_access_key_id = " << calderix::testing::FakeAws::kAccessKeyId
                             << "\naws_secret_access_key = " << calderix::testing::FakeAws::kSecretKey << "\n";
  auto env = std::make_shared<aws::MapEnvironment>();
  env->set("AWS_ENDPOINT_URL", fake.url());
  env->set("AWS_CONFIG_FILE", config.string());
  env->set("AWS_SHARED_CREDENTIALS_FILE", credentials.string());
  env->set("HOME", home.home().string());
  aws::ConfigLoader loader;
  loader.env = env;
  loader.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool(),
                                                  aws::HttpSettings{std::chrono::milliseconds(2000), std::chrono::milliseconds(10000)});
  aws::test::RecordedSleeps sleeps;
  loader.timers.sleep = sleeps.fn();
  loader.timers.jitter = [] { return 0.5; };
  loader.timers.clock = &clock;
  return loader;
}

}  // namespace calderix::postgres::rds::test
