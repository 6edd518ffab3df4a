/*
 * Runs AWS service errors through sfn_error_text and compares the whole sentence the user would
 * read. Some error codes have a fixed sentence, while others build the action's words into a
 * general one. A single table drives it, each row pairing an error and an action with the expected
 * text.
 */
#include "sfn/sfn_texts.hpp"

#include <gtest/gtest.h>

#include "aws/aws_error.hpp"

namespace sfn_texts_test {

using namespace calderix;
using namespace calderix::sfn;

TEST(SfnErrorText, SixCodesThenTheEcsSentences) {
  // Every row gets the same kind and status 400, so only the code, the message and the action can
  // make a difference.
  auto service = [](std::string code, std::string message) {
    return std::make_exception_ptr(aws::AwsError(aws::AwsErrorKind::Service, std::move(message), std::move(code), 400));
  };
  struct Case {
    // Held as an exception_ptr because that is the form in which sfn_error_text takes a failure.
    std::exception_ptr failure;
    std::string action, text;
  };
  // The code decides, not the message: the first row's message names another code, and the
  // InvalidArn row mentions a token without getting the sign-in text. The role in the
  // access-denied message does not reach the user. InvalidToken depends on the action: it means a
  // stale page only for "list executions", while reading the history gets the general sentence.
  for (const auto& c : std::vector<Case>{
           {service("StateMachineDoesNotExist", "ExecutionDoesNotExist too"), "x", "State machine not found in the selected region."},
           {service("ExecutionDoesNotExist", "gone"), "x", "Execution not found. Express executions are only kept in CloudWatch Logs."},
           {service("ExecutionNotRedrivable", "no"), "x",
            "This execution cannot be redriven. Only failed, timed-out or aborted standard executions less than 14 days old can be."},
           {service("ExecutionAlreadyExists", "dup"), "x", "An execution with this name already exists. Choose another name or leave it blank."},
           {service("InvalidExecutionInput", "bad"), "x", "The state machine rejected the input. Check that it is valid JSON."},
           {service("ExecutionLimitExceeded", "full"), "x", "The account's running-execution limit is reached. Wait for executions to finish."},
           {service("AccessDeniedException", "assumed-role/AWSReservedSSO_Admin/jo is not authorized"), "list state machines",
            "AWS profile lacks permission to list state machines."},
           {service("ThrottlingException", "Rate exceeded"), "stop the execution",
            "AWS throttled the request to stop the execution. Wait a moment and try again."},
           {service("InvalidArn", "the token is odd"), "describe the state machine",
            "Could not describe the state machine. Check the profile, region, and permissions."},
           {service("ExpiredTokenException", "expired"), "x", "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again."},
           // A page token AWS no longer takes: the list starts again; signing in would not mend it.
           {service("InvalidToken", "Invalid Token: 'x'"), "list executions",
            "The page token of the executions list has expired (AWS keeps them for 24 hours): the list starts again from the "
            "newest executions."},
           {service("InvalidToken", "Invalid Token"), "read the execution history",
            "Could not read the execution history. Check the profile, region, and permissions."},
       }) {
    EXPECT_EQ(sfn_error_text(c.action, c.failure), c.text) << c.text;
  }
}

}  // namespace sfn_texts_test
