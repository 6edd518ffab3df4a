// Every sentence of the CloudWatch Logs commands: the one mapper that words a failed Logs call
// (complete by itself: it falls back to none of the shared AWS texts), the actions the commands
// name when a call fails, and the commands' own refusals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"

namespace calderix::logs {

// What a Logs call does, completing "lacks permission to ..." and "Could not ...", with the
// IAM action to grant.
struct LogsAction {
  std::string_view words;
  std::string_view permission;
};

namespace actions {
extern const LogsAction kListGroups, kReadGroup, kListStreams, kStartQuery, kQueryResults, kStopQuery;
}

// The sentence for a failed Logs call. The words of the full text decide sign-in only for our
// own credential-loading errors (kind Credentials), never for a service's message.
std::string logs_error_text(std::string_view action, std::string_view permission,
                            const std::optional<std::string>& code, std::string_view full_text,
                            aws::AwsErrorKind kind = aws::AwsErrorKind::Service);
std::string logs_sdk_error_text(const LogsAction& action, const aws::AwsError& error);

extern const char kPageTokenInvalid[];
extern const char kGroupNameInvalid[];
extern const char kGroupNotFound[];
extern const char kSearchBoth[];
extern const char kSearchNameRule[];
extern const char kStreamPrefixInvalid[];

// Live Tail: the refusals of a start, in the order they are checked, and the session's own.
extern const char kTailGroupCount[];
extern const char kTailGroupArns[];
extern const char kTailNamesOrPrefixes[];
extern const char kTailStreamsOneGroup[];
extern const char kTailStreamNames[];
extern const char kTailStreamPrefixes[];
extern const char kTailPattern[];
extern const char kTailFunctionArn[];
extern const char kTailLimit[];
extern const char kTailStateUnavailable[];
extern const char kTailEnded[];
// The action a refused StartLiveTail names (profile_aws_error_text words it).
extern const char kTailAction[];

}  // namespace calderix::logs
