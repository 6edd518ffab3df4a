#include "alb/alb_texts.hpp"

#include "aws/aws_error.hpp"
#include "core/errors.hpp"
#include "core/text/ascii.hpp"
#include "ecs/ecs_texts.hpp"

namespace calderix::alb {

namespace {
bool has(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }
}  // namespace

std::string alb_error_text(std::string_view action, std::exception_ptr failure) {
  std::string code, full;
  try {
    std::rethrow_exception(failure);
  } catch (const aws::AwsError& e) {
    if (e.kind() == aws::AwsErrorKind::Service) code = e.code();
    full = e.full_text();
  } catch (const UserError& e) {
    return e.what();
  } catch (const std::exception& e) {
    full = e.what();
  }
  const std::string lower_code = ascii_lower(code);
  const std::string lower = ascii_lower(full);
  if (has(lower_code, "loadbalancernotfound") || (code.empty() && has(lower, "loadbalancernotfound")))
    return "Load balancer not found in the selected region.";
  if (lower_code == "nosuchbucket" || (code.empty() && has(lower, "nosuchbucket")))
    return "The access-log bucket configured on this load balancer does not exist.";
  const bool refused = has(lower_code, "accessdenied") || (code.empty() && (has(lower, "accessdenied") || has(lower, "not authorized")));
  if (refused && has(lower, "kms")) return "AWS profile cannot decrypt the access-log files (KMS key permission missing).";
  return ecs::ecs_error_text(action, full, code);
}

}  // namespace calderix::alb
