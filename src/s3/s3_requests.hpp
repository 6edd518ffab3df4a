// The S3 operations of the browser on one client: listings read into plain records, object
// requests with their keys encoded once. Failures throw aws::AwsError; the commands turn
// them into their sentences.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "aws/client.hpp"
#include "s3/s3_records.hpp"

namespace calderix::s3 {

// One Contents element of a listing, each part as S3 gave it (absent when S3 left it out).
struct ListedObject {
  std::optional<std::string> key;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> last_modified_ms;
  std::optional<std::string> storage_class;
};

struct ListPage {
  std::vector<ListedObject> contents;
  std::vector<std::string> common_prefixes;
  bool truncated = false;
  std::optional<std::string> next_token;
};

struct ListRequest {
  std::string bucket;
  std::optional<std::string> prefix;
  std::optional<std::string> delimiter;
  std::optional<std::string> token;
  std::optional<std::int64_t> max_keys;
};

// One ListObjectsV2 page. Every listing asks S3 to URL-encode its keys (encoding-type=url: XML
// cannot carry every byte a key may hold, a carriage return comes back as a line feed), and the
// keys and prefixes of the answer are decoded.
Task<ListPage> list_page(const aws::ServiceClient& client, const ListRequest& request);
// Reads the ListObjectsV2 answer document; decodes keys and prefixes when it says EncodingType url.
ListPage parse_list_page(std::string_view xml);

// How far a listing read to its end may go before it is cut: keys listed and time spent.
struct ListBounds {
  std::uint64_t max_keys = 0;  // 0: no bound
  std::chrono::nanoseconds max_time{0};  // 0: no bound
};

// Why a listing that was to be read to its end stopped before it: S3 sent a continuation token
// it had sent before (a listing that would never end or that loops), or a bound was reached.
// what() is the sentence the user reads.
class ListingCut : public std::runtime_error {
 public:
  enum class Reason { repeated_token, key_bound, time_bound };
  ListingCut(Reason reason, std::uint64_t keys, std::string sentence)
      : std::runtime_error(std::move(sentence)), reason_(reason), keys_(keys) {}
  Reason reason() const { return reason_; }
  std::uint64_t keys() const { return keys_; }

 private:
  Reason reason_;
  std::uint64_t keys_;
};

// ListBuckets: the names in S3's order. A name no bucket can have (outside 3 to 63 characters,
// empty included) is left out and counted in `refused`, so a hostile answer cannot reach a view.
struct BucketNames {
  std::vector<std::string> names;
  std::uint64_t refused = 0;
};
Task<BucketNames> list_bucket_names(const aws::ServiceClient& client);

bool is_bucket_name_length(std::string_view name);

// Every page of a listing, in order, to the end; on_page may stop early by returning false.
// Throws ListingCut when S3 repeats a continuation token, or when a bound is reached before the
// end: a listing that stops there is never taken as complete.
Task<void> list_all(const aws::ServiceClient& client, ListRequest request,
                    const std::function<bool(const ListPage&)>& on_page, ListBounds bounds = {});

// Remembers the continuation tokens of one listing: a token seen before throws ListingCut.
class TokenGuard {
 public:
  void check(const std::string& token, std::uint64_t keys_so_far);

 private:
  std::unordered_set<std::string> seen_;
};

// The entry of a listed object whose key is known: is_folder when the key ends with "/".
S3ObjectEntry entry_of(const ListedObject& object);

// "bucket/" and the key with every byte but the unreserved ones and "/" percent-encoded.
std::string copy_source(std::string_view bucket, std::string_view key);

// A request naming one object of a bucket.
aws::RestRequest object_request(std::string method, std::string bucket, std::string_view key);

// CopyObject within a bucket; metadata given: replace the copy's user metadata with it.
Task<void> copy_object(const aws::ServiceClient& client, const std::string& bucket, std::string_view source_key,
                       std::string_view dest_key,
                       const std::optional<std::map<std::string, std::string>>& metadata = std::nullopt);
Task<void> delete_object(const aws::ServiceClient& client, const std::string& bucket, std::string_view key);
Task<void> put_object(const aws::ServiceClient& client, const std::string& bucket, std::string_view key,
                      std::string body);

}  // namespace calderix::s3
