/*
 * Checks the ECS references a user chose, and words the failures of ECS calls. A reference is
 * trimmed, then accepted as a short name or as a full ARN of the expected kind, and returned
 * without further change. A failure enters as an exception, is sorted by its type, and goes from
 * the most specific knowledge to the least: the kind of client error, an unknown outcome, the
 * texts shared by AWS calls, the error code, and at last the words of the message. The functions
 * share only constant tables.
 */
#include "ecs/ecs_texts.hpp"

#include <fmt/format.h>

#include "aws/failure_class.hpp"
#include "aws/fault_text.hpp"
#include "aws/http/retry.hpp"
#include "core/errors.hpp"
#include "core/text/ascii.hpp"
#include "core/text/white_space.hpp"

namespace calderix::ecs {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxArnResourceBytes = 1024;
constexpr std::size_t kMaxRevisionDigits = 10;

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Empty text passes, so callers that need at least one byte test for it themselves, as is_ecs_name
// does.
bool all_of(std::string_view text, bool (*ok)(char)) {
  for (char c : text) {
    if (!ok(c)) return false;
  }
  return true;
}

bool is_name_byte(char c) { return is_letter(c) || is_digit(c) || c == '-' || c == '_'; }
bool is_region_byte(char c) { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-'; }
// The colon and slash are allowed because an ARN's resource contains them, as in
// "task-definition/web:7".
bool is_resource_byte(char c) { return is_name_byte(c) || c == '.' || c == '/' || c == ':'; }

bool is_ecs_name(std::string_view text) {
  return !text.empty() && text.size() <= kMaxNameBytes && all_of(text, is_name_byte);
}

bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// `word` standing on its own: no letter or digit right before or after it.
bool has_word(std::string_view text, std::string_view word) {
  // Only letters and digits join, so "sso" counts in "sso-session" and "aws_sso". A rejected match
  // does not end the search; a later one can still count.
  auto joined = [](char c) { return is_letter(c) || is_digit(c); };
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const auto end = at + word.size();
    if ((at == 0 || !joined(text[at - 1])) && (end == text.size() || !joined(text[end]))) return true;
  }
  return false;
}

// A code or our own words said a sign-in is needed, but no profile came with them.
std::string signed_out() { return aws::kNotAuthenticatedText; }

// The writes whose failed call may still have been carried out, and what the user reads then.
struct MayHaveHappened {
  std::string_view action;
  std::string_view sentence;
};
// Looked up by the exact action text. A caller that words its action differently gets the ordinary
// failure sentence instead.
constexpr MayHaveHappened kMayHaveHappened[] = {
    {"start the deployment", "The deployment may have started; check the service's deployments before starting another."},
    {"register the task definition",
     "A new revision may have been registered; check the family's revisions before registering it again."},
};

}  // namespace

