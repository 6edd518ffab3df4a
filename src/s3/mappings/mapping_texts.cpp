/*
 * Turns a caught AWS failure into one sentence for the user. The exception is first offered to the
 * credential texts, then rethrown to collect a lowercased code and message, and the first matching
 * group of substrings picks the sentence.
 */
#include "s3/mappings/mapping_texts.hpp"

#include <fmt/format.h>

#include "aws/aws_error.hpp"
#include "aws/error_text.hpp"
#include "aws/failure_class.hpp"
#include "core/text/ascii.hpp"

namespace calderix::s3::mappings {

namespace {
bool contains_text(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }
}  // namespace

std::string no_profile_for_account(std::string_view account) {
  return fmt::format("No local AWS profile signs in to account {}.", account);
}

// `failure` must hold an exception, because rethrowing a null pointer is undefined. `action` has
// to be a bare verb phrase, since it follows both "permission to" and "Could not".
std::string mapping_error_text(std::string_view action, std::exception_ptr failure) {
  if (auto credentials = aws::credential_failure_text(failure, "")) {
    return *credentials;
  }
  std::string code;
  std::string text;
  bool signed_out = false;
  std::string profile;
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    code = ascii_lower(e.code());
    text = ascii_lower(e.full_text());
    // Signing out is told by AWS's code, or by our own credential loading; a service message
    // naming an "sso" role or "credentials" table says nothing about it.
    signed_out = aws::is_sign_in_error(e);
    profile = e.profile();
  } catch (const std::exception& e) {
    // Without an AWS code, the "not authorized" test below is the only one that can still pick a
    // specific sentence.
    text = ascii_lower(e.what());
  } catch (...) {
  }
  if (signed_out || contains_text(code, "expiredtoken")) {
    return aws::sign_in_text(profile, aws::SsoTokenState::Unknown);
  }
  if (contains_text(code, "accessdenied") || contains_text(code, "authorization") || contains_text(text, "not authorized")) {
    return fmt::format("AWS profile lacks permission to {}.", action);
  }
  if (contains_text(code, "nosuchbucket")) return "The bucket does not exist or is not visible to this profile.";
  // Substrings cover the spellings of different services: "ResourceNotFoundException" contains
  // "notfound", and "AWS.SimpleQueueService.NonExistentQueue" contains "nonexistent".
  if (contains_text(code, "notfound") || contains_text(code, "nonexistent")) {
    return fmt::format("Could not {}: the resource was not found.", action);
  }
  return fmt::format("Could not {}. Check the profile and its permissions.", action);
}

}  // namespace calderix::s3::mappings
