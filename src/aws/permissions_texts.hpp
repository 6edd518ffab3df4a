// Every sentence of the permission check, the permissions cache and the sign-in command.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace calderix::aws {

// Per action.
extern const std::string_view kRefusedReason;        // a real request was refused
extern const std::string_view kExplicitDenyReason;
extern const std::string_view kOrganizationReason;
extern const std::string_view kMissingContextReason;
extern const std::string_view kResourcePolicyReason;
extern const std::string_view kLimitedReason;
// Speaks of one action left without a result, where kSimulatorNoAnswer speaks of the whole check.
extern const std::string_view kNoAnswerReason;
// Names the action inside the sentence, so it returns a string of its own instead of a view like
// the constants above.
std::string account_wide_denied_reason(std::string_view action);

// Why a check could not be made.
extern const std::string_view kStsTimedOut;
extern const std::string_view kSignInToCheck;
extern const std::string_view kCouldNotReach;
extern const std::string_view kSimulatorTimedOut;
extern const std::string_view kSimulatorRefused;
extern const std::string_view kSimulatorNoAnswer;
extern const std::string_view kNotAnArn;
extern const std::string_view kIdentityKindUnchecked;
extern const std::string_view kFederatedUnchecked;
extern const std::string_view kRoleWithoutName;
// For profile names alone; invalid_sign_in_name_text words the same complaint for a name that may
// also be an SSO session.
std::string invalid_profile_name_text(std::string_view profile);

// Sign-in.
std::string invalid_sign_in_name_text(std::string_view name);
extern const std::string_view kCliNotFound;
extern const std::string_view kSignInAlreadyOpen;
extern const std::string_view kCliReportedError;
std::string could_not_start_cli_text(std::string_view reason);
// The version is the one that was found, not the one needed, which the sentence already states.
std::string cli_version_one_text(std::string_view version);
// Give the session name when sso_session is true and the profile name otherwise, as the sentence
// labels it accordingly.
std::string sign_in_failed_text(bool sso_session, std::string_view name, std::string_view line);
extern const std::string_view kSignInCancelled;
extern const std::string_view kNoSignInPage;
extern const std::string_view kCouldNotOpenSignInPage;
// The limit is in milliseconds and is shown in minutes when it divides evenly, else in seconds.
std::string sign_in_timed_out_text(std::chrono::milliseconds limit);

}  // namespace calderix::aws
