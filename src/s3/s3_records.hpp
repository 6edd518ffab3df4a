// The records of the S3 browser as the pages read them. The listing records keep snake_case
// keys (`next_continuation_token`, `last_modified`, `is_folder`, `storage_class`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json_fwd.hpp"

namespace calderix::s3 {

// One listed object or folder. A folder built from a common prefix has size 0, an empty
// last_modified and no storage class; an object without a date shows "Unknown".
struct S3ObjectEntry {
  std::string key;
  std::int64_t size = 0;
  std::string last_modified;
  bool is_folder = false;
  std::optional<std::string> storage_class;
};

struct ObjectListing {
  bool success = true;
  std::vector<S3ObjectEntry> objects;
  std::string message;
  std::optional<std::string> next_continuation_token;
};

struct ProfileBuckets {
  std::string profile;
  std::string region;
  std::vector<std::string> buckets;
  // Names in the answer that no bucket can have (outside 3 to 63 characters): left out, and said.
  std::uint64_t refused = 0;
  std::optional<std::string> note;
};

// The records as JSON, keys in the order above.
Json to_json(const S3ObjectEntry& entry);
Json to_json(const std::vector<S3ObjectEntry>& entries);
Json to_json(const ObjectListing& listing);
Json to_json(const ProfileBuckets& buckets);

// A time in milliseconds since the Unix epoch as the browser shows it: RFC 3339 in UTC,
// "2024-05-01T12:34:56Z", with the fraction of a second when there is one
// ("2024-05-01T12:34:56.5Z"); outside the years 1 to 9999, whole seconds since the epoch.
std::string date_text(std::int64_t epoch_ms);

}  // namespace calderix::s3
