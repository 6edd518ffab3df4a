#include "sqs/sqs_texts.hpp"

#include <fmt/format.h>

#include "aws/failure_class.hpp"
#include "aws/fault_text.hpp"
#include "aws/http/retry.hpp"

namespace calderix::sqs {

const char kInvalidQueueUrl[] = "Invalid SQS queue URL for the selected region.";
const char kQueueUrlsRefused[] =
    "AWS listed queue URLs that are not valid for this region ({} left out); they cannot be opened.";
const char kTooManyQueues[] = "Too many queues to read depth for.";
const char kIdentityMismatch[] = "Queue identity does not match the selected region.";
const char kAcknowledgeFirst[] = "Acknowledge the effects of receiving messages first.";
const char kReceiveLimits[] = "Receive up to 10 messages, with visibility 0–43200 seconds and wait 0–20 seconds.";

namespace actions {
const char kListQueues[] = "list SQS queues";
const char kReadQueue[] = "read SQS queue details";
const char kReceive[] = "receive SQS messages";
}  // namespace actions

namespace {
// A receive that may have been carried out: its answer was lost, or it timed out waiting for one
// (a proxy that never opened the tunnel excepted: nothing went out then).
bool receive_may_have_run(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return aws::outcome_unknown(e) || (e.kind() == aws::AwsErrorKind::TimedOut && !e.proxy_fault());
  } catch (...) {
    return true;
  }
}
}  // namespace

std::string sqs_error_text(std::string_view action, std::exception_ptr failure) {
  // A receive that may have gone through is not a fault of the network: messages may be in flight.
  const bool receive_unknown = action == actions::kReceive && receive_may_have_run(failure);
  if (!receive_unknown) {
    if (auto text = aws::common_failure_text(failure, action)) return *text;
  }
  if (aws::classify_failure(failure) == aws::FailureClass::Refused) {
    return fmt::format("AWS profile lacks permission to {}.", action);
  }
  if (action == actions::kReceive) {
    return "Could not confirm the receive result. The queue may have delivered messages; check its state before "
           "trying again.";
  }
  return fmt::format("Could not {}. Check the profile, region, and queue permissions.", action);
}

}  // namespace calderix::sqs
