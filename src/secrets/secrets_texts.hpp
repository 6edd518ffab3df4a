// The sentences of the secrets feature for a failed AWS request: decided by the error code
// first, never showing the service's own message. Also the refusals of well-formed JSON that a
// secrets file may not be.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"

namespace calderix::secrets {

// "AWS profile '{}' is not authenticated. …", "AWS profile '{}' lacks permission to {}.",
// "Could not {}. Check the network, profile, and region." or "Could not {} ({}).".
std::string secrets_aws_error_text(std::string_view action, std::string_view profile, const aws::AwsError& error);
// The same for any failure of a call: a UserError keeps its own sentence.
std::string secrets_failure_text(std::string_view action, std::string_view profile, std::exception_ptr failure);

// "File is nested too deep: …" (line, column of the first value past the limit).
std::string sops_too_deep_text(std::size_t max_depth, std::size_t line, std::size_t column);
// "File repeats the key "{}" …" (the key shortened to 80 characters; line, column of its repeat).
std::string sops_repeated_key_text(std::string_view key, std::size_t line, std::size_t column);

}  // namespace calderix::secrets
