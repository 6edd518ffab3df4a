// Sentences that name what went wrong when a failure tells more than "check permissions": a
// certificate that could not be verified, a clock AWS refused, an answer past the size bound,
// cut off, nested too deep or unreadable, and the service's own message where its error code
// says the request itself was wrong (a typo in a filter expression, say). Line breaks in
// AWS's message are kept; other control characters are dropped.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"
#include "aws/credential_texts.hpp"

namespace calderix::aws {

// AWS's message as a sentence may show it: line breaks kept (CR LF and CR become LF), tabs kept,
// other control characters dropped, blank ends trimmed, at most 500 characters (then "…").
std::string shown_aws_message(std::string_view message);

// The sentence for a failure of the transport or of reading the answer (and for a request
// refused for its time); none for any other failure.
std::optional<std::string> transport_fault_text(const AwsError& error, std::string_view action);
std::optional<std::string> transport_fault_text(std::exception_ptr failure, std::string_view action);

// The sentence quoting AWS's message when its code says the request was invalid
// (ValidationException, InvalidParameterValueException, ...) and it gave a message; none
// otherwise.
std::optional<std::string> service_message_text(const AwsError& error, std::string_view action);

// Both of the above, in that order, for any exception (none unless it is an AwsError).
std::optional<std::string> fault_text(std::exception_ptr failure, std::string_view action);

// The sentence of a fault every feature words alike, asked before the feature's own error table:
// credentials that cannot be had (signed out, in the one sign-in sentence; a missing profile; a
// credential_process that failed or returned expired keys), a certificate not trusted, a CA bundle
// that cannot be read, a proxy that stood in the way, AWS out of reach or silent, a clock AWS
// refused, an answer past the bound, cut off or unreadable, and AWS's codes for expired or unknown
// keys. None for anything else (AWS's own refusals and codes), which the feature words itself.
// The sign-in sentence names the profile the error carries, else `profile`.
std::optional<std::string> common_failure_text(const AwsError& error, std::string_view action,
                                               std::string_view profile = {});
std::optional<std::string> common_failure_text(std::exception_ptr failure, std::string_view action,
                                               std::string_view profile = {});

}  // namespace calderix::aws
