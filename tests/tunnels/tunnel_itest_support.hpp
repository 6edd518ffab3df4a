// What the tunnel integration tests share: the test profile "dev" pointed at the fake endpoint,
// with the fake agent's CA trusted for the data channel.
#pragma once

#include <cstdlib>
#include <string>

#include "support/aws_profiles.hpp"
#include "support/fake_aws.hpp"

namespace calderix::testing {

inline void use_fake_ssm(const TempHome& home, const FakeAws& fake) {
  use_aws_profiles(home, "[profile dev]\nregion = eu-west-1\n",
                   static_keys("dev", FakeAws::kAccessKeyId, FakeAws::kSecretKey), fake.url());
  ::setenv("SSL_CERT_FILE", fake.control("GET", "/ssm/agent")["caFile"].get<std::string>().c_str(), 1);
}

inline void forget_fake_ssm() {
  ::unsetenv("SSL_CERT_FILE");
  forget_aws_profiles();
}

}  // namespace calderix::testing
