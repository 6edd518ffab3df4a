#include "sqs/sqs_texts.hpp"

#include <gtest/gtest.h>

#include "aws/aws_error.hpp"
#include "core/errors.hpp"

namespace sqs_texts_test {

using namespace calderix;
using namespace calderix::sqs;
using aws::AwsError;
using aws::AwsErrorKind;

namespace {
std::exception_ptr service(std::string code, std::string message) {
  return std::make_exception_ptr(AwsError(AwsErrorKind::Service, std::move(message), std::move(code), 400));
}
}  // namespace

TEST(SqsErrorText, DecidedByCodeNotByWordsInTheMessage) {
  const std::string signed_out = "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
  const std::string unconfirmed =
      "Could not confirm the receive result. The queue may have delivered messages; check its state before trying again.";
  struct Case {
    std::exception_ptr failure;
    std::string action, text;
  };
  for (const auto& c : std::vector<Case>{
           {service("AccessDenied",
                    "User: arn:aws:sts::123456789012:assumed-role/AWSReservedSSO_Admin_0a1b/jo is not authorized to "
                    "perform: sqs:listqueues"),
            "list SQS queues", "AWS profile lacks permission to list SQS queues."},
           {service("AccessDenied", "token"), "receive SQS messages",
            "AWS profile lacks permission to receive SQS messages."},
           {service("KmsAccessDenied", "kms"), "receive SQS messages",
            "AWS profile lacks permission to receive SQS messages."},
           {service("ExpiredToken", "The security token included in the request is expired"), "list SQS queues",
            signed_out},
           {service("InvalidClientTokenId", "x"), "read SQS queue details", signed_out},
           {service("UnrecognizedClientException", "x"), "read SQS queue details", signed_out},
           {service("AWS.SimpleQueueService.NonExistentQueue", "The token of sso credentials"),
            "read SQS queue details", "Could not read SQS queue details. Check the profile, region, and queue permissions."},
           {service("", "User is not authorized to perform sqs:ReceiveMessage"), "receive SQS messages",
            "AWS profile lacks permission to receive SQS messages."},
           {std::make_exception_ptr(AwsError(AwsErrorKind::Credentials, "the SSO session has expired")),
            "list SQS queues", signed_out},
           {std::make_exception_ptr(AwsError(AwsErrorKind::TimedOut, "timed out")), "receive SQS messages", unconfirmed},
           {service("ThrottlingException", "Rate exceeded"), "receive SQS messages", unconfirmed},
           {std::make_exception_ptr(AwsError(AwsErrorKind::DispatchFailure, "connection refused")), "list SQS queues",
            "Could not reach AWS to list SQS queues. Check your network connection."},
           {std::make_exception_ptr(AwsError(AwsErrorKind::DispatchFailure, "connection refused")), "receive SQS messages",
            "Could not reach AWS to receive SQS messages. Check your network connection."},
           {std::make_exception_ptr(std::runtime_error("x")), "list SQS queues",
            "Could not list SQS queues. Check the profile, region, and queue permissions."},
       }) {
    EXPECT_EQ(sqs_error_text(c.action, c.failure), c.text) << c.text;
  }
}

}  // namespace sqs_texts_test
