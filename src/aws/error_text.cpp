/*
 * Turns a failed AWS request into the one sentence a command shows. Two mappers do this, a general
 * one and one that names the profile, and each has a form for an AwsError and a form for loose
 * texts. The AwsError forms first ask the shared fault sentences, and only what those leave
 * unanswered reaches the mapper's own table. In both tables the order of the tests matters, since
 * an error can fit several rows and the first match answers.
 */
#include "aws/error_text.hpp"

#include <fmt/format.h>

#include "aws/failure_class.hpp"
#include "aws/fault_text.hpp"
#include "core/text/ascii.hpp"
#include "core/errors.hpp"

namespace calderix::aws {

namespace {
bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }
}  // namespace

// Callers holding an AwsError should use the other overload: it answers credential failures and
// AWS's expired-key codes before this table, with sentences that can name the profile. The sign-in
// row here serves callers that have only the texts.
std::string aws_error_text(std::string_view action, std::string_view iam_action, const std::optional<std::string>& code,
                           std::string_view full_text, AwsErrorKind kind) {
  const std::string t = ascii_lower(full_text);
  // The code keeps its case, so apart from classify_code the comparisons below are exact. An empty
  // code counts the same as none.
  const std::string c = code.value_or("");
  // A refusal met while loading credentials (STS refusing the profile's role) is a credential
  // failure, not a missing permission for the action.
  const bool refused_words = kind != AwsErrorKind::Credentials && (has(t, "not authorized") || has(t, "accessdenied"));
  // The search by part catches both "AccessDenied" and "AccessDeniedException". The refusal words
  // count even when AWS sent some other code.
  if (has(c, "AccessDenied") || c == "NotAuthorizedException" || refused_words) {
    return fmt::format("This AWS profile lacks permission to {}. Grant {}.", action, iam_action);
  }
  bool own_credentials_error = c.empty() && kind == AwsErrorKind::Credentials &&
                               (has(t, "credentials") || has(t, "sso") || has(t, "token has expired"));
  if ((!c.empty() && classify_code(c) == FailureClass::SignedOut) || own_credentials_error) {
    return kNotAuthenticatedText;
  }
  if (has(c, "Throttl") || c == "LimitExceededException") {
    return fmt::format("AWS is throttling requests to {}. Wait a moment and try again.", action);
  }
  if (c == "DBClusterNotFoundFault" || c == "DBInstanceNotFound" || c == "DBInstanceNotFoundFault") {
    return "The database was not found. Refresh the RDS targets and try again.";
  }
  // The prefix limits this row to Performance Insights actions such as "pi:GetResourceMetrics";
  // the same code from another service falls through to the general sentence. fault_text.cpp does
  // not list InvalidArgumentException among the codes whose message is quoted, so the error does
  // get this far.
  if (c == "InvalidArgumentException" && iam_action.size() > 2 && iam_action.substr(0, 3) == "pi:") {
    return "Performance Insights rejected the request. Check that it is enabled on this instance and that the "
           "range is within its retention period.";
  }
  // An AwsError of kind DispatchFailure or TimedOut was answered earlier, so these words matter
  // for loose text, such as the what() of another exception.
  if (has(t, "dispatch failure") || has(t, "timed out")) {
    return fmt::format("Could not reach AWS to {}. Check your network connection.", action);
  }
  return fmt::format("Could not {}. Check the profile, region and permissions.", action);
}

// From the most telling source to the least: the shared faults, then AWS's own message about an
// invalid request, then the table. A ValidationException without a message gives nothing in the
// second step and goes on to the table.
std::string aws_error_text(std::string_view action, std::string_view iam_action, const AwsError& error) {
  if (auto text = common_failure_text(error, action)) return *text;
  if (auto text = service_message_text(error, action)) return *text;
  return aws_error_text(action, iam_action, error.code_opt(), error.full_text(), error.kind());
}

