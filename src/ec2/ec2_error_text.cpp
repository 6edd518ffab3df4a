/*
 * Rethrows the captured exception so that the order of the catch clauses picks the text. The
 * pointer must hold an exception, since rethrow_exception requires one. A UserError's message is
 * passed on unchanged.
 */
#include "ec2/ec2_error_text.hpp"

#include "aws/aws_error.hpp"
#include "aws/error_text.hpp"
#include "core/errors.hpp"

namespace calderix::ec2 {

std::string ec2_error_text(std::string_view action, std::string_view iam_action, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const aws::AwsError& e) {
    // A service error without a code, or whose code has no EC2 text, falls through to the shared
    // text below.
    if (e.kind() == aws::AwsErrorKind::Service && !e.code().empty()) {
      if (auto text = ec2_code_text(action, iam_action, e.code())) return *text;
    }
    return aws::aws_error_text(action, iam_action, e);
  } catch (const UserError& e) {
    return e.what();
  } catch (...) {
    return aws::error_text_of(std::current_exception(), action, iam_action);
  }
}

}  // namespace calderix::ec2
