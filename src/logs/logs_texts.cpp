/*
 * Holds the sentences the Logs commands show and picks the one that fits a failed call.
 * logs_sdk_error_text asks common_failure_text first and goes on to logs_error_text only when that
 * has no answer. logs_error_text tests for specific causes, ends in a general sentence and returns
 * at the first match, so the order of its tests decides which cause wins.
 */
#include "logs/logs_texts.hpp"

#include <fmt/format.h>

#include "aws/fault_text.hpp"
#include "aws/error_text.hpp"
#include "aws/failure_class.hpp"
#include "core/text/ascii.hpp"

namespace calderix::logs {

const char kPageTokenInvalid[] = "The page token is not valid. Load the list again.";
const char kGroupNameInvalid[] = "The log group name is not valid.";
const char kGroupNotFound[] = "The log group does not exist in this region, or it was deleted.";
const char kSearchBoth[] = "Search log groups by a prefix or by a pattern, not both.";
// Spells out the character set of is_valid_log_group_name, so the two have to change together.
const char kSearchNameRule[] = "Log group names contain only letters, digits and . _ - / #.";
const char kStreamPrefixInvalid[] = "Stream prefixes cannot contain : or * characters.";

// The numbers in the Live Tail sentences are plain text and follow no constant; a changed limit
// has to be changed here too.
const char kTailGroupCount[] = "Live Tail needs between 1 and 10 log groups.";
const char kTailGroupArns[] = "Live Tail needs valid log group ARNs.";
const char kTailNamesOrPrefixes[] = "Live Tail narrows by log stream names or by prefixes, not both.";
const char kTailStreamsOneGroup[] = "Live Tail can only narrow to log streams within one log group.";
const char kTailStreamNames[] = "Live Tail needs up to 100 valid log stream names.";
const char kTailStreamPrefixes[] = "Live Tail needs up to 100 valid log stream prefixes.";
const char kTailPattern[] = "The Live Tail filter pattern is not valid.";
const char kTailFunctionArn[] = "Lambda returned an invalid function or log-group ARN";
const char kTailLimit[] = "Live tail limit reached. Stop another live tail first.";
const char kTailStateUnavailable[] = "Live Tail state is unavailable";
const char kTailEnded[] = "CloudWatch Live Tail ended unexpectedly. Try starting a new session.";
const char kTailAction[] = "start CloudWatch Live Tail";

namespace actions {
// Listing groups and reading one group name the same permission, because both rest on
// DescribeLogGroups; only the words differ.
const LogsAction kListGroups{"list log groups", "logs:DescribeLogGroups"};
const LogsAction kReadGroup{"read the log group", "logs:DescribeLogGroups"};
const LogsAction kListStreams{"list log streams", "logs:DescribeLogStreams"};
const LogsAction kStartQuery{"start a Logs Insights query", "logs:StartQuery"};
const LogsAction kQueryResults{"read Logs Insights results", "logs:GetQueryResults"};
const LogsAction kStopQuery{"stop the Logs Insights query", "logs:StopQuery"};
}  // namespace actions

namespace {
// Case-sensitive: the callers pass lowered text with lowercase words, except for the error code,
// which is searched as it came.
bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }
}  // namespace

std::string logs_error_text(std::string_view action, std::string_view permission,
                            const std::optional<std::string>& code, std::string_view full_text,
                            aws::AwsErrorKind kind) {
  const std::string c = code.value_or("");
  const std::string lower = ascii_lower(full_text);
  const bool own_wording = kind == aws::AwsErrorKind::Credentials;
  const aws::FailureClass by_code = aws::classify_code(c);
  // A refusal is known by its code or, for errors of a kind other than Credentials, by its words.
  // For kListStreams the sentence reads: This AWS profile lacks permission to list log streams.
  // Grant logs:DescribeLogStreams.
  if (by_code == aws::FailureClass::Refused ||
      (!own_wording && (has(lower, "not authorized") || has(lower, "accessdenied")))) {
    return fmt::format("This AWS profile lacks permission to {}. Grant {}.", action, permission);
  }
  // With a code, only its class counts; without one, only the words of a Credentials error do.
  // "Token has expired" with no code means signed out for kind Credentials, but for kind Service
  // it falls through to the general sentence at the end.
  const bool signed_out =
      c.empty() ? own_wording && (has(lower, "credential") || has(lower, "sso") || has(lower, "token has expired"))
                : by_code == aws::FailureClass::SignedOut;
  if (signed_out) return aws::kNotAuthenticatedText;
  // The stem matches both ThrottlingException and ThrottledException.
  if (has(c, "Throttl") || has(lower, "rate exceeded")) {
    return "CloudWatch Logs is throttling requests; try again in a few seconds.";
  }
  if (c == "ResourceNotFoundException") return kGroupNotFound;
  if (has(lower, "dispatch failure") || has(lower, "timed out")) {
    return fmt::format("Could not reach AWS to {}. Check your network connection.", action);
  }
  return fmt::format("Could not {}. Check the profile, region and permissions.", action);
}

std::string logs_sdk_error_text(const LogsAction& action, const aws::AwsError& error) {
  if (auto text = aws::common_failure_text(error, action.words)) return *text;
  return logs_error_text(action.words, action.permission, error.code_opt(), error.full_text(), error.kind());
}

}  // namespace calderix::logs
