// Signing a profile in through the AWS CLI: `aws sso login --profile NAME` (or
// `--sso-session NAME` when the profile uses an SSO session), which finishes in the user's
// browser. argv only, standard input the null device, no time limit (the CLI waits for the
// user), and at most one sign-in started by the program at a time: a second one is refused at
// once and the first goes on undisturbed.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "aws/config/environment.hpp"
#include "core/process/executable_lookup.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

struct SsoLoginTarget {
  enum class Kind { Profile, SsoSession } kind = Kind::Profile;
  std::string name;
  bool operator==(const SsoLoginTarget&) const = default;
};

// None when the name may be handed to the CLI (ASCII letters, digits and ".-_@+", not empty,
// not starting with '-'); otherwise the sentence for the user.
std::optional<std::string> validate_sso_login_name(std::string_view name);

// The profile's SSO session when its section of the AWS config file sets a non-empty
// sso_session, else the profile itself. Never fails: an unreadable file counts as empty.
SsoLoginTarget resolve_sso_login_target(std::string_view profile, const Environment& env = process_environment());

// Whether a sign-in started by the program is running; one per process.
std::atomic<bool>& sign_in_in_progress();

struct SsoLoginOptions {
  LookupEnvironment lookup = LookupEnvironment::current();
  std::atomic<bool>* in_progress = &sign_in_in_progress();
};

// Runs the CLI for the target: none on success, else the sentence for the user.
// (No default for options: g++ 12 mishandles a coroutine's defaulted class argument.)
Task<std::optional<std::string>> run_aws_sso_login(SsoLoginTarget target, SsoLoginOptions options);

}  // namespace calderix::aws
