// One object copied between profiles through this program: read with the source profile,
// written with the destination profile, reported with "transfer-progress". An object of up to
// 5 MiB goes in one PutObject; a larger one, or one whose size the source does not tell, is read
// one part at a time with ranged GetObject requests (pinned to the source's ETag, so a source
// replaced mid-way fails instead of mixing two versions) and stored as a multipart upload,
// which is aborted when a later step fails. At most one part is held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime.hpp"

namespace calderix {
class Shell;
}
namespace calderix::aws {
class ServiceClient;
}

namespace calderix::s3 {

struct StreamTransfer {
  std::string job_id;
  std::string source_profile;
  std::string source_bucket;
  std::string source_key;
  std::string dest_profile;
  std::string dest_bucket;
  std::string dest_key;
};

// One object as its own job: "active" events as its bytes arrive, one "completed" at its end.
Task<bool> stream_transfer_object(Shell& shell, StreamTransfer transfer);

// Bytes of one object received so far, and its size (0 while unknown).
using StreamProgress = std::function<void(std::uint64_t transferred, std::uint64_t total)>;

// Streams one object between the two clients and answers its size; sends no event of its own
// (progress is told to the caller). Throws the command's sentence as a UserError.
Task<std::uint64_t> stream_one_object(const aws::ServiceClient& source, const aws::ServiceClient& dest,
                                      const StreamTransfer& t, const StreamProgress& progress);

// A folder between profiles as one job: every object below source_prefix (sub-folders included,
// folder markers left out), listed to the end, each streamed to dest_prefix followed by the rest
// of its key. Listed once to measure (objects and bytes) and once to copy; "active" events carry
// the bytes and objects done so far, and ONE "completed" event follows the last object. The first
// failure ends the job with its sentence (objects copied before it stay).
struct FolderTransferDone {
  std::uint64_t objects = 0;
  std::uint64_t bytes = 0;
};
Task<FolderTransferDone> stream_transfer_folder(Shell& shell, StreamTransfer transfer);

// The total size in a Content-Range answer ("bytes 0-9/1234" gives 1234); none when unknown.
std::optional<std::uint64_t> content_range_total(std::string_view header);

}  // namespace calderix::s3
