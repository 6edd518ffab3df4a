// How a read or conditional write of a managed secrets file's S3 object failed, and the
// sentence the pages show for it.
#pragma once

#include <string>
#include <variant>

namespace calderix {

// S3 refused a conditional request: the object is no longer the version that was read.
struct ObjectChanged {};
// The object does not exist.
struct ObjectMissing {};
// Anything else, with its sentence for the user.
struct OtherFailure {
  std::string sentence;
};

using S3ObjectError = std::variant<ObjectChanged, ObjectMissing, OtherFailure>;

std::string s3_object_error_text(S3ObjectError error);

}  // namespace calderix
