// Every sentence of the SQS commands: the answers to a failed SQS call and the commands' own
// refusals. The SQS commands use no other error texts.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace calderix::sqs {

extern const char kInvalidQueueUrl[];
extern const char kQueueUrlsRefused[];  // count
extern const char kTooManyQueues[];
extern const char kIdentityMismatch[];
extern const char kAcknowledgeFirst[];
extern const char kReceiveLimits[];

// The action phrases the commands name when a call fails.
namespace actions {
extern const char kListQueues[];
extern const char kReadQueue[];
extern const char kReceive[];
}  // namespace actions

// The sentence for a failed SQS call. Signed out and refused are decided by AWS's error code
// (aws/failure_class.hpp); any other failure of a receive cannot tell whether messages were
// delivered, so it says so instead of naming the action.
std::string sqs_error_text(std::string_view action, std::exception_ptr failure);

}  // namespace calderix::sqs
