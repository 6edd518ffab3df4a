/*
 * Turns a failed Step Functions call into the sentence the user reads. sfn_error_text rethrows the
 * failure to learn its type, looks first for a change with an unknown outcome and for a refused
 * page token, then searches the error text for a code in kCodes, and leaves the rest to the ECS
 * texts. The strings in actions are wording and keys at once: they are compared by content, so a
 * caller has to pass exactly these texts to get the sentences tied to an action.
 */
#include "sfn/sfn_texts.hpp"

#include <optional>

#include "aws/aws_error.hpp"
#include "aws/http/retry.hpp"
#include "core/text/ascii.hpp"
#include "ecs/ecs_texts.hpp"

namespace calderix::sfn {

namespace actions {
const char kListMachines[] = "list state machines";
const char kDescribeMachine[] = "describe the state machine";
const char kListExecutions[] = "list executions";
const char kDescribeExecution[] = "describe the execution";
const char kReadHistory[] = "read the execution history";
const char kStart[] = "start the execution";
const char kStop[] = "stop the execution";
const char kRedrive[] = "redrive the execution";
}  // namespace actions

const char kHistoryUnreadable[] = "Could not read the execution history.";
const char kPageTokenExpired[] =
    "The page token of the executions list has expired (AWS keeps them for 24 hours): the list starts again from "
    "the newest executions.";

namespace {
// word is an error code in kCodes but an action in kMayHaveHappened.
struct CodeSentence {
  std::string_view word;
  std::string_view sentence;
};
// The words must be lower case, because they are searched for in lower-cased text; the first one
// found decides.
constexpr CodeSentence kCodes[] = {
    {"statemachinedoesnotexist", "State machine not found in the selected region."},
    {"executiondoesnotexist", "Execution not found. Express executions are only kept in CloudWatch Logs."},
    {"executionnotredrivable",
     "This execution cannot be redriven. Only failed, timed-out or aborted standard executions less than 14 days old "
     "can be."},
    {"executionalreadyexists", "An execution with this name already exists. Choose another name or leave it blank."},
    {"invalidexecutioninput", "The state machine rejected the input. Check that it is valid JSON."},
    {"executionlimitexceeded", "The account's running-execution limit is reached. Wait for executions to finish."},
};

// What the user reads when a change may have been made although its call failed.
const CodeSentence kMayHaveHappened[] = {
    {actions::kStart, "The execution may have started; check its executions before starting it again."},
    {actions::kStop, "The execution may have stopped; check its status before stopping it again."},
    {actions::kRedrive, "The execution may have been redriven; check its status before redriving it again."},
};

std::optional<std::string_view> may_have_happened(std::string_view action) {
  for (const CodeSentence& c : kMayHaveHappened) {
    if (c.word == action) return c.sentence;
  }
  return std::nullopt;
}
}  // namespace

std::string sfn_error_text(std::string_view action, std::exception_ptr failure) {
  std::string description;
  // failure must hold an exception, as rethrowing a null pointer is undefined.
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    // Has to come before the test of the kind, which would answer with a general text and hide
    // that the change may have been made. Reads such as "list executions" have no sentence here
    // and go on.
    if (auto sentence = may_have_happened(action); sentence && aws::outcome_unknown(e)) return std::string(*sentence);
    if (e.kind() != aws::AwsErrorKind::Service) return ecs::ecs_sdk_error_text(action, e);
    // A page token AWS no longer takes (they expire after 24 hours): the listing starts over.
    if (action == actions::kListExecutions && ascii_lower(e.code()) == "invalidtoken") return kPageTokenExpired;
    description = e.full_text();
  } catch (const std::exception& e) {
    description = e.what();
  }
  const std::string lower = ascii_lower(description);
  for (const CodeSentence& c : kCodes) {
    // A search and not a comparison, since the code is only part of the text:
    // "ExecutionDoesNotExist: ..." matches executiondoesnotexist.
    if (lower.find(c.word) != std::string::npos) return std::string(c.sentence);
  }
  return ecs::ecs_failure_text(action, failure);
}

}  // namespace calderix::sfn
