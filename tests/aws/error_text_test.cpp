#include <gtest/gtest.h>

#include "aws/error_text.hpp"
#include "aws/protocol/protocol.hpp"

namespace calderix::aws {
namespace {

using K = AwsErrorKind;
const std::string kDenied = "This AWS profile lacks permission to describe the EC2 instance. Grant ec2:DescribeInstances.";
const std::string kSignedOut = "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
const std::string kThrottled = "AWS is throttling requests to describe the EC2 instance. Wait a moment and try again.";
const std::string kNetwork = "Could not reach AWS to describe the EC2 instance. Check your network connection.";
const std::string kOther = "Could not describe the EC2 instance. Check the profile, region and permissions.";
const std::string kDb = "The database was not found. Refresh the RDS targets and try again.";

TEST(AwsErrorText, Table) {
  struct Case {
    std::optional<std::string> code;
    std::string text;
    K kind;
    std::string iam;
    std::string expected;
  } cases[] = {
      {"AccessDeniedException", "", K::Service, "ec2:DescribeInstances", kDenied},
      {"AccessDenied", "", K::Service, "ec2:DescribeInstances", kDenied},
      {"accessDenied", "", K::Service, "ec2:DescribeInstances", kOther},
      {"NotAuthorizedException", "", K::Service, "ec2:DescribeInstances", kDenied},
      {std::nullopt, "User is not authorized to perform", K::Service, "ec2:DescribeInstances", kDenied},
      {"ExpiredTokenException", "... not authorized ...", K::Service, "ec2:DescribeInstances", kDenied},
      {"ExpiredTokenException", "", K::Service, "ec2:DescribeInstances", kSignedOut},
      {"InvalidClientTokenId", "", K::Service, "ec2:DescribeInstances", kSignedOut},
      {"UnrecognizedClientException", "", K::Service, "ec2:DescribeInstances", kSignedOut},
      {std::nullopt, "failed to load credentials: the SSO session token has expired", K::Credentials,
       "ec2:DescribeInstances", kSignedOut},
      {std::nullopt, "connection timed out", K::TimedOut, "ec2:DescribeInstances", kNetwork},
      {std::nullopt, "timed out while loading credentials", K::Credentials, "ec2:DescribeInstances", kSignedOut},
      // STS refusing the profile's role is a failure to sign in, not a missing permission.
      {std::nullopt,
       "failed to load credentials: could not assume the role arn:aws:iam::1:role/r for credentials: AccessDenied: "
       "User: u is not authorized to perform: sts:AssumeRole",
       K::Credentials, "ec2:DescribeInstances", kSignedOut},
      {std::nullopt, "dispatch failure: io error", K::DispatchFailure, "ec2:DescribeInstances", kNetwork},
      {"ThrottlingException", "", K::Service, "ec2:DescribeInstances", kThrottled},
      {"Throttling", "", K::Service, "ec2:DescribeInstances", kThrottled},
      {"LimitExceededException", "", K::Service, "ec2:DescribeInstances", kThrottled},
      {"RequestLimitExceeded2", "", K::Service, "ec2:DescribeInstances", kOther},
      {"DBInstanceNotFoundFault", "", K::Service, "ec2:DescribeInstances", kDb},
      {"DBClusterNotFoundFault", "", K::Service, "rds:DescribeDBClusters", kDb},
      {"InvalidArgumentException", "", K::Service, "pi:GetResourceMetrics",
       "Performance Insights rejected the request. Check that it is enabled on this instance and that the range is "
       "within its retention period."},
      {"InvalidArgumentException", "", K::Service, "cloudwatch:GetMetricData", kOther},
      {"InvalidArgumentException", "timed out", K::Service, "cloudwatch:GetMetricData", kNetwork},
      // Service errors whose message names a resource with sign-in words are not sign-in failures.
      {"ResourceNotFoundException", "Function not found: arn:aws:lambda:us-east-1:1:function:sso-sync", K::Service,
       "ec2:DescribeInstances", kOther},
      {"ValidationException", "Role AWSReservedSSO_Admin_123 has invalid credentials settings", K::Service,
       "ec2:DescribeInstances", kOther},
      {std::nullopt, "HTTP status 500: token has expired in the sso-sync job", K::Service, "ec2:DescribeInstances",
       kOther},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(aws_error_text("describe the EC2 instance", c.iam, c.code, c.text, c.kind), c.expected)
        << c.code.value_or("(none)") << " / " << c.text;
  }
}

TEST(AwsErrorText, FromAwsErrorUsesFullText) {
  AwsError timed(AwsErrorKind::TimedOut, "the request timed out");
  EXPECT_EQ(aws_error_text("describe the EC2 instance", "ec2:DescribeInstances", timed), kNetwork);
  AwsError dispatch(AwsErrorKind::DispatchFailure, "io error: Couldn't connect to server");
  EXPECT_EQ(aws_error_text("describe the EC2 instance", "ec2:DescribeInstances", dispatch), kNetwork);
  AwsError creds(AwsErrorKind::Credentials, "the profile 'x' has no access keys");
  EXPECT_EQ(aws_error_text("describe the EC2 instance", "ec2:DescribeInstances", creds), kSignedOut);
  AwsError denied(AwsErrorKind::Service, "no", "UnauthorizedOperation", 403);
  EXPECT_EQ(aws_error_text("describe the EC2 instance", "ec2:DescribeInstances", denied), kOther);
}

// What the general sentence shows of a failed answer: AWS's code and message when it gave them,
// else the status and the first line of whatever else answered; never the request id.
TEST(ProfileAwsErrorText, DetailIsWhatAwsSaidOrTheStatusAndFirstLine) {
  const std::string long_line(260, 'x');
  const std::string accented = std::string(199, 'a') + "\xc3\xa9\xc3\xa9";  // 201 characters, two of 2 bytes
  struct Case {
    Protocol protocol;
    int status;
    std::string body;
    std::string detail;
  } cases[] = {
      {Protocol::Json, 400, R"({"__type":"com.amazonaws#ValidationException","message":"Bad name"})",
       "ValidationException: Bad name"},
      {Protocol::Query, 400,
       "<ErrorResponse><Error><Code>InvalidParameterValue</Code><Message>Bad limit</Message></Error>"
       "<RequestId>req-7</RequestId></ErrorResponse>",
       "InvalidParameterValue: Bad limit"},
      {Protocol::Json, 500, R"({"__type":"ServiceException"})", "ServiceException"},
      {Protocol::RestJson, 502,
       "<html>\r\n<head><title>502 Bad Gateway</title></head>\r\n<body>nginx</body>\r\n</html>\r\n",
       "HTTP 502: <html>"},
      {Protocol::Json, 503, "\n\n  Service Unavailable: try later  \nsecond line\n", "HTTP 503: Service Unavailable: try later"},
      {Protocol::RestJson, 502, long_line + "\nnext", "HTTP 502: " + std::string(200, 'x')},
      {Protocol::Json, 502, accented, "HTTP 502: " + std::string(199, 'a') + "\xc3\xa9"},
      {Protocol::RestJson, 403, R"({"message":"Forbidden"})", "HTTP 403: Forbidden"},
      {Protocol::Json, 502, "", "HTTP 502"},
      {Protocol::Json, 504, "  \r\n ", "HTTP 504"},
  };
  for (const auto& c : cases) {
    const HttpResponse answer{c.status, {{"x-amzn-requestid", "req-7"}}, c.body};
    const std::optional<AwsError> error = response_error(c.protocol, answer);
    ASSERT_TRUE(error) << c.body;
    EXPECT_EQ(error->detail(), c.detail) << c.body;
    EXPECT_EQ(error->request_id(), "req-7");
    const std::string sentence = profile_aws_error_text("dev", "list Lambda functions", *error);
    EXPECT_EQ(sentence, "Could not list Lambda functions for AWS profile 'dev': " + c.detail);
    EXPECT_EQ(sentence.find("req-7"), std::string::npos) << sentence;
  }
  // Without an answer the detail is the failure in words.
  EXPECT_EQ(AwsError(AwsErrorKind::DispatchFailure, "Connection refused").detail(), "dispatch failure: Connection refused");
  EXPECT_EQ(AwsError(AwsErrorKind::TimedOut, "no answer in 30 s").detail(), "timed out: no answer in 30 s");
}

TEST(ProfileAwsErrorText, Table) {
  const std::string signed_out =
      "AWS profile 'dev' is not authenticated: AWS did not accept its credentials (expired or not valid). Run `aws sso login "
      "--profile dev`, then try again.";
  struct Case {
    std::string action;
    std::optional<std::string> code;
    std::optional<std::string> message;
    std::string text;
    K kind;
    std::string expected;
  } cases[] = {
      {"invoke Lambda function", "TooManyRequestsException", std::nullopt, "", K::Service,
       "Function is busy (reserved concurrency reached or the account is throttled). Wait for the running invocation "
       "to finish, then try again."},
      {"list Lambda functions", "TooManyRequestsException", std::nullopt, "", K::Service,
       "AWS is throttling requests to list Lambda functions. Wait a moment, then try again."},
      {"list Lambda functions", "ThrottlingException", std::nullopt, "", K::Service,
       "AWS is throttling requests to list Lambda functions. Wait a moment, then try again."},
      {"list Lambda functions", "expiredtoken", std::nullopt, "", K::Service, signed_out},
      {"list Lambda functions", "EXPIREDTOKENEXCEPTION", std::nullopt, "", K::Service, signed_out},
      {"list Lambda functions", std::nullopt, std::nullopt, "failed to load credentials: the token is gone",
       K::Credentials, signed_out},
      {"load Lambda log stream", "AccessDeniedException", std::string("no"), "", K::Service,
       "AWS profile 'dev' does not have permission to load Lambda log stream. Grant logs:GetLogEvents on the selected "
       "log stream."},
      {"list Lambda functions", "AccessDeniedException", std::nullopt, "", K::Service,
       "AWS profile 'dev' does not have permission to list Lambda functions. Grant lambda:ListFunctions on all "
       "resources."},
      {"start CloudWatch Live Tail", "AccessDeniedException", std::nullopt, "", K::Service,
       "AWS profile 'dev' does not have permission to start CloudWatch Live Tail. Grant logs:DescribeLogGroups, "
       "logs:StartLiveTail, and logs:StopLiveTail."},
      {"read the logs", "AccessDeniedException", std::nullopt, "", K::Service,
       "AWS profile 'dev' does not have permission to read the logs. Update the profile's IAM permissions and try "
       "again."},
      {"list Lambda functions", "ServiceException", std::string("boom"), "", K::Service,
       "Could not list Lambda functions for AWS profile 'dev': ServiceException: boom"},
      {"list Lambda functions", "ServiceException", std::nullopt, "", K::Service,
       "Could not list Lambda functions for AWS profile 'dev': ServiceException"},
      {"list Lambda functions", std::nullopt, std::nullopt, "dispatch failure: Couldn't connect", K::DispatchFailure,
       "Could not list Lambda functions for AWS profile 'dev': dispatch failure: Couldn't connect"},
      // A service message naming a resource is not a sign-in failure: the code decides.
      {"invoke Lambda function", "ResourceNotFoundException", std::string("Function not found: sso-sync"),
       "Function not found: sso-sync token", K::Service,
       "Could not invoke Lambda function for AWS profile 'dev': ResourceNotFoundException: Function not found: "
       "sso-sync"},
      // Without a code, only our own credential errors are tested for the sign-in words.
      {"load Lambda log stream", std::nullopt, std::nullopt, "response error: token sso in body", K::Response,
       "Could not load Lambda log stream for AWS profile 'dev': response error: token sso in body"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profile_aws_error_text("dev", c.action, c.code, c.message, c.text, c.kind), c.expected)
        << c.action << " / " << c.code.value_or("(none)");
  }
}

}  // namespace
}  // namespace calderix::aws
