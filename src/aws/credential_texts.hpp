// The sentences of a profile whose credentials could not be had: a sign-in that is needed, in
// one sentence that names the profile, says whether its SSO token expired or is missing, and
// gives the step that mends it; and every other cause named as it is (a missing profile and the
// files searched, a failing credential_process, a refused role). "aws sso login" is offered
// only where signing in mends the failure.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"

namespace calderix::aws {

// The needed sign-in of a request made without a profile (no name to give). Everything that
// tells a needed sign-in from other failures by its sentence reads it with read_sign_in_text,
// which knows this form and the named ones.
inline constexpr char kNotAuthenticatedText[] =
    "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";

// The one sentence of a needed sign-in, in every feature:
//   "AWS profile 'p' is not signed in: it has no cached SSO token. Run `aws sso login --profile p`, then try again."
//   "The SSO token of AWS profile 'p' has expired. Run `aws sso login --profile p`, then try again."
//   "AWS profile 'p' is not authenticated: AWS did not accept its credentials (expired or not valid). Run ..."
// the last when nothing is known of the token (AWS's ExpiredToken or UnrecognizedClient, a
// token the SSO portal refused); kNotAuthenticatedText for an empty profile.
std::string sign_in_text(std::string_view profile, SsoTokenState token);

// The sentence of AWS refusing a request's credentials (ExpiredToken, InvalidClientTokenId,
// UnrecognizedClient, AuthFailure) for `profile`, by where they came from. SSO, or an origin not
// told, keeps the sign-in sentence above (token Unknown); the others name the profile, say AWS did
// not accept its credentials and give the step that mends their source, never `aws sso login`:
//   "AWS profile 'p' is not authenticated: AWS did not accept its access keys (expired or not valid). Update them
//    with `aws configure --profile p`, then try again."
// and alike for temporary keys, a role's source profile, the environment and a credential_process;
// for any other source no step. None of these reads back as a sign-in.
std::string refused_credentials_text(std::string_view profile, const CredentialOrigin& origin);

// A sentence that asks for a sign-in, read back: the profile it names (empty for
// kNotAuthenticatedText) and what it says of the token.
struct SignInNeed {
  std::string profile;
  SsoTokenState token = SsoTokenState::Unknown;
};
std::optional<SignInNeed> read_sign_in_text(std::string_view sentence);
inline bool is_sign_in_text(std::string_view sentence) { return read_sign_in_text(sentence).has_value(); }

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

// still_valid: the cached token has not expired yet (it is used while it lasts); else a sign-in is needed.
std::string sso_refresh_failed_text(std::string_view profile, std::string_view why, bool still_valid);
std::string sso_refresh_not_kept_text(std::string_view profile, std::string_view file, std::string_view why);

// A profile whose settings cannot be used: "AWS profile 'p' cannot load credentials: <why>."
std::string unusable_settings_text(std::string_view profile, std::string_view why);

}  // namespace calderix::aws
