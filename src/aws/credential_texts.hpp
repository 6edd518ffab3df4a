// The sentences of a profile whose credentials could not be had: a sign-in that is needed, in
// the wording each feature's pages have always shown, and every other cause named as it is
// (a missing profile and the files searched, a failing credential_process, a refused role).
// "aws sso login" is offered only where signing in mends the failure.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::aws {

// The needed sign-in in the general wording. Tunnels, the cache connection and the widget pins
// compare failure texts with it byte for byte to tell a needed sign-in from other failures, so
// it has this one home.
inline constexpr char kNotAuthenticatedText[] =
    "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";

// How a feature words a needed sign-in.
enum class SignInWording {
  General,      // "This AWS profile is not authenticated. Run `aws sso login` for the profile, ..."
  InTerminal,   // "AWS profile 'p' is not authenticated. Run `aws sso login --profile p` in your terminal, ..."
  AndTryAgain,  // "AWS profile 'p' is not authenticated. Run `aws sso login --profile p` and try again."
  ThenRetry,    // "AWS profile 'p' is not authenticated. Run `aws sso login --profile p`, then retry."
  SignInFirst,  // "AWS profile is not authenticated. Sign in to the profile and try again."
};

std::string signed_out_text(SignInWording wording, std::string_view profile);

// When the sentence is one of the signed-out sentences above: the profile it names (empty for
// the wordings that name none). Lets the reply to the page say a sign-in is needed.
std::optional<std::string> signed_out_profile(std::string_view sentence);

std::string profile_not_found_text(std::string_view profile, std::string_view config_path,
                                   std::string_view credentials_path, bool any_file_exists);
std::string no_credentials_configured_text(std::string_view config_path, std::string_view credentials_path);
std::string profile_without_credentials_text(std::string_view profile);
std::string environment_keys_missing_text(std::string_view profile);

std::string process_exit_text(std::string_view profile, int status, std::string_view first_error_line);
std::string process_signal_text(std::string_view profile, std::string_view first_error_line);
std::string process_start_text(std::string_view profile, std::string_view reason);
std::string process_timeout_text(std::string_view profile, std::chrono::milliseconds limit);
std::string process_output_text(std::string_view profile, std::string_view what);
std::string process_expired_text(std::string_view profile, std::string_view program, std::string_view expiration);

std::string role_refused_text(std::string_view profile, std::string_view role_arn, std::string_view answer);
std::string sso_role_refused_text(std::string_view profile, std::string_view account, std::string_view role,
                                  std::string_view answer);

// Our own words for the log when a sign-in is needed (the pages show signed_out_text).
std::string sso_token_missing_text(std::string_view profile);
std::string sso_token_expired_text(std::string_view profile);
std::string sso_token_refused_text(std::string_view profile, std::string_view answer);
// still_valid: the cached token has not expired yet (it is used while it lasts); else a sign-in is needed.
std::string sso_refresh_failed_text(std::string_view profile, std::string_view why, bool still_valid);
std::string sso_refresh_not_kept_text(std::string_view profile, std::string_view file, std::string_view why);

// A profile whose settings cannot be used: "AWS profile 'p' cannot load credentials: <why>."
std::string unusable_settings_text(std::string_view profile, std::string_view why);

}  // namespace calderix::aws
