/*
 * Finds the region of a bucket, then reads, checks and conditionally writes encrypted objects
 * through a client built for that region. A caller gets the client from s3_client_for_bucket and
 * hands it to the object calls. The ETag that a read or a HEAD returns can go back as the expected
 * ETag of a write, so that a change made in between comes out as ObjectChanged. AWS errors leave
 * the object calls as S3ObjectFailure with a sentence for the user. The region cache and the table
 * of file locks are shared by the whole process, each under its own mutex.
 */
#include "secrets/secrets_s3.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "aws/aws_error.hpp"
#include "aws/loaders.hpp"
#include "aws/names.hpp"
#include "aws/services.hpp"
#include "core/errors.hpp"
#include "core/text/time_text.hpp"
#include "s3/s3_requests.hpp"
#include "secrets/managed_file_checks.hpp"
#include "secrets/secrets_texts.hpp"

namespace calderix::secrets {
namespace {

// Keyed by (profile, bucket). The mutex guards the map alone and is not held while a request is
// awaited.
struct RegionCache {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::string> regions;
};
RegionCache& region_cache() {
  static RegionCache cache;
  return cache;
}

// An id stays in `held` from lock_managed_file until the last copy of its permit is gone.
struct LockTable {
  std::mutex mutex;
  std::set<std::string> held;
};
LockTable& lock_table() {
  static LockTable table;
  return table;
}

Task<aws::ServiceClient> secrets_s3_client(std::string profile, std::string region) {
  co_return aws::ServiceClient(co_await load_secrets_sdk_config(std::move(profile), std::move(region)), aws::services::s3);
}

// S3 gives the literal text "null" as the version id of an object stored without versioning, so
// that counts as no version, like a missing or empty header.
std::optional<std::string> version_of(const aws::RestResponse& r) {
  const std::string* v = r.header("x-amz-version-id");
  if (!v || v->empty() || *v == "null") return std::nullopt;
  return *v;
}

// A missing header becomes an empty string, so an empty etag means that the answer named none.
std::string etag_of(const aws::RestResponse& r) {
  const std::string* e = r.header("etag");
  return e ? *e : std::string();
}

// The identity of an object as its GET or HEAD answer's headers give it; the size from
// Content-Length, else the given one.
S3ObjectInfo object_info_of(const aws::RestResponse& answer, std::int64_t size) {
  S3ObjectInfo info;
  info.etag = etag_of(answer);
  info.version_id = version_of(answer);
  if (const std::string* lm = answer.header("last-modified")) {
    // A date that does not parse leaves last_modified unset. The division cuts to whole seconds:
    // 1500 ms becomes 1000 ms.
    if (auto ms = parse_http_date_ms(*lm))
      info.last_modified =
          format_iso8601(std::chrono::system_clock::time_point(std::chrono::milliseconds((*ms / 1000) * 1000)));
  }
  info.size = size;
  if (const std::string* cl = answer.header("content-length")) {
    try {
      // stoll throws on text that is no number and on one out of range; the size passed in then
      // stays.
      info.size = std::stoll(*cl);
    } catch (const std::exception&) {
    }
  }
  return info;
}

}  // namespace

// Both names are checked before the loader gets them. An empty region skips its check and is
// passed on empty.
Task<aws::SdkConfig> load_secrets_sdk_config(std::string profile, std::string region) {
  validate_secrets_profile(profile);
  if (!region.empty() && !aws::is_valid_region_name(region)) throw UserError("Choose a valid AWS region.");
  aws::ConfigLoader loader = aws::new_config_loader();
  loader.profile = std::move(profile);
  loader.region = std::move(region);
  co_return co_await loader.load();
}

// Answers from the cache when it can. Otherwise it asks for the bucket's location, then falls back
// to a HEAD of the bucket, and caches what it found. Two callers that miss at the same moment both
// probe and store under the same key.
Task<aws::ServiceClient> s3_client_for_bucket(std::string profile, std::string bucket) {
  std::optional<std::string> region;
  {
    // The inner block ends the lock before the first co_await; a std::mutex must be unlocked by
    // the thread that locked it, and a coroutine may resume on another.
    std::lock_guard lock(region_cache().mutex);
    auto it = region_cache().regions.find({profile, bucket});
    if (it != region_cache().regions.end()) region = it->second;
  }
  if (!region) {
    aws::ServiceClient probe = co_await secrets_s3_client(profile, "us-east-1");
    aws::RestRequest location;
    location.bucket = bucket;
    location.query = {{"location", ""}};
    std::exception_ptr location_error;
    try {
      aws::RestResponse answer = co_await probe.send(location);
      Json doc = answer.xml();
      std::string constraint = doc.is_string() ? doc.get<std::string>() : std::string();
      // S3 reports us-east-1 as an empty constraint and may report the old name "EU" for
      // eu-west-1. So "" gives us-east-1, "EU" gives eu-west-1, and "eu-central-1" stays as it is.
      region = constraint.empty() ? "us-east-1" : constraint == "EU" ? "eu-west-1" : constraint;
    } catch (const std::exception&) {
      location_error = std::current_exception();
    }
    // Asking for the location needs a permission of its own, so a profile refused there can still
    // learn the region from the headers of a HEAD answer.
    if (!region) {
      try {
        aws::RestRequest head;
        head.method = "HEAD";
        head.bucket = bucket;
        aws::RestResponse answer = co_await probe.send(head);
        const std::string* r = answer.header("x-amz-bucket-region");
        region = r && !r->empty() ? *r : std::string("us-east-1");
      } catch (const aws::AwsError& e) {
        // A redirect (301), a refusal (403) or a bad request (400) still names the region.
        const std::string* r = e.response_header("x-amz-bucket-region");
        if (r && !r->empty()) region = *r;
      } catch (const std::exception&) {
      }
    }
    // With no region here the location request must have thrown, so location_error is set. The
    // sentence describes that first failure, not the one of the HEAD.
    if (!region) throw UserError(secrets_failure_text("locate the bucket", profile, location_error));
    // The name came from an answer, so it is checked before it is cached or used for a client; a
    // bad one is not remembered.
    if (!aws::is_valid_region_name(*region)) throw UserError("S3 returned an invalid bucket region.");
    std::lock_guard lock(region_cache().mutex);
    region_cache().regions[{profile, bucket}] = *region;
  }
  co_return co_await secrets_s3_client(profile, *region);
}

Task<EncryptedObject> read_encrypted_object(const aws::ServiceClient& client, std::string profile, std::string bucket,
                                            std::string key, std::optional<std::string> version_id,
                                            std::optional<std::string> if_match) {
  aws::RestRequest request = s3::object_request("GET", bucket, key);
  if (version_id) request.query.emplace_back("versionId", *version_id);
  if (if_match) aws::set_header(request.headers, "If-Match", *if_match);
  // The body is collected here so a body past the cap stops the download.
  std::string body;
  bool too_large = false;
  aws::CallOptions options;
  // Returning false stops the download. The test runs before the append, so `body` does not grow
  // past the cap: with 1,048,000 bytes held, a chunk of 1,000 would make 1,049,000, over
  // 1,048,576, and is not added.
  options.sink = [&](std::string_view chunk) {
    if (body.size() + chunk.size() > kMaxEncryptedBytes) {
      too_large = true;
      return false;
    }
    body.append(chunk);
    return true;
  };
  aws::RestResponse answer;
  try {
    answer = co_await client.send(std::move(request), std::move(options));
  } catch (const aws::AwsError& e) {
    // Tested first, because a download stopped by the sink may surface as an AwsError, which would
    // otherwise be worded as a failed request.
    if (too_large) throw S3ObjectFailure(OtherFailure{"The encrypted file is larger than 1 MiB."});
    if (e.code() == "NoSuchKey") throw S3ObjectFailure(ObjectMissing{});
    if (e.code() == "PreconditionFailed") throw S3ObjectFailure(ObjectChanged{});
    if (e.kind() == aws::AwsErrorKind::Response && e.code().empty())
      throw S3ObjectFailure(OtherFailure{"Could not download the encrypted file."});
    throw S3ObjectFailure(OtherFailure{secrets_aws_error_text("read the encrypted file from S3", profile, e)});
  }
  // Covers the case where send returns normally although the sink stopped it.
  if (too_large) throw S3ObjectFailure(OtherFailure{"The encrypted file is larger than 1 MiB."});
  EncryptedObject out;
  out.info = object_info_of(answer, static_cast<std::int64_t>(body.size()));
  // info.size may come from Content-Length and differ from the bytes received, so both are held to
  // the cap. A negative length turns into a huge unsigned number and is refused too.
  if (static_cast<std::size_t>(out.info.size) > kMaxEncryptedBytes || body.size() > kMaxEncryptedBytes)
    throw S3ObjectFailure(OtherFailure{"The encrypted file is larger than 1 MiB."});
  out.bytes = std::move(body);
  co_return out;
}

Task<std::optional<S3ObjectInfo>> head_encrypted_object(const aws::ServiceClient& client, std::string profile,
                                                        std::string bucket, std::string key) {
  aws::RestResponse answer;
  try {
    answer = co_await client.send(s3::object_request("HEAD", bucket, key));
  } catch (const aws::AwsError& e) {
    // A HEAD answer has no body, so a missing object is known by its status alone.
    if (e.code() == "NoSuchKey" || e.code() == "NotFound" || e.http_status() == 404) co_return std::nullopt;
    throw S3ObjectFailure(OtherFailure{secrets_aws_error_text("read the encrypted file from S3", profile, e)});
  }
  // The 0 is what remains when the answer has no usable Content-Length.
  co_return object_info_of(answer, 0);
}

Task<S3ObjectInfo> put_encrypted_object(const aws::ServiceClient& client, std::string profile, std::string bucket,
                                        std::string key, std::string encrypted, std::optional<std::string> expected_etag) {
  // A text the read refuses would replace a good object with one nobody can open again.
  if (encrypted.size() > kMaxEncryptedBytes)
    throw UserError("The encrypted file would be larger than 1 MiB; nothing was written.");
  // Taken before the text is moved into the request body, as it is needed for the result.
  const auto size = static_cast<std::int64_t>(encrypted.size());
  aws::RestRequest request = s3::object_request("PUT", bucket, key);
  aws::set_header(request.headers, "Content-Type", "application/json");
  // With an expected ETag the write succeeds only over that very object; without one it succeeds
  // only when the key holds no object.
  if (expected_etag) aws::set_header(request.headers, "If-Match", *expected_etag);
  else aws::set_header(request.headers, "If-None-Match", "*");
  request.body = std::move(encrypted);
  aws::RestResponse answer;
  try {
    answer = co_await client.send(std::move(request));
  } catch (const aws::AwsError& e) {
    // S3 answers with the second code when another write to the key collides with this one. For
    // the caller both mean that the object is no longer as expected.
    if (e.code() == "PreconditionFailed" || e.code() == "ConditionalRequestConflict")
      throw S3ObjectFailure(ObjectChanged{});
    throw S3ObjectFailure(OtherFailure{secrets_aws_error_text("write the encrypted file to S3", profile, e)});
  }
  co_return S3ObjectInfo{etag_of(answer), version_of(answer), std::nullopt, size};
}

Task<std::optional<bool>> bucket_versioning_enabled(const aws::ServiceClient& client, std::string bucket) {
  aws::RestRequest request;
  request.bucket = std::move(bucket);
  request.query = {{"versioning", ""}};
  try {
    aws::RestResponse answer = co_await client.send(std::move(request));
    Json doc = answer.xml();
    // A bucket whose versioning was never set up has no Status, and a suspended one says
    // "Suspended"; both give false. A failed request gives none instead, so callers can tell "off"
    // from "unknown".
    co_return doc.is_object() && doc.contains("Status") && doc["Status"] == "Enabled";
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

FileLockPermit lock_managed_file(const std::string& id) {
  LockTable& table = lock_table();
  std::lock_guard lock(table.mutex);
  // insert reports false when the id is already held, so test and taking are one step under the
  // mutex.
  if (!table.held.insert(id).second) throw UserError("Another operation on this file is still running.");
  // A shared_ptr runs its deleter even for a null pointer, so the permit carries nothing but the
  // release. Copies share the lock, and it ends with the last of them.
  return FileLockPermit(nullptr, [id](void*) {
    std::lock_guard release(lock_table().mutex);
    lock_table().held.erase(id);
  });
}

void clear_bucket_region_cache() {
  std::lock_guard lock(region_cache().mutex);
  region_cache().regions.clear();
}

}  // namespace calderix::secrets
