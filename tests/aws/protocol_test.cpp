// Errors read from answers keep the answer's headers, for the few a caller reads from a failed
// request (S3's x-amz-bucket-region on a redirected, refused or bad HeadBucket).
#include "aws/protocol/protocol.hpp"

#include <gtest/gtest.h>

namespace calderix::aws {
namespace {

TEST(ResponseError, KeepsTheAnswersHeaders) {
  const struct {
    Protocol protocol;
    int status;
    std::string body;
    std::string code;
  } cases[] = {
      {Protocol::RestXml, 301, "", "PermanentRedirect"},
      {Protocol::RestXml, 403, "", "Forbidden"},
      {Protocol::RestXml, 400, "<Error><Code>AuthorizationHeaderMalformed</Code></Error>", "AuthorizationHeaderMalformed"},
      {Protocol::RestJson, 404, R"({"message":"gone"})", ""},
  };
  for (const auto& c : cases) {
    HttpResponse answer{c.status, {{"X-Amz-Bucket-Region", "eu-west-1"}, {"x-amz-request-id", "r1"}}, c.body};
    const std::optional<AwsError> error = response_error(c.protocol, answer);
    ASSERT_TRUE(error) << c.status;
    EXPECT_EQ(error->http_status(), c.status);
    EXPECT_EQ(error->code(), c.code);
    const std::string* region = error->response_header("x-amz-bucket-region");
    ASSERT_NE(region, nullptr) << c.status;
    EXPECT_EQ(*region, "eu-west-1");
    EXPECT_EQ(error->response_header("x-amz-missing"), nullptr);
  }
  // A success is no error; an error without an answer has no headers.
  EXPECT_FALSE(response_error(Protocol::RestXml, HttpResponse{200, {{"x-amz-bucket-region", "eu-west-1"}}, ""}));
  EXPECT_EQ(AwsError(AwsErrorKind::TimedOut, "the request timed out").response_header("x-amz-bucket-region"), nullptr);
}

TEST(ResponseError, QueryErrorsInEitherForm) {
  for (const std::string body :
       {"<ErrorResponse><Error><Code>AccessDenied</Code><Message>no</Message></Error></ErrorResponse>",
        "<?xml version=\"1.0\"?>\n<ErrorResponse><Errors><Error><Code>AccessDenied</Code><Message>no</Message>"
        "</Error></Errors></ErrorResponse>"}) {
    const std::optional<AwsError> error = response_error(Protocol::Query, HttpResponse{403, {}, body});
    ASSERT_TRUE(error) << body;
    EXPECT_EQ(error->code(), "AccessDenied") << body;
    EXPECT_EQ(error->message(), "no") << body;
  }
}

}  // namespace
}  // namespace calderix::aws
