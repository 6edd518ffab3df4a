// Every sentence of the DynamoDB commands: the answers to a failed DynamoDB call, which name the
// profile as the page sent it, and the commands' own refusals. A failure the transport, the
// answer's reader or AWS's own message explains gets the shared sentence (aws/fault_text.hpp).
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace calderix::dynamodb {

// The action phrases the commands name when a call fails.
namespace actions {
extern const char kListTables[];
extern const char kDescribeTable[];
extern const char kGetItem[];
extern const char kQuery[];
extern const char kScan[];
}  // namespace actions

// The sentence for a failed DynamoDB call. Signed out and refused are decided by AWS's error
// code (aws/failure_class.hpp): a table named "sso-token-archive" that is not found, or a
// filter's syntax error near a "token", is neither.
std::string dynamodb_error_text(std::string_view profile, std::string_view action, std::exception_ptr failure);

}  // namespace calderix::dynamodb
