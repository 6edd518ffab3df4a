// The checks every AWS command applies to a profile name and a region before touching AWS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix::aws {

// None when the name is acceptable, else the sentence for the user:
// "Select an AWS profile first." (blank) or "The AWS profile name is not valid."
// (more than 128 bytes, or a control character).
std::optional<std::string> validate_profile_name(std::string_view name);

// 1 to 32 bytes of a-z, 0-9 and "-", neither first nor last being "-".
bool is_valid_region_name(std::string_view region);

}  // namespace calderix::aws
