/*
 * Holds the fixed sentences as string_view constants over string literals, and builds with fmt the
 * ones that carry a name, a version, a reason or a time limit. The constants need no code at
 * start-up and stay valid for the whole run, so a view of one may be kept; the functions return a
 * new string the caller owns. The header must stay included here: a namespace-scope const has
 * internal linkage by default, and it is the extern declarations seen first that let other files
 * link to these.
 */
#include "aws/permissions_texts.hpp"

#include <fmt/format.h>

namespace calderix::aws {

const std::string_view kRefusedReason = "AWS refused a request that needs this action.";
const std::string_view kExplicitDenyReason = "An IAM policy denies this action.";
const std::string_view kOrganizationReason = "An organization policy (SCP) blocks this action.";
const std::string_view kMissingContextReason = "The answer depends on request details the check cannot know.";
const std::string_view kResourcePolicyReason = "A resource policy may allow this; the check cannot read it.";
const std::string_view kLimitedReason = "Not allowed on every resource; it may work on some.";
const std::string_view kNoAnswerReason = "The simulator returned no answer for this action.";
std::string account_wide_denied_reason(std::string_view action) {
  return fmt::format("Your role does not allow {}.", action);
}

const std::string_view kStsTimedOut = "Timed out reaching AWS to check permissions.";
const std::string_view kSignInToCheck = "Sign in to check permissions.";
const std::string_view kCouldNotReach = "Could not reach AWS to check permissions.";
const std::string_view kSimulatorTimedOut = "The IAM policy simulator timed out, so permissions are not checked.";
const std::string_view kSimulatorRefused =
    "Your role cannot run the IAM policy simulator, so permissions are not checked.";
const std::string_view kSimulatorNoAnswer =
    "The IAM policy simulator did not answer, so permissions are not checked.";
const std::string_view kNotAnArn = "The caller identity is not an ARN.";
const std::string_view kIdentityKindUnchecked = "This kind of identity cannot be checked.";
const std::string_view kFederatedUnchecked = "Federated users cannot be checked.";
const std::string_view kRoleWithoutName = "The assumed role has no name.";
// The name goes between the quotes unchanged, so an empty one still shows, as ''.
std::string invalid_profile_name_text(std::string_view profile) {
  return fmt::format("'{}' is not a valid AWS profile name.", profile);
}

std::string invalid_sign_in_name_text(std::string_view name) {
  return fmt::format("'{}' is not a valid AWS profile or SSO session name.", name);
}
const std::string_view kCliNotFound = "The AWS CLI was not found. Install it, or run `aws sso login` in a terminal.";
const std::string_view kSignInAlreadyOpen = "A sign-in is already open in your browser. Finish it first.";
const std::string_view kCliReportedError = "The AWS CLI reported an error.";
// The adjacent literals are joined before formatting, so the version fills the single placeholder
// in the first of them.
std::string cli_version_one_text(std::string_view version) {
  return fmt::format(
      "Signing in needs AWS CLI version 2 (found {}). Install version 2 of the AWS CLI, or run `aws sso login` with it "
      "in a terminal, then try again.",
      version);
}
// The reason ends the sentence and no full stop is added, so its own punctuation is what the user
// sees.
std::string could_not_start_cli_text(std::string_view reason) {
  return fmt::format("Could not start the AWS CLI: {}", reason);
}
const std::string_view kSignInCancelled = "The sign-in was cancelled.";
const std::string_view kNoSignInPage = "No sign-in is waiting for the browser.";
const std::string_view kCouldNotOpenSignInPage = "Could not open the browser. Copy the address and open it yourself.";
// Chooses the unit by whether the limit is a whole number of minutes.
std::string sign_in_timed_out_text(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  std::string within;
  // 60000 ms gives "1 minute" and 300000 ms "5 minutes"; 90000 ms leaves a remainder, so the other
  // branch gives "90 seconds", and 1500 ms gives "1.5 seconds" because {:g} drops trailing zeros.
  if (ms % 60000 == 0) within = fmt::format("{} minute{}", ms / 60000, ms == 60000 ? "" : "s");
  else within = fmt::format("{:g} seconds", static_cast<double>(ms) / 1000.0);
  return fmt::format("The sign-in was not finished within {}, so it was stopped. Sign in again.", within);
}
// The flag changes just the noun before the name; the line is appended last, as it was given.
std::string sign_in_failed_text(bool sso_session, std::string_view name, std::string_view line) {
  return fmt::format("Sign-in for the {} '{}' failed: {}", sso_session ? "SSO session" : "profile", name, line);
}

}  // namespace calderix::aws
