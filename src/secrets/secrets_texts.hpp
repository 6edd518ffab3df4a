// The sentences of the secrets feature for a failed AWS request: decided by the error code
// first, never showing the service's own message. Also the refusals of well-formed JSON that a
// secrets file may not be.
#pragma once

#include <exception>
#include <optional>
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

// A version probe that printed no version: "{tool} did not print its version (exit status {});
// {first line of its errors}" ("ended by signal {}" for a signal; the errors' part only when it
// printed some). Invalid UTF-8 in the errors is replaced, the line cut to 200 characters.
std::string tool_version_failed_text(std::string_view tool, std::optional<int> exit_code, std::optional<int> signal,
                                     std::string_view errors);

}  // namespace calderix::secrets
