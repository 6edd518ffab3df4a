// The load-balancer error sentences: their own rows first, then the shared ECS sentences, decided
// by AWS's error code where the failure carries one.
#include <gtest/gtest.h>

#include "alb/alb_texts.hpp"
#include "aws/aws_error.hpp"
#include "core/errors.hpp"

namespace alb_texts_test {

using namespace calderix;
using namespace calderix::alb;
using aws::AwsError;
using aws::AwsErrorKind;

TEST(AlbTexts, ErrorSentences) {
  const std::string read = "read access-log files";
  const struct {
    std::exception_ptr failure;
    std::string sentence;
  } cases[] = {
      {std::make_exception_ptr(AwsError(AwsErrorKind::Service, "Load balancers '[arn]' not found", "LoadBalancerNotFound", 400)),
       "Load balancer not found in the selected region."},
      {std::make_exception_ptr(AwsError(AwsErrorKind::Service, "The specified bucket does not exist", "NoSuchBucket", 404)),
       "The access-log bucket configured on this load balancer does not exist."},
      {std::make_exception_ptr(AwsError(AwsErrorKind::Service,
                                        "User: arn:aws:iam::1:user/a is not authorized to perform: kms:Decrypt on the KMS key",
                                        "AccessDenied", 403)),
       "AWS profile cannot decrypt the access-log files (KMS key permission missing)."},
      // An SSO role's refusal is a refusal, not a sign-in problem: its code decides.
      {std::make_exception_ptr(AwsError(AwsErrorKind::Service,
                                        "User: arn:aws:sts::1:assumed-role/AWSReservedSSO_ReadOnly_1/ann is not authorized to perform: s3:GetObject",
                                        "AccessDenied", 403)),
       "AWS profile lacks permission to read access-log files."},
      // A code that names neither: the words of the message do not decide.
      {std::make_exception_ptr(AwsError(AwsErrorKind::Service, "credentials of nosuchbucket", "InternalError", 500)),
       "Could not read access-log files. Check the profile, region, and permissions."},
      {std::make_exception_ptr(AwsError(AwsErrorKind::Service, "token expired", "ExpiredToken", 400)),
       "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again."},
      {std::make_exception_ptr(AwsError(AwsErrorKind::Credentials, "the SSO session has expired")),
       "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again."},
      // Without a code the text decides.
      {std::make_exception_ptr(std::runtime_error("NoSuchBucket: gone")),
       "The access-log bucket configured on this load balancer does not exist."},
      {std::make_exception_ptr(AwsError(AwsErrorKind::DispatchFailure, "io error: AccessDenied by kms proxy")),
       "AWS profile cannot decrypt the access-log files (KMS key permission missing)."},
      {std::make_exception_ptr(UserError("Choose a valid AWS region.")), "Choose a valid AWS region."},
  };
  for (const auto& c : cases) EXPECT_EQ(alb_error_text(read, c.failure), c.sentence);
}

}  // namespace alb_texts_test
