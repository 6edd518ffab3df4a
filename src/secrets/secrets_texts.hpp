// The sentences of the secrets feature for a failed AWS request: decided by the error code
// first, never showing the service's own message.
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

}  // namespace calderix::secrets
