// Which of the answers every feature gives a failed AWS call deserves: the profile is signed
// out (signing in mends it), its credentials cannot be had for another named cause (a missing
// profile, a failing credential_process, a refused role), the profile is refused the action,
// or anything else.
//
// The decision is made by AWS's error code wherever AWS sent one. Words are looked for only in
// our own credential-loading errors (kind Credentials), whose wording we control; a service's
// message may name a role "AWSReservedSSO_…", a table "sso-token-archive" or a parser's
// "token", and none of those says anything about signing in.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"
#include "aws/credential_texts.hpp"

namespace calderix::aws {

enum class FailureClass { SignedOut, NoCredentials, Refused, Other };

// The class AWS's error code gives, compared without regard to case: an expired or unknown
// token or key (and EC2's AuthFailure) is SignedOut, a refusal of the action Refused.
// InvalidToken, whose meaning depends on the service, is Other here.
FailureClass classify_code(std::string_view code);

// As classify_code, and InvalidToken is SignedOut only from S3 (the session token; elsewhere it
// names a page or task token).
FailureClass classify_failure(const AwsError& error);

// The class of any exception: an AwsError as above, anything else Other.
FailureClass classify_failure(std::exception_ptr failure);

// The class's name for the pages ("signIn", "credentials", "refused", "other").
const char* failure_class_name(FailureClass c);

// The sentence of a signed-out failure: the profile the error names (the one whose credentials
// failed, or the one the request was made for), else `profile`; for the credential chain's own
// error the needed sign-in with what it found of the SSO token, for AWS refusing a request's
// credentials the step their origin needs (refused_credentials_text: a sign-in only for SSO).
std::string sign_in_text(const AwsError& error, std::string_view profile);

// The sentence of a failure to get the profile's credentials: the needed sign-in, or the cause
// the credential chain named (its message names the profile). None for any other failure,
// which the feature words itself.
std::optional<std::string> credential_failure_text(const AwsError& error, std::string_view profile);
std::optional<std::string> credential_failure_text(std::exception_ptr failure, std::string_view profile);

}  // namespace calderix::aws
