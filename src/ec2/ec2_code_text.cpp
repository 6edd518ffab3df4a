/*
 * Turns an EC2 error code into one sentence for the user, or into nothing when the code has no
 * wording here. Apart from the first test the codes are matched whole, so a listed code with a
 * suffix added falls through to the end.
 */
#include <fmt/format.h>

#include "ec2/ec2_error_text.hpp"
#include "ec2/ec2_instance.hpp"

namespace calderix::ec2 {

std::optional<std::string> ec2_code_text(std::string_view action, std::string_view iam_action, std::string_view code) {
  // A prefix test, because EC2 puts the kind after a point: InvalidInstanceID.NotFound and
  // InvalidInstanceID.Malformed both end here.
  if (code.starts_with("InvalidInstanceID")) return std::string(kInstanceNotFound);
  if (code == "AuthFailure") {
    return std::string("This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.");
  }
  if (code == "VcpuLimitExceeded") {
    return std::string("Starting it would exceed this account's vCPU quota for the instance family. Request a quota increase.");
  }
  if (code == "UnsupportedOperation") return fmt::format("EC2 does not support this request for the instance ({}).", action);
  // action must be a verb phrase without "to", since the next sentence places it after "cannot".
  if (code == "UnauthorizedOperation") return fmt::format("This AWS profile lacks permission to {}. Grant {}.", action, iam_action);
  if (code == "IncorrectInstanceState") {
    return fmt::format(
        "EC2 cannot {} in its current state: it may still be starting or stopping. Wait for it to settle, then try again.",
        action);
  }
  if (code == "InsufficientInstanceCapacity") {
    return std::string("AWS has no spare capacity for this instance type in its Availability Zone right now. Try again later.");
  }
  if (code == "UnsupportedHibernationConfiguration") {
    return std::string("This instance was not launched with hibernation enabled. Stop it instead.");
  }
  return std::nullopt;
}

}  // namespace calderix::ec2
