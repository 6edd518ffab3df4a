// The sentences a command answers with when an AWS request fails.
//
// Callers pass the action in words, completing "to ..." ("describe the EC2 instance"), and
// the IAM action to grant ("ec2:DescribeInstances", several joined with " and ").
//
// Whether the profile is signed out is decided by AWS's error code when there is one. The
// words "credentials", "sso" and "token" are looked for only in our own credential-loading
// errors (kind Credentials), whose wording we control, never in a service's message, which
// may name a resource such as a function "sso-sync" or a role "AWSReservedSSO_...".
// A refusal met while loading credentials (STS refusing the profile's role) counts as a failure
// to sign in, never as a missing permission for the action.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"
#include "aws/credential_texts.hpp"

namespace calderix::aws {


// The general mapper ("This AWS profile ...").
std::string aws_error_text(std::string_view action, std::string_view iam_action, const std::optional<std::string>& code,
                           std::string_view full_text, AwsErrorKind kind);
std::string aws_error_text(std::string_view action, std::string_view iam_action, const AwsError& error);

// The mapper of the Lambda and CloudWatch Logs commands, which names the profile.
std::string profile_aws_error_text(std::string_view profile, std::string_view action,
                                   const std::optional<std::string>& code, const std::optional<std::string>& message,
                                   std::string_view full_text, AwsErrorKind kind);
std::string profile_aws_error_text(std::string_view profile, std::string_view action, const AwsError& error);

// Whether the failure means the profile must sign in (again): AWS's code says the token or key
// is expired or unknown, or our own credential loading found the SSO token missing, expired or
// refused. Decided by code and cause only: a network failure, a missing profile or a message
// naming something "sso" is not a sign-in, nor AWS refusing keys that did not come from SSO.
bool is_sign_in_error(const AwsError& error);

// Sentence for any exception from the AWS layer: AwsError through aws_error_text, a
// UserError's own sentence, anything else through the fallback row.
std::string error_text_of(std::exception_ptr error, std::string_view action, std::string_view iam_action);

}  // namespace calderix::aws
