/*
 * Writes the sentences a user sees when credentials are missing, refused or cannot be loaded, and
 * reads the sign-in sentences back. sign_in_text and read_sign_in_text share kNamedForms and
 * kTail, so a sentence written by one is recognised by the other as long as both use that table.
 * refused_credentials_text chooses the remedy from where the credentials came from. The remaining
 * functions fill in one situation each, and text that comes from elsewhere passes through
 * sentence_end where it closes the sentence.
 */
#include "aws/credential_texts.hpp"

#include <fmt/format.h>

namespace calderix::aws {

namespace {

// The named sentences as (before the first name, between the two names, after the second).
struct NamedForm {
  // Serves both ways: the key sign_in_text searches for, and the state read_sign_in_text reports.
  SsoTokenState token;
  std::string_view head, middle;
};
// Begins with the backtick that closes the quoted command, so the profile name must come directly
// before it.
constexpr std::string_view kTail = "`, then try again.";
// Missing and Unknown have the same head, so a reader can tell them apart only by the middle part.
constexpr NamedForm kNamedForms[] = {
    {SsoTokenState::Missing, "AWS profile '",
     "' is not signed in: it has no cached SSO token. Run `aws sso login --profile "},
    {SsoTokenState::Expired, "The SSO token of AWS profile '", "' has expired. Run `aws sso login --profile "},
    {SsoTokenState::Unknown, "AWS profile '",
     "' is not authenticated: AWS did not accept its credentials (expired or not valid). Run `aws sso login "
     "--profile "},
};

// "." after a text that does not already end a sentence.
std::string sentence_end(std::string_view text) {
  // Trailing spaces and line ends go first, so "denied \n" becomes "denied." and "denied." stays
  // as it is; an empty text becomes a lone ".".
  std::string out(text);
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n' || out.back() == '\r')) out.pop_back();
  if (out.empty() || (out.back() != '.' && out.back() != '!' && out.back() != '?')) out += '.';
  return out;
}

}  // namespace

std::string sign_in_text(std::string_view profile, SsoTokenState token) {
  // Without a name the command would end in a bare "--profile", so the general sentence is used.
  if (profile.empty()) return std::string(kNotAuthenticatedText);
  for (const NamedForm& f : kNamedForms) {
    // The profile goes in twice, once in the statement and once in the command. For "dev" and
    // Missing, the sentence starts "AWS profile 'dev' is not signed in" and ends "--profile dev`,
    // then try again."
    if (f.token == token) return fmt::format("{}{}{}{}{}", f.head, profile, f.middle, profile, kTail);
  }
  return std::string(kNotAuthenticatedText);
}

// Tells the user which credentials AWS refused and how to renew them. Where signing in helps, the
// sentence is left to sign_in_text; otherwise a common head is followed by a remedy for the kind
// of origin.
std::string refused_credentials_text(std::string_view profile, const CredentialOrigin& origin) {
  // A role whose chain begins at an SSO profile signs in through that profile, as a missing or
  // expired token of it is told.
  if (sign_in_mends(origin)) {
    const bool through = origin.source == CredentialSource::Sso && !origin.profile.empty();
    // If profile "app" takes a role through SSO profile "base", the command names "base", since
    // that is where the token belongs.
    return sign_in_text(through ? std::string_view(origin.profile) : profile, SsoTokenState::Unknown);
  }
  // The requested profile comes first, then the one the credentials came from; with neither, the
  // head says "This AWS profile".
  const std::string_view name = profile.empty() ? std::string_view(origin.profile) : profile;
  const std::string head =
      name.empty() ? std::string("This AWS profile is not authenticated") : fmt::format("AWS profile '{}' is not authenticated", name);
  // The profile whose keys or program they are, when it is a role's source and not the profile itself.
  const bool source = !origin.profile.empty() && origin.profile != name;
  // The profile whose settings need the change. For "app" using the keys of "base", the head names
  // "app" and the remedy names "base".
  const std::string& owner = origin.profile.empty() ? std::string(name) : origin.profile;
  switch (origin.source) {
    case CredentialSource::AccessKeys: {
      const std::string keys = source ? fmt::format("the {}access keys of its source profile '{}'",
                                                    origin.session_token ? "temporary " : "", owner)
                                      : fmt::format("its {}access keys", origin.session_token ? "temporary " : "");
      // `aws configure` does not ask for a session token, so temporary keys get the three setting
      // names instead of that command.
      if (origin.session_token) {
        return fmt::format("{}: AWS did not accept {} (their session token expired or is not valid). Renew them "
                           "(aws_access_key_id, aws_secret_access_key and aws_session_token of profile '{}'), then try "
                           "again.",
                           head, keys, owner);
      }
      // This ends in kTail and can begin like a sign-in sentence; read_sign_in_text still rejects
      // it, because the middle part differs.
      return fmt::format("{}: AWS did not accept {} (expired or not valid). Update them with `aws configure --profile "
                         "{}`, then try again.",
                         head, keys, owner);
    }
    case CredentialSource::Environment:
      // A running process does not see variables changed later in a shell, which is why both
      // environment sentences ask for a new start and not just another try.
      if (origin.session_token) {
        return fmt::format("{}: AWS did not accept the temporary access keys in the environment (their session token "
                           "expired or is not valid). Renew AWS_ACCESS_KEY_ID, AWS_SECRET_ACCESS_KEY and "
                           "AWS_SESSION_TOKEN, then start Calderix again.",
                           head);
      }
      return fmt::format("{}: AWS did not accept the access keys in the environment (expired or not valid). Set "
                         "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY to valid keys, then start Calderix again.",
                         head);
    case CredentialSource::Process: {
      const std::string process =
          source ? fmt::format("the credential_process of its source profile '{}'", owner) : std::string("its credential_process");
      return fmt::format("{}: AWS did not accept the credentials {} returned (expired or not valid). Make it return "
                         "valid keys, then try again.",
                         head, process);
    }
    // These origins have no remedy of their own and take the closing sentence. Sso gets here only
    // when sign_in_mends answered false.
    case CredentialSource::NotTold:
    case CredentialSource::Sso:
    case CredentialSource::Other: break;
  }
  return fmt::format("{}: AWS did not accept its credentials (expired or not valid).", head);
}

// The reverse of sign_in_text: recovers the profile and token state from a finished sentence, or
// nothing when it is some other text. The match is exact, so a sentence with words added before or
// after is not recognised.
std::optional<SignInNeed> read_sign_in_text(std::string_view sentence) {
  // The general sentence names no profile, so the result is a default SignInNeed, which differs
  // from nullopt.
  if (sentence == kNotAuthenticatedText) return SignInNeed{};
  if (!sentence.ends_with(kTail)) return std::nullopt;
  for (const NamedForm& f : kNamedForms) {
    // The size test keeps the subtraction below from wrapping around when a short sentence has
    // head and tail overlapping.
    if (sentence.size() < f.head.size() + kTail.size() || !sentence.starts_with(f.head)) continue;
    std::string_view inner = sentence.substr(f.head.size(), sentence.size() - f.head.size() - kTail.size());
    // inner is "<name><middle><name>" with the same name twice.
    if (inner.size() < f.middle.size() || (inner.size() - f.middle.size()) % 2 != 0) continue;
    // The name's length is computed, not searched for, so a name containing a quote is still read
    // correctly. For "dev", inner is 6 characters longer than the middle, and half of that is 3.
    const std::size_t name_size = (inner.size() - f.middle.size()) / 2;
    std::string_view first = inner.substr(0, name_size);
    // An empty name is refused because sign_in_text never writes one. A mismatch moves on to the
    // next form, which Missing and Unknown need with their common head.
    if (name_size > 0 && inner.substr(name_size, f.middle.size()) == f.middle &&
        inner.substr(name_size + f.middle.size()) == first) {
      return SignInNeed{std::string(first), f.token};
    }
  }
  return std::nullopt;
}

std::string profile_not_found_text(std::string_view profile, std::string_view config_path,
                                   std::string_view credentials_path, bool any_file_exists) {
  // With neither file there, a wrong path is as likely as a wrong name, so the advice turns to the
  // two variables; otherwise it is about the name.
  if (!any_file_exists) {
    return fmt::format("AWS profile '{}' was not found: neither {} nor {} exists. Check AWS_CONFIG_FILE and "
                       "AWS_SHARED_CREDENTIALS_FILE, or run `aws configure --profile {}`.",
                       profile, config_path, credentials_path, profile);
  }
  return fmt::format("AWS profile '{}' was not found in {} or {}. Check the profile name.", profile, config_path,
                     credentials_path);
}

std::string no_credentials_configured_text(std::string_view config_path, std::string_view credentials_path) {
  return fmt::format("No AWS credentials are configured: neither {} nor {} exists, and AWS_ACCESS_KEY_ID is not set. "
                     "Run `aws configure`, then try again.",
                     config_path, credentials_path);
}

std::string profile_without_credentials_text(std::string_view profile) {
  return fmt::format("AWS profile '{}' has no credentials: give it access keys, a role, SSO settings or a "
                     "credential_process.",
                     profile);
}

std::string environment_keys_missing_text(std::string_view profile) {
  return fmt::format("AWS profile '{}' takes its keys from the environment (credential_source = Environment), but "
                     "AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY are not set.",
                     profile);
}

std::string process_exit_text(std::string_view profile, int status, std::string_view first_error_line) {
  // Without error output the sentence ends at the status, rather than with a colon and nothing
  // after it.
  if (first_error_line.empty()) {
    return fmt::format("The credential_process of AWS profile '{}' failed with exit status {}.", profile, status);
  }
  return fmt::format("The credential_process of AWS profile '{}' failed with exit status {}: {}", profile, status,
                     sentence_end(first_error_line));
}

std::string process_signal_text(std::string_view profile, std::string_view first_error_line) {
  if (first_error_line.empty()) {
    return fmt::format("The credential_process of AWS profile '{}' was ended by a signal.", profile);
  }
  return fmt::format("The credential_process of AWS profile '{}' was ended by a signal: {}", profile,
                     sentence_end(first_error_line));
}

std::string process_start_text(std::string_view profile, std::string_view reason) {
  return fmt::format("The credential_process of AWS profile '{}' could not be started: {}", profile,
                     sentence_end(reason));
}

std::string process_timeout_text(std::string_view profile, std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  // Whole seconds are printed as seconds and the rest as milliseconds: 60000 gives "60 seconds",
  // 1500 gives "1500 ms".
  const std::string within = ms % 1000 == 0 ? fmt::format("{} seconds", ms / 1000) : fmt::format("{} ms", ms);
  return fmt::format("The credential_process of AWS profile '{}' did not finish within {}.", profile, within);
}

std::string process_output_text(std::string_view profile, std::string_view what) {
  return fmt::format("The credential_process of AWS profile '{}' printed no usable credentials: {}", profile,
                     sentence_end(what));
}

std::string process_expired_text(std::string_view profile, std::string_view program, std::string_view expiration) {
  return fmt::format(
      "The credential_process of AWS profile '{}' ({}) returned keys that expired at {}. Make it return keys that "
      "are still valid, then try again.",
      profile, program, expiration);
}

std::string sso_refresh_failed_text(std::string_view profile, std::string_view why, bool still_valid) {
  // The flag decides whether the user has to act: an expired token needs a new sign-in, while a
  // valid one goes on being used. Neither sentence ends in kTail, so read_sign_in_text does not
  // take them for sign-in sentences.
  if (!still_valid) {
    return fmt::format("The expired SSO token of AWS profile '{}' could not be refreshed ({}); sign in again with aws "
                       "sso login.",
                       profile, why);
  }
  return fmt::format("The SSO token of AWS profile '{}' could not be refreshed ({}); the cached token is used while "
                     "it lasts.",
                     profile, why);
}

std::string sso_refresh_not_kept_text(std::string_view profile, std::string_view file, std::string_view why) {
  // The reason stands in parentheses inside the sentence, so it is inserted as given, without
  // sentence_end.
  return fmt::format("The refreshed SSO token of AWS profile '{}' could not be written to {} ({}); it lasts for this "
                     "run only.",
                     profile, file, why);
}

std::string role_refused_text(std::string_view profile, std::string_view role_arn, std::string_view answer) {
  return fmt::format("AWS profile '{}' could not assume the role {}: {}", profile, role_arn, sentence_end(answer));
}

std::string sso_role_refused_text(std::string_view profile, std::string_view account, std::string_view role,
                                  std::string_view answer) {
  // The sentence names role, account and profile, the reverse of the parameter order; all are
  // string views, so the compiler would not notice a swap.
  return fmt::format("The SSO portal refused the role {} in account {} for AWS profile '{}': {}", role, account,
                     profile, sentence_end(answer));
}

std::string unusable_settings_text(std::string_view profile, std::string_view why) {
  return fmt::format("AWS profile '{}' cannot load credentials: {}", profile, sentence_end(why));
}

}  // namespace calderix::aws
