// A configuration loader pointed at the fake AWS endpoint with the profiles the VPC tests use:
// "net" and "denied" reach the fake's network world, "plain" its other modules. Back-off sleeps
// return at once; the test's clock is the loader's.
#pragma once

#include <fstream>
#include <memory>

#include "aws/aws_test_support.hpp"
#include "aws/loaders.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"

namespace calderix::vpc::test {

inline aws::ConfigLoader fake_loader(const calderix::testing::FakeAws& fake, const calderix::testing::TempHome& home,
                                     const Clock& clock) {
  const auto config = home.root() / "aws_config";
  const auto credentials = home.root() / "aws_credentials";
  std::ofstream(config) << "[profile net]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n"
                           "[profile plain]\nregion = eu-west-1\n[profile noregion]\n";
  std::ofstream(credentials) << "[net]\naws_access_key_id = AKIDFAKENET\naws_secret_access_key = fake-secret-key\n"
                             << "[denied]\naws_access_key_id = AKIDDENIEDNET\naws_secret_access_key = fake-secret-key\n"
                             << "[plain]\naws_access_key_id = " << calderix::testing::FakeAws::kAccessKeyId
                             << "\naws_secret_access_key = " << calderix::testing::FakeAws::kSecretKey << "\n"
                             << "[noregion]\naws_access_key_id = x\naws_secret_access_key = y\n";
  auto env = std::make_shared<aws::MapEnvironment>();
  env->set("AWS_ENDPOINT_URL", fake.url());
  env->set("AWS_CONFIG_FILE", config.string());
  env->set("AWS_SHARED_CREDENTIALS_FILE", credentials.string());
  env->set("HOME", home.home().string());
  aws::ConfigLoader loader;
  loader.env = env;
  loader.http = std::make_shared<aws::HttpClient>(
      &aws::test::transfer_pool(), aws::HttpSettings{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)});
  aws::test::RecordedSleeps sleeps;
  loader.timers.sleep = sleeps.fn();
  loader.timers.jitter = [] { return 0.5; };
  loader.timers.clock = &clock;
  // A skew of its own: a test that sets its clock far off corrects only its own requests.
  loader.skew = std::make_shared<aws::ClockSkew>();
  return loader;
}

}  // namespace calderix::vpc::test
