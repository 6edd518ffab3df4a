// Which of the three answers every feature gives a failed AWS call deserves: the profile is
// signed out, the profile is refused the action, or anything else.
//
// The decision is made by AWS's error code wherever AWS sent one. Words are looked for only in
// our own credential-loading errors (kind Credentials), whose wording we control; a service's
// message may name a role "AWSReservedSSO_…", a table "sso-token-archive" or a parser's
// "token", and none of those says anything about signing in.
#pragma once

#include <exception>
#include <string_view>

#include "aws/aws_error.hpp"

namespace calderix::aws {

enum class FailureClass { SignedOut, Refused, Other };

// The class AWS's error code gives, compared without regard to case: an expired or unknown
// token or key (S3's InvalidToken included) is SignedOut, a refusal of the action Refused.
FailureClass classify_code(std::string_view code);

FailureClass classify_failure(const AwsError& error);

// The class of any exception: an AwsError as above, anything else Other.
FailureClass classify_failure(std::exception_ptr failure);

}  // namespace calderix::aws
