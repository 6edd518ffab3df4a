// The S3 side of a managed file: a client in the bucket's own region (found once per profile
// and bucket), the encrypted object read with its identity and written back with a conditional
// write, the bucket's versioning, and the per-file lock that keeps two changing operations on
// one file apart. Encrypted objects are capped at 1 MiB both ways.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "aws/client.hpp"
#include "core/codec/describe.hpp"
#include "core/runtime.hpp"
#include "core/errors.hpp"
#include "records/s3_object_error.hpp"

namespace calderix::secrets {

struct S3ObjectInfo {
  std::string etag;
  std::optional<std::string> version_id;
  std::optional<std::string> last_modified;
  std::int64_t size = 0;
};

// A read or write that failed as S3ObjectError says; what() is its sentence.
class S3ObjectFailure : public UserError {
 public:
  explicit S3ObjectFailure(S3ObjectError error) : UserError(s3_object_error_text(error)), error(std::move(error)) {}
  bool changed() const { return std::holds_alternative<ObjectChanged>(error); }
  S3ObjectError error;
};

// The AWS configuration of a secrets request: the profile checked, the region checked when
// given (empty: the profile's own). Throws UserError with the sentence for a bad name.
Task<aws::SdkConfig> load_secrets_sdk_config(std::string profile, std::string region);

// An S3 client of the profile in the bucket's region. Throws UserError.
Task<aws::ServiceClient> s3_client_for_bucket(std::string profile, std::string bucket);

struct EncryptedObject {
  std::string bytes;
  S3ObjectInfo info;
};

// GetObject (optionally a version, optionally If-Match). Throws S3ObjectFailure.
Task<EncryptedObject> read_encrypted_object(const aws::ServiceClient& client, std::string profile, std::string bucket,
                                            std::string key, std::optional<std::string> version_id,
                                            std::optional<std::string> if_match);

// HeadObject: the object's identity without its body; none when there is no object. Throws
// S3ObjectFailure for any other failure.
Task<std::optional<S3ObjectInfo>> head_encrypted_object(const aws::ServiceClient& client, std::string profile,
                                                        std::string bucket, std::string key);

// PutObject with If-Match (expected ETag) or If-None-Match "*" (new object). An encrypted text
// over 1 MiB is refused before anything is sent: it could never be read back. Throws
// S3ObjectFailure or UserError.
Task<S3ObjectInfo> put_encrypted_object(const aws::ServiceClient& client, std::string profile, std::string bucket,
                                        std::string key, std::string encrypted, std::optional<std::string> expected_etag);

// true, false, or none when it could not be read.
Task<std::optional<bool>> bucket_versioning_enabled(const aws::ServiceClient& client, std::string bucket);

// Held for the whole run of a command that changes a managed file; released when dropped.
using FileLockPermit = std::shared_ptr<void>;
// Takes the file's lock without waiting: "Another operation on this file is still running.".
FileLockPermit lock_managed_file(const std::string& id);

// Forgets the cached bucket regions (tests).
void clear_bucket_region_cache();

}  // namespace calderix::secrets

CALDERIX_RECORD(calderix::secrets::S3ObjectInfo, "S3ObjectInfo", false, required("etag", &A::etag),
                optional("versionId", &A::version_id), optional("lastModified", &A::last_modified),
                required("size", &A::size));
