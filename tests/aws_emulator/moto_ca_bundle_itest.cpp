// The commands reach moto_server through an HTTPS front whose certificate only the test's own
// authority signed: trusted through AWS_CA_BUNDLE or the profile's ca_bundle, refused without.
#include <gtest/gtest.h>

#include <cstdlib>

#include "aws_emulator/moto_suite.hpp"
#include "support/tls_front.hpp"

namespace moto_ca_bundle_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

class MotoCaBundle : public MotoSuite {
 protected:
  void TearDown() override {
    ::unsetenv("AWS_CA_BUNDLE");
    MotoSuite::TearDown();
  }
  TempDir certificates{"calderix-moto-ca-"};
};

TEST_F(MotoCaBundle, CommandsReachTheEmulatorThroughTheBundle) {
  const Json seeded = seed("ec2");
  const TestCertificates corp = make_test_certificates(certificates.path(), "corp");
  TlsFront front(corp, moto().port());
  ASSERT_TRUE(front.available()) << front.failure();
  ::setenv("AWS_ENDPOINT_URL", front.url().c_str(), 1);
  const auto config = home.home() / ".aws/config";
  for (const auto& c : ca_bundle_cases(corp)) {
    SCOPED_TRACE(c.what);
    std::ofstream(config) << "[profile moto]\nregion = eu-west-1\n" << c.profile_keys;
    if (c.bundle_variable.empty()) ::unsetenv("AWS_CA_BUNDLE");
    else ::setenv("AWS_CA_BUNDLE", c.bundle_variable.c_str(), 1);
    if (c.answers) {
      Json list = ok("list_ec2_instances", at());
      EXPECT_EQ(sorted(each(list["instances"], "id")), strings(seeded["instances"]));
    } else {
      EXPECT_FALSE(refused("list_ec2_instances", at()).empty());
    }
  }
}

}  // namespace

}  // namespace moto_ca_bundle_itest
