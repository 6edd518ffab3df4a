// One folder level of a bucket for the S3 location picker of the secrets pages: the
// sub-folders and the objects directly at that level, one listing page at a time, through the
// S3 browser's listing on a client in the bucket's region. Reads the listing only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/runtime.hpp"
#include "s3/s3_requests.hpp"

namespace calderix::secrets {

struct S3PickerObject {
  std::string key;
  std::int64_t size = 0;
  std::optional<std::string> last_modified;
};

struct S3PickerPage {
  std::string bucket;
  std::string prefix;
  std::vector<std::string> folders;
  std::vector<S3PickerObject> objects;
  std::optional<std::string> next_token;
};

// The objects of a listing as the picker shows them: keyless entries and folder placeholders
// (keys ending in "/") left out, a missing size as 0, the time as RFC 3339 UTC text.
std::vector<S3PickerObject> collect_picker_objects(const std::vector<s3::ListedObject>& listed);

// Throws UserError with the sentence for the user.
Task<S3PickerPage> s3_uri_picker_browse(std::string profile, std::string bucket, std::string prefix,
                                        std::optional<std::string> continuation_token);

}  // namespace calderix::secrets

CALDERIX_RECORD(calderix::secrets::S3PickerObject, "S3PickerObject", false, required("key", &A::key),
                required("size", &A::size), optional("lastModified", &A::last_modified));
CALDERIX_RECORD(calderix::secrets::S3PickerPage, "S3PickerPage", false, required("bucket", &A::bucket),
                required("prefix", &A::prefix), required("folders", &A::folders), required("objects", &A::objects),
                optional("nextToken", &A::next_token));
