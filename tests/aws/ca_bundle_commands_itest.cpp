// The commands reach the fake AWS endpoint through an HTTPS front (tests/fakes/tls_front.py, not
// our client's code) whose certificate only the test's own authority signed: trusted through
// AWS_CA_BUNDLE or the profile's ca_bundle, refused without, and AWS_CA_BUNDLE ahead of the
// profile's. What MotoCaBundle shows against moto, where setup cannot install it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"
#include "support/tls_front.hpp"

namespace ca_bundle_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

TEST(CaBundleCommands, CommandsReachTheEndpointThroughTheBundle) {
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  TempHome home;
  TempDir certificates{"calderix-ca-commands-"};
  const TestCertificates corp = make_test_certificates(certificates.path(), "corp");
  TlsFront front(corp, fake.port());
  ASSERT_TRUE(front.available()) << front.failure();
  clear_aws_environment();
  ::setenv("AWS_ENDPOINT_URL", front.url().c_str(), 1);
  const auto aws = home.home() / ".aws";
  std::filesystem::create_directories(aws);
  std::ofstream(aws / "credentials") << "[corp]\naws_access_key_id = " << FakeAws::kAccessKeyId
                                     << "\naws_secret_access_key = " << FakeAws::kSecretKey << "\n";
  for (const auto& c : ca_bundle_cases(corp)) {
    SCOPED_TRACE(c.what);
    std::ofstream(aws / "config") << "[profile corp]\nregion = eu-west-1\n" << c.profile_keys;
    if (c.bundle_variable.empty()) ::unsetenv("AWS_CA_BUNDLE");
    else ::setenv("AWS_CA_BUNDLE", c.bundle_variable.c_str(), 1);
    fake.reset();
    // A fresh back end for each case: nothing of one case's connections or settings carries over.
    CommandHarness commands(CommandHarness::quiet(), std::chrono::seconds(30));
    const Json args{{"profile", "corp"}, {"region", ""}};
    if (c.answers) {
      Json list = commands.ok("list_ec2_instances", args);
      EXPECT_FALSE(list["instances"].empty());
      const Json sent = fake.requests();
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0]["params"]["Action"], "DescribeInstances");
    } else {
      EXPECT_FALSE(commands.refused("list_ec2_instances", args).empty());
      EXPECT_EQ(fake.requests().size(), 0u) << "nothing passes a front the client does not trust";
    }
  }
  ::unsetenv("AWS_CA_BUNDLE");
  ::unsetenv("AWS_ENDPOINT_URL");
}

}  // namespace

}  // namespace ca_bundle_commands_itest
