// Copies inside S3 for one profile, reported with "transfer-progress": one object, or every
// object under a prefix (listed once to measure and once to copy; folder markers are neither
// counted nor copied). A destination inside the source prefix of the same bucket is not listed
// into the copy: keys under the destination prefix are left out, so the copy ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"

namespace calderix {
class Shell;
}

namespace calderix::s3 {

struct TransferProgress {
  std::string jobId;
  std::uint64_t bytesTransferred = 0;
  std::uint64_t totalBytes = 0;
  double speed = 0;
  std::string status = "active";
  std::optional<std::string> error;
  // A folder job's objects: done so far and in all (absent in the events of a single object).
  std::optional<std::uint64_t> objectsTransferred;
  std::optional<std::uint64_t> totalObjects;
};

void emit_transfer_progress(Shell& shell, const TransferProgress& progress);

Task<bool> copy_object_file(Shell& shell, std::string job_id, std::string profile, std::string source_bucket,
                            std::string source_key, std::string dest_bucket, std::string dest_key);
Task<bool> copy_objects_folder(Shell& shell, std::string job_id, std::string profile, std::string source_bucket,
                               std::string source_prefix, std::string dest_bucket, std::string dest_prefix);

// The CopySource of a transfer: bucket, "/", the key with "/" and unreserved bytes kept.
std::string transfer_copy_source(std::string_view bucket, std::string_view key);

}  // namespace calderix::s3