bool is_ecs_arn(std::string_view text, std::string_view kind) {
  std::string_view pieces[6];
  std::string_view rest = text;
  // Splits at the first five colons only. The sixth piece keeps the rest with its colons, so
  // "task-definition/web:7" stays whole.
  for (int i = 0; i < 5; ++i) {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    pieces[i] = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  pieces[5] = rest;
  const auto [arn, partition, service, region, account, resource] = pieces;
  // A prefix test, so that partitions such as "aws-cn" and "aws-us-gov" pass as well as "aws".
  if (arn != "arn" || partition.size() < 3 || !partition.starts_with("aws") || service != "ecs") return false;
  if (region.empty() || region.size() > 32 || !all_of(region, is_region_byte) || region.front() == '-' ||
      region.back() == '-') {
    return false;
  }
  if (account.size() != 12 || !all_of(account, is_digit)) return false;
  // The length test must come before resource[kind.size()], which would otherwise read past the
  // end. The slash test keeps the kind "service" from matching "services/x".
  return resource.size() <= kMaxArnResourceBytes && resource.size() > kind.size() && resource.starts_with(kind) &&
         resource[kind.size()] == '/' && all_of(resource, is_resource_byte);
}

std::string parse_ecs_name(std::string_view text, std::string_view kind) {
  const std::string_view trimmed = trim_whitespace(text);
  if (is_ecs_name(trimmed) || is_ecs_arn(trimmed, kind)) return std::string(trimmed);
  throw UserError(fmt::format("Choose a valid ECS {}.", kind));
}

// An ARN has colons too, so it first reaches the family:revision test with "arn" as the family. It
// fails there because the rest is not all digits, and then gets the ARN check.
std::string parse_task_definition_ref(std::string_view text) {
  const std::string_view trimmed = trim_whitespace(text);
  const auto colon = trimmed.find(':');
  if (colon == std::string_view::npos) {
    if (is_ecs_name(trimmed)) return std::string(trimmed);
  } else {
    const std::string_view revision = trimmed.substr(colon + 1);
    // Digits are counted, not converted, so no number can overflow: "web:12345678901" fails on its
    // 11 digits.
    if (is_ecs_name(trimmed.substr(0, colon)) && revision.size() <= kMaxRevisionDigits && all_of(revision, is_digit)) {
      return std::string(trimmed);
    }
  }
  if (is_ecs_arn(trimmed, "task-definition")) return std::string(trimmed);
  throw UserError("Choose a valid task definition.");
}

std::string ecs_error_text(std::string_view action, std::string_view error_text, std::string_view code) {
  // Lower-cased once, so the words searched for below must be written in lower case.
  std::string t = ascii_lower(error_text);
  if (!code.empty()) {
    // With a code, sign-in and permission are decided by its class alone. A message that merely
    // mentions credentials then does not send the user to sign in.
    const aws::FailureClass by_code = aws::classify_code(code);
    if (by_code == aws::FailureClass::SignedOut) return signed_out();
    if (by_code == aws::FailureClass::Refused) return fmt::format("AWS profile lacks permission to {}.", action);
    // The code joins the text so that the searches below find, say, "ClusterNotFoundException"
    // when the message does not repeat it. The space keeps the two from forming a word together.
    t += ' ';
    t += ascii_lower(code);
  } else {
    if (has(t, "credentials") || has_word(t, "sso") || has(t, "expiredtoken") || has(t, "security token")) {
      return signed_out();
    }
    if (has(t, "accessdenied") || has(t, "not authorized")) {
      return fmt::format("AWS profile lacks permission to {}.", action);
    }
  }
  if (has(t, "clusternotfound")) return "Cluster not found in the selected region.";
  if (has(t, "servicenotfound") || has(t, "servicenotactive")) return "Service not found or no longer active.";
  if (has(t, "resourcenotfound")) return "The log stream does not exist yet, or logs have expired.";
  if (has(t, "throttl") || has(t, "rate exceeded")) {
    return fmt::format("AWS throttled the request to {}. Wait a moment and try again.", action);
  }
  // Reached when nothing above matched. The action is put in as it is, so it must read well after
  // "Could not".
  return fmt::format("Could not {}. Check the profile, region, and permissions.", action);
}

std::string ecs_sdk_error_text(std::string_view action, const aws::AwsError& error) {
  if (error.kind() == aws::AwsErrorKind::Credentials) {
    // Relies on credential_failure_text having a sentence for an error of this kind, since the
    // result is dereferenced untested.
    return *aws::credential_failure_text(error, "");
  }
  // Must come before the common texts: a write that may have gone through should not be reported
  // as a plain failure, which invites a second try. Other actions go on to the general wording.
  if (aws::outcome_unknown(error)) {
    for (const MayHaveHappened& m : kMayHaveHappened) {
      if (m.action == action) return std::string(m.sentence);
    }
  }
  if (auto text = aws::common_failure_text(error, action)) return *text;
  // Only a Service error passes its code on. An empty code makes ecs_error_text judge by the
  // words.
  const std::string code = error.kind() == aws::AwsErrorKind::Service ? error.code() : std::string();
  return ecs_error_text(action, error.full_text(), code);
}

// The pointer must hold an exception, since rethrowing a null one is undefined. Rethrowing lets
// the handlers pick by type, and they are tried in order, so the general one stays last.
std::string ecs_failure_text(std::string_view action, std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return ecs_sdk_error_text(action, e);
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return ecs_error_text(action, e.what());
  }
}

}  // namespace calderix::ecs
