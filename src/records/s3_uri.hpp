// "s3://bucket/key" texts as the user types them, checked once for every feature that takes one.
#pragma once

#include <string>
#include <string_view>

namespace calderix {

struct S3Location {
  std::string bucket;
  std::string key;  // may be empty
};

// "s3://bucket/key", trimmed; throws UserError with the sentence for a bad URI, bucket or key.
S3Location parse_s3_uri(std::string_view text);
// As parse_s3_uri, and the key must name an object (not empty, not ending in "/").
S3Location parse_s3_object_uri(std::string_view text);

}  // namespace calderix
