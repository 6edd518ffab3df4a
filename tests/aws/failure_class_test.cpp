// The one decision of whether a failed AWS call means "signed out", "refused" or neither.
#include "aws/failure_class.hpp"

#include <gtest/gtest.h>

namespace calderix::aws {
namespace {

using C = FailureClass;

TEST(FailureClass, ByCodeWithoutRegardToCase) {
  const struct {
    std::string_view code;
    C expected;
  } cases[] = {
      {"ExpiredToken", C::SignedOut},
      {"ExpiredTokenException", C::SignedOut},
      {"expiredtokenexception", C::SignedOut},
      {"InvalidClientTokenId", C::SignedOut},
      {"UnrecognizedClientException", C::SignedOut},
      {"AuthFailure", C::SignedOut},  // EC2: the credentials could not be validated
      {"InvalidToken", C::Other},  // its meaning depends on the service: see below
      {"AccessDenied", C::Refused},
      {"AccessDeniedException", C::Refused},
      {"accessDeniedException", C::Refused},
      {"UnauthorizedOperation", C::Refused},
      {"NotAuthorized", C::Refused},
      {"NotAuthorizedException", C::Refused},
      {"ThrottlingException", C::Other},
      {"InvalidParameterValue", C::Other},
      {"ResourceNotFoundException", C::Other},
      {"", C::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_code(c.code), c.expected) << c.code;
}

TEST(FailureClass, ByKindAndCodeOfTheError) {
  const struct {
    AwsError error;
    C expected;
  } cases[] = {
      {AwsError(AwsErrorKind::Credentials, "the SSO session has expired"), C::SignedOut},
      {AwsError(AwsErrorKind::Service, "gone", "ExpiredToken", 400), C::SignedOut},
      {AwsError(AwsErrorKind::Service, "no", "AccessDeniedException", 403), C::Refused},
      // Without a code only AWS's refusal words count; a message naming "sso" is not a sign-in.
      {AwsError(AwsErrorKind::Service, "User is not authorized to perform: x", "", 403), C::Refused},
      {AwsError(AwsErrorKind::Service, "table sso-token-archive not found", "", 400), C::Other},
      {AwsError(AwsErrorKind::Service, "Function not found: sso-sync", "ResourceNotFoundException", 404), C::Other},
      // S3's InvalidToken is the session token; Step Functions' a page token it handed out.
      {AwsError(AwsErrorKind::Service, "The provided token is malformed", "InvalidToken", 400).with_service("s3"),
       C::SignedOut},
      {AwsError(AwsErrorKind::Service, "Invalid Token: expired", "InvalidToken", 400).with_service("states"), C::Other},
      {AwsError(AwsErrorKind::Service, "Invalid Token", "InvalidToken", 400), C::Other},
      {AwsError(AwsErrorKind::TimedOut, "expired token while waiting"), C::Other},
      {AwsError(AwsErrorKind::DispatchFailure, "connection refused"), C::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(classify_failure(c.error), c.expected) << c.error.full_text();
  EXPECT_EQ(classify_failure(std::make_exception_ptr(std::runtime_error("x"))), C::Other);
}

}  // namespace
}  // namespace calderix::aws
