/*
 * Picks the sentence for a failed object access, taking the error by value so that its own text
 * can be moved out.
 */
#include "records/s3_object_error.hpp"

namespace calderix {

std::string s3_object_error_text(S3ObjectError error) {
  if (std::holds_alternative<ObjectChanged>(error)) return "The S3 object changed since it was read.";
  if (std::holds_alternative<ObjectMissing>(error)) return "The encrypted file does not exist in S3.";
  return std::move(std::get<OtherFailure>(error).sentence);
}

}  // namespace calderix
