// The sentences of the flow-log commands and the network map, and how a failed AWS call of a
// flow-log command becomes one of them.
//
// flow_log_error_text decides by AWS's error code first: AccessDenied* and UnauthorizedOperation
// mean a missing permission; ExpiredToken*, InvalidClientTokenId and UnrecognizedClientException
// mean the profile must sign in again. The words of the text decide the sign-in case only for our
// own client errors, which carry no code, and "sso" counts there only as a word of its own: a
// refusal naming an "AWSReservedSSO_..." role, or any text holding "association", is a
// permission or service problem that signing in cannot fix.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"

namespace calderix::vpc {

inline constexpr std::string_view kRangeText = "Choose a time range between 5 minutes and 7 days.";
inline constexpr std::string_view kClockText = "System clock is before 1970.";
inline constexpr std::string_view kNoLogGroupText = "This flow log has no CloudWatch log group.";
inline constexpr std::string_view kBadVpcText = "Choose a valid VPC.";
inline constexpr std::string_view kBadQueryIdText = "Invalid query ID.";

// The sentence for a failure to do `action`, from the error's text and, when AWS answered with
// one, its error code.
std::string flow_log_error_text(std::string_view action, std::string_view error_text, std::string_view code = {});

// The sentence for an AWS client failure: its full text, its code and its kind.
std::string flow_log_sdk_error_text(std::string_view action, const aws::AwsError& error);

// Any failure of a flow-log call: an AwsError as above, a UserError as it is, anything else
// through flow_log_error_text.
std::string flow_log_failure_text(std::string_view action, std::exception_ptr failure);

}  // namespace calderix::vpc
