// The sentence a page shows when an EC2 call fails: EC2's own error codes first, then the
// shared AWS texts.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::ec2 {

// The EC2 sentence for an error code, or none when the code has no EC2 text of its own.
std::optional<std::string> ec2_code_text(std::string_view action, std::string_view iam_action, std::string_view code);

// The sentence for any failure of an EC2 call: an AWS error answer with a code through
// ec2_code_text, everything else (and codes without an EC2 text) through the shared AWS texts.
std::string ec2_error_text(std::string_view action, std::string_view iam_action, std::exception_ptr error);

}  // namespace calderix::ec2
