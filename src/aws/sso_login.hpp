// Signing a profile in through the AWS CLI: `aws sso login --profile NAME` (or
// `--sso-session NAME` when the profile uses an SSO session), which finishes in the user's
// browser. argv only, standard input the null device, and at most one sign-in started by the
// program at a time: a second one is refused at once and the first goes on undisturbed.
//
// The CLI prints the page to open and the code to enter there; both are read from its output
// as it comes and handed to the caller (the page shows them, for a computer whose browser the
// CLI cannot open). A sign-in ends when the CLI does, when it is cancelled (the CLI's process
// group is ended), or when its time limit passes; each frees the one slot.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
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

// What the CLI asks the user to do: open url (and, in the device-code form, enter code).
struct SignInPrompt {
  std::string url;
  std::string code;  // empty when the CLI printed none
  bool operator==(const SignInPrompt&) const = default;
};

// The prompt in the CLI's output so far: the first https:// address, and the code, an
// "XXXX-XXXX" line of capitals and digits or the address's user_code. None before an address.
std::optional<SignInPrompt> read_sign_in_prompt(std::string_view output);

// The running sign-in, one per process: cancel() ends the CLI (true), or answers false when no
// sign-in is running; url() is the address its CLI printed (none before it did).
class SignInControl {
 public:
  bool cancel();
  std::optional<std::string> url();
  // Used by run_aws_sso_login while a CLI runs.
  void arm(std::function<void()> cancel);
  void show(std::string url);
  void disarm();

 private:
  std::mutex mu_;
  std::function<void()> cancel_;
  std::optional<std::string> url_;
};

// Whether a sign-in started by the program is running; one per process.
std::atomic<bool>& sign_in_in_progress();
SignInControl& sign_in_control();

struct SsoLoginTimers {
  // How long the user has to finish in the browser before the CLI is ended.
  std::chrono::steady_clock::duration limit = std::chrono::minutes(10);
  // How long `aws --version` may take before the sign-in goes ahead without knowing it.
  std::chrono::steady_clock::duration version_limit = std::chrono::seconds(20);
};

struct SsoLoginOptions {
  LookupEnvironment lookup = LookupEnvironment::current();
  std::atomic<bool>* in_progress = &sign_in_in_progress();
  SignInControl* control = &sign_in_control();
  SsoLoginTimers timers;
  // Called with the prompt each time it grows (the address, then the code), on a runtime thread.
  std::function<void(const SignInPrompt&)> on_prompt;
};

// The CLI's version in its --version answer ("aws-cli/2.15.30 Python/..." gives "2.15.30").
std::optional<std::string> cli_version(std::string_view output);

// Runs the CLI for the target: none on success, else the sentence for the user.
// (No default for options: g++ 12 mishandles a coroutine's defaulted class argument.)
Task<std::optional<std::string>> run_aws_sso_login(SsoLoginTarget target, SsoLoginOptions options);

}  // namespace calderix::aws
