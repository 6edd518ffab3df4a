// A role that STS refuses, against moto_server with its IAM checks on: the sentence names the
// role and STS's own words, and never asks for a sign-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "aws/credentials/profile_credentials.hpp"
#include "aws/error_text.hpp"
#include "aws/failure_class.hpp"
#include "aws_test_support.hpp"
#include "support/moto_server.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::aws {
namespace {

using testing::MotoServer;

// One moto server and one seeded set of keys are shared by the whole suite, while each test gets
// its own temporary home. Seeding needs a running server, so keys_ stays null when the server is
// not available, and SetUp stops the test before its body can dereference it.
class RefusedRole : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The server lets the seed's three calls pass unchecked, then checks every request's keys
    // and the policies of their user.
    ::setenv("INITIAL_NO_AUTH_ACTION_COUNT", "3", 1);
    // The count must be in the environment while the server is constructed. It is unset right
    // after, so processes started later do not inherit it.
    moto_ = new MotoServer();
    ::unsetenv("INITIAL_NO_AUTH_ACTION_COUNT");
    if (moto_->available()) keys_ = new Json(moto_->seed("sts_refusal", "us-east-1"));
  }
  static void TearDownTestSuite() {
    delete keys_;
    delete moto_;
    keys_ = nullptr;
    moto_ = nullptr;
  }
  void SetUp() override {
    if (!MotoServer::present()) GTEST_SKIP() << MotoServer::kAbsent;
    ASSERT_TRUE(moto_->available() && keys_) << "moto_server did not start";
  }

  static inline MotoServer* moto_ = nullptr;
  static inline Json* keys_ = nullptr;
  testing::TempDir home_{"calderix-refused-role-"};
};

TEST_F(RefusedRole, ReadsAsSTSsRefusalOfTheRole) {
  std::filesystem::create_directories(home_ / ".aws");
  // The stream is a temporary that closes at the end of the statement, so the file is flushed
  // before the profile is loaded.
  std::ofstream(home_ / ".aws/credentials") << "[base]\naws_access_key_id = " << (*keys_)["accessKeyId"].get<std::string>()
                                            << "\naws_secret_access_key = "
                                            << (*keys_)["secretAccessKey"].get<std::string>() << "\n";
  std::ofstream(home_ / ".aws/config")
      << "[profile deploy]\nrole_arn = arn:aws:iam::123456789012:role/deploy\nsource_profile = base\n"
         "region = us-east-1\n";
  auto env = std::make_shared<MapEnvironment>();
  env->set("HOME", home_.path().string());
  // Sends the AssumeRole call, made with the keys of 'base', to the local server.
  env->set("AWS_ENDPOINT_URL", moto_->url());
  ChainContext context;
  context.env = env;
  context.http = std::make_shared<HttpClient>(&test::transfer_pool());
  try {
    testing::run_task(profile_credentials("deploy", context)->credentials());
    FAIL() << "STS gave the role to a user without sts:AssumeRole";
  } catch (const AwsError& e) {
    EXPECT_EQ(e.kind(), AwsErrorKind::Credentials);
    EXPECT_EQ(e.credential_cause(), CredentialCause::RoleRefused);
    EXPECT_EQ(classify_failure(e), FailureClass::NoCredentials);
    // The action passed in is ec2:DescribeInstances, yet the sentence must name sts:AssumeRole,
    // the call that was refused.
    const std::string sentence = aws_error_text("list EC2 instances", "ec2:DescribeInstances", e);
    EXPECT_EQ(sentence,
              "AWS profile 'deploy' could not assume the role arn:aws:iam::123456789012:role/deploy: AccessDenied: "
              "User: arn:aws:iam::123456789012:user/no-roles is not authorized to perform: sts:AssumeRole.");
    EXPECT_EQ(profile_aws_error_text("deploy", "list Lambda functions", e), sentence);
  }
}

}  // namespace
}  // namespace calderix::aws