namespace {

// detail: what the general sentence shows when AWS gave no code.
std::string profile_text(std::string_view profile, std::string_view action, const std::optional<std::string>& code,
                         const std::optional<std::string>& message, std::string_view full_text, AwsErrorKind kind,
                         std::string_view no_code_detail) {
  // Unlike in the general mapper the code is lowered here, so the literals it is compared with
  // must be lower case.
  const std::string c = ascii_lower(code.value_or(""));
  const std::string t = ascii_lower(full_text);
  bool signed_out;
  // Once there is a code it alone decides, and the text is not searched for sign-in words.
  if (code) {
    signed_out = c == "expiredtoken" || c == "expiredtokenexception" || c == "invalidclienttokenid" ||
                 c == "unrecognizedclientexception";
  } else {
    signed_out = kind == AwsErrorKind::Credentials && (has(t, "credential") || has(t, "sso") || has(t, "token"));
  }
  if (has(c, "toomanyrequests") || has(c, "throttl")) {
    // The action is matched as a whole phrase, here and for the hints below. A caller that rewords
    // it loses the special sentence and gets the general one.
    if (action == "invoke Lambda function") {
      return "Function is busy (reserved concurrency reached or the account is throttled). Wait for the running "
             "invocation to finish, then try again.";
    }
    return fmt::format("AWS is throttling requests to {}. Wait a moment, then try again.", action);
  }
  if (signed_out) {
    // Only texts reach this function, so what was found of the SSO token is not known here.
    return sign_in_text(profile, SsoTokenState::Unknown);
  }
  if (has(c, "accessdenied") || has(t, "not authorized")) {
    std::string_view hint = "Update the profile's IAM permissions and try again.";
    if (action == "list Lambda functions") hint = "Grant lambda:ListFunctions on all resources.";
    else if (action == "invoke Lambda function") hint = "Grant lambda:InvokeFunction on the selected function.";
    else if (action == "load Lambda log stream") hint = "Grant logs:GetLogEvents on the selected log stream.";
    else if (action == "list Lambda log streams") hint = "Grant logs:DescribeLogStreams on the log group.";
    else if (action == "start CloudWatch Live Tail")
      hint = "Grant logs:DescribeLogGroups, logs:StartLiveTail, and logs:StopLiveTail.";
    return fmt::format("AWS profile '{}' does not have permission to {}. {}", profile, action, hint);
  }
  std::string detail;
  // Code "X" with message "m" reads "X: m". A message without a code is not used; no_code_detail
  // stands in its place.
  if (code && message) detail = *code + ": " + *message;
  else if (code) detail = *code;
  else detail = std::string(no_code_detail);
  return fmt::format("Could not {} for AWS profile '{}': {}", action, profile, detail);
}

}  // namespace

std::string profile_aws_error_text(std::string_view profile, std::string_view action,
                                   const std::optional<std::string>& code, const std::optional<std::string>& message,
                                   std::string_view full_text, AwsErrorKind kind) {
  // The full text serves twice: it is searched for words, and it is the detail shown when there is
  // no code.
  return profile_text(profile, action, code, message, full_text, kind, full_text);
}

std::string profile_aws_error_text(std::string_view profile, std::string_view action, const AwsError& error) {
  if (auto text = common_failure_text(error, action, profile)) return *text;
  std::optional<std::string> message;
  // An empty message is passed as none, so the sentence ends with the code alone and not with
  // "code: ".
  if (error.code_opt() && !error.message().empty()) message = error.message();
  return profile_text(profile, action, error.code_opt(), message, error.full_text(), error.kind(), error.detail());
}

bool is_sign_in_error(const AwsError& error) {
  // Credential loading fails for many reasons; a missing profile or a failed credential_process is
  // NoCredentials and gives false here.
  if (error.kind() == AwsErrorKind::Credentials) return classify_failure(error) == FailureClass::SignedOut;
  // Keys, the environment or a credential_process refused: signing in does not mend them.
  if (error.kind() != AwsErrorKind::Service || !sign_in_mends(error.credential_origin())) return false;
  static constexpr std::string_view kCodes[] = {"ExpiredToken", "ExpiredTokenException", "InvalidClientTokenId",
                                                "UnrecognizedClientException", "AuthFailure"};
  for (auto code : kCodes) {
    if (error.code() == code) return true;
  }
  return false;
}

// The pointer must hold an exception, since rethrowing a null one is undefined. The clauses run
// from the specific types to std::exception, which would otherwise catch any type derived from it.
std::string error_text_of(std::exception_ptr error, std::string_view action, std::string_view iam_action) {
  try {
    std::rethrow_exception(error);
  } catch (const AwsError& e) {
    return aws_error_text(action, iam_action, e);
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::exception& e) {
    // The kind Response keeps the word "credentials" or "sso" in a foreign exception's text from
    // being read as a sign-in problem, as that row asks for kind Credentials.
    return aws_error_text(action, iam_action, std::nullopt, e.what(), AwsErrorKind::Response);
  }
}

}  // namespace calderix::aws
