// The browsing commands of the S3 workspace: one folder level, one page of every key below a
// prefix, search by file name or glob, folder sizes and the buckets of a profile. Each takes
// a fresh S3 client of the profile (the bucket list uses the per-profile cache) and throws
// UserError with its sentence when S3 refuses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "aws/loaders.hpp"
#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "s3/s3_requests.hpp"

namespace calderix::s3 {

// ObjectListing of one level below prefix: folders first, then objects (marker keys ending
// with "/" left out); the page continuation_token names (the first without one). The answer's
// next_continuation_token names the next page; the folder view asks for it as the user scrolls.
Task<Json> list_objects(std::string profile, std::string bucket, std::string prefix,
                        std::optional<std::string> continuation_token = std::nullopt);

// ObjectListing of one page of every key below prefix, folder markers included.
Task<Json> list_objects_recursive(std::string profile, std::string bucket, std::string prefix,
                                  std::optional<std::string> continuation_token, std::optional<std::int32_t> max_keys);

// How far the listings that read a whole prefix for the browser may go: a glob search and a
// folder size stop there with a sentence rather than follow a listing without end.
struct BrowseBounds {
  ListBounds search{.max_keys = 500000, .max_time = std::chrono::seconds(60)};
  ListBounds folder_size{.max_keys = 2000000, .max_time = std::chrono::seconds(120)};
};
// Process-wide; tests narrow it.
BrowseBounds& browse_bounds();

// Objects whose file name contains query (any case; the pages that cross 5,000 scanned keys
// end the scan), or whose whole key matches the glob pattern query (every page below its
// literal prefix, within the search bound).
Task<Json> search_objects(std::string profile, std::string bucket, std::string query, bool glob);

// For each folder directly below prefix, the bytes of every object beneath it (within the
// folder-size bound; past it, a sentence and no sizes).
Task<Json> calculate_folder_size(std::string profile, std::string bucket, std::string prefix);

// ProfileBuckets: the bucket names of the profile and its region.
Task<Json> list_aws_profile_buckets(aws::AwsProfileClientState& state, std::string profile);

// Unicode lower case of a UTF-8 text (invalid bytes kept as they are).
std::string lower_case(std::string_view text);

// The part of a key after its last "/" (the whole key without one; empty after a trailing "/").
std::string_view file_name_of(std::string_view key);

// Substring mode stops after the page on which the scanned count reaches this.
inline constexpr std::uint32_t kSearchScanLimit = 5000;

}  // namespace calderix::s3
