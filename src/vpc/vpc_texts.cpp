/*
 * Turns a failed AWS call into one sentence for the user. flow_log_failure_text sorts the
 * exception by type, flow_log_sdk_error_text tries the shared AWS sentences first, and
 * flow_log_error_text makes the final choice from code and text. Its checks run from specific to
 * general, ending in a sentence that fits any action.
 */
#include "vpc/vpc_texts.hpp"

#include <fmt/format.h>

#include "aws/fault_text.hpp"
#include "aws/failure_class.hpp"
#include "core/errors.hpp"
#include "core/text/ascii.hpp"

namespace calderix::vpc {

namespace {

bool text_has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// `word` standing on its own: no letter or digit right before or after it.
bool text_has_word(std::string_view text, std::string_view word) {
  // After a rejected hit the search resumes one byte further on, so "association sso" still
  // matches at its second "sso". An underscore is not a word byte, so "sso_x" matches as well.
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    const auto end = at + word.size();
    if ((at == 0 || !is_word_byte(text[at - 1])) && (end == text.size() || !is_word_byte(text[end]))) return true;
  }
  return false;
}

}  // namespace

std::string flow_log_error_text(std::string_view action, std::string_view error_text, std::string_view code) {
  std::string t = ascii_lower(error_text);
  if (!code.empty()) {
    const aws::FailureClass by_code = aws::classify_code(code);
    if (by_code == aws::FailureClass::SignedOut) return aws::kNotAuthenticatedText;
    if (by_code == aws::FailureClass::Refused) return fmt::format("AWS profile lacks permission to {}.", action);
    // The code joins the text, so the checks further down find their word in either one; the space
    // keeps the two from forming a false match where they meet.
    t += ' ';
    t += ascii_lower(code);
  } else {
    if (text_has(t, "credentials") || text_has_word(t, "sso") || text_has(t, "expiredtoken") ||
        text_has(t, "invalidclienttokenid") || text_has(t, "unrecognizedclient")) {
      return aws::kNotAuthenticatedText;
    }
    if (text_has(t, "accessdenied") || text_has(t, "unauthorized") || text_has(t, "not authorized")) {
      return fmt::format("AWS profile lacks permission to {}.", action);
    }
  }
  if (text_has(t, "limitexceeded") || text_has(t, "throttl")) {
    return fmt::format("AWS is throttling requests to {}. Wait a moment and try again.", action);
  }
  if (text_has(t, "malformedquery")) return "Logs Insights rejected the generated query for this flow log format.";
  if (text_has(t, "resourcenotfound")) {
    return "The flow log's CloudWatch log group was not found. It may not have received any records yet.";
  }
  return fmt::format("Could not {}. Check the profile, region, and permissions.", action);
}

std::string flow_log_sdk_error_text(std::string_view action, const aws::AwsError& error) {
  if (auto text = aws::common_failure_text(error, action)) return *text;
  // Other kinds pass an empty code, which sends them to the branch that judges by words alone.
  const std::string code = error.kind() == aws::AwsErrorKind::Service ? error.code() : std::string();
  return flow_log_error_text(action, error.full_text(), code);
}

std::string flow_log_failure_text(std::string_view action, std::exception_ptr failure) {
  try {
    // The pointer must hold an exception. The AwsError and UserError handlers have to stay ahead
    // of the std::exception one, which would otherwise take whatever derives from it; a thrown
    // value of another type leaves this function.
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    return flow_log_sdk_error_text(action, e);
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return flow_log_error_text(action, e.what());
  }
}

}  // namespace calderix::vpc
