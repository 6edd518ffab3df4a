// The sentence a failed AWS call of a flow-log command becomes: decided by AWS's error code
// first, by words only for our own client errors that carry no code.
#include <gtest/gtest.h>

#include "vpc/vpc_texts.hpp"

namespace vpc_texts_test {

using namespace calderix::vpc;

namespace {

constexpr const char* kSignIn = "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";

struct Case {
  const char* error_text;
  const char* code;
  const char* action;
  const char* sentence;
};

}  // namespace

TEST(FlowLogErrorText, DecidedByCodeThenWords) {
  const Case cases[] = {
      // Codes of a signed-out profile.
      {"service error: ExpiredTokenException: The security token included in the request is expired",
       "ExpiredTokenException", "list VPCs", kSignIn},
      {"service error: InvalidClientTokenId: The security token included in the request is invalid.",
       "InvalidClientTokenId", "list VPCs", kSignIn},
      {"service error: UnrecognizedClientException", "UnrecognizedClientException", "list VPCs", kSignIn},
      // Codes of a missing permission, even when the message names an SSO role or an association.
      {"service error: AccessDeniedException: User: arn:aws:sts::111122223333:assumed-role/AWSReservedSSO_Net_0a1b/dev "
       "is not authorized to perform: logs:StartQuery",
       "AccessDeniedException", "start a Logs Insights query", "AWS profile lacks permission to start a Logs Insights query."},
      {"service error: UnauthorizedOperation: You are not authorized. ... explicit deny in a service control policy "
       "association",
       "UnauthorizedOperation", "list VPCs", "AWS profile lacks permission to list VPCs."},
      {"service error: UnauthorizedOperation: You are not authorized to perform this operation.", "UnauthorizedOperation",
       "list VPCs", "AWS profile lacks permission to list VPCs."},
      // The earlier row wins: a denial that also speaks of throttling is a denial.
      {"service error: AccessDenied: Throttling is not the cause", "AccessDenied", "list VPC flow logs",
       "AWS profile lacks permission to list VPC flow logs."},
      // Other codes go through the remaining rows, the code included in the text tested.
      {"service error: ThrottlingException: Rate exceeded", "ThrottlingException", "read the flow log",
       "AWS is throttling requests to read the flow log. Wait a moment and try again."},
      {"service error: LimitExceededException: too many queries", "LimitExceededException", "start a Logs Insights query",
       "AWS is throttling requests to start a Logs Insights query. Wait a moment and try again."},
      {"service error: MalformedQueryException: unexpected symbol", "MalformedQueryException",
       "start a Logs Insights query", "Logs Insights rejected the generated query for this flow log format."},
      {"service error: ResourceNotFoundException: Log group does not exist", "ResourceNotFoundException",
       "read Logs Insights results",
       "The flow log's CloudWatch log group was not found. It may not have received any records yet."},
      {"service error: InternalError: the association of credentials failed", "InternalError", "list VPC flow logs",
       "Could not list VPC flow logs. Check the profile, region, and permissions."},
      // Our own code-less errors: words decide; "sso" only as a word of its own.
      {"credentials: the SSO session has expired", "", "list VPCs", kSignIn},
      {"could not load credentials for profile", "", "list VPCs", kSignIn},
      {"dispatch failure: connection refused (association lost)", "", "list VPCs",
       "Could not list VPCs. Check the profile, region, and permissions."},
      {"dispatch failure: AWSReservedSSO_Admin timed out", "", "list network interfaces",
       "Could not list network interfaces. Check the profile, region, and permissions."},
      {"timed out", "", "stop the Logs Insights query",
       "Could not stop the Logs Insights query. Check the profile, region, and permissions."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flow_log_error_text(c.action, c.error_text, c.code), c.sentence) << c.error_text;
  }
}

TEST(FlowLogErrorText, ClientErrorsByKind) {
  using calderix::aws::AwsError;
  using calderix::aws::AwsErrorKind;
  EXPECT_EQ(flow_log_sdk_error_text("list VPCs", AwsError(AwsErrorKind::Credentials, "no keys for profile net")), kSignIn);
  EXPECT_EQ(flow_log_sdk_error_text("list VPCs", AwsError(AwsErrorKind::Service, "Request has expired.", "ExpiredToken", 400)),
            kSignIn);
  EXPECT_EQ(flow_log_sdk_error_text("list VPCs", AwsError(AwsErrorKind::Service,
                                                          "User: arn:aws:sts::1:assumed-role/AWSReservedSSO_A/b is not "
                                                          "authorized",
                                                          "AccessDeniedException", 400)),
            "AWS profile lacks permission to list VPCs.");
  EXPECT_EQ(flow_log_sdk_error_text("list VPCs", AwsError(AwsErrorKind::TimedOut, "operation timed out")),
            "Could not reach AWS to list VPCs. Check your network connection.");
}

}  // namespace vpc_texts_test
