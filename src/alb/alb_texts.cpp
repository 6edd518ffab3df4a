#include "alb/alb_texts.hpp"

#include <optional>

#include "aws/aws_error.hpp"
#include "core/errors.hpp"
#include "core/text/ascii.hpp"
#include "ecs/ecs_texts.hpp"

namespace calderix::alb {

namespace {
bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// The sentences of this feature's own: AWS's error code decides where there is one, the words of
// the text only for a failure that came without a code.
std::optional<std::string> own_sentence(std::string_view code, std::string_view text) {
  const std::string lower_code = ascii_lower(code);
  const std::string lower = ascii_lower(text);
  const std::string_view decider = code.empty() ? std::string_view(lower) : std::string_view(lower_code);
  if (has(decider, "loadbalancernotfound")) return "Load balancer not found in the selected region.";
  if (has(decider, "nosuchbucket")) return "The access-log bucket configured on this load balancer does not exist.";
  const bool refused = code.empty() ? has(lower, "accessdenied") || has(lower, "not authorized") : has(lower_code, "accessdenied");
  if (refused && has(lower, "kms")) return "AWS profile cannot decrypt the access-log files (KMS key permission missing).";
  return std::nullopt;
}
}  // namespace

std::string alb_error_text(std::string_view action, std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    const std::string code = e.kind() == aws::AwsErrorKind::Service ? e.code() : std::string();
    if (auto own = own_sentence(code, e.full_text())) return *own;
    return ecs::ecs_sdk_error_text(action, e);
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::exception& e) {
    if (auto own = own_sentence({}, e.what())) return *own;
    return ecs::ecs_error_text(action, e.what());
  } catch (...) {
    return ecs::ecs_error_text(action, "unknown failure");
  }
}

}  // namespace calderix::alb
