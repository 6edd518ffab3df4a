// One object copied between profiles through this program: read with the source profile,
// written with the destination profile, reported with "transfer-progress". An object of up to
// 5 MiB goes in one PutObject; a larger one, or one whose size the source does not tell, is read
// one part at a time with ranged GetObject requests (pinned to the source's ETag, so a source
// replaced mid-way fails instead of mixing two versions) and stored as a multipart upload,
// which is aborted when a later step fails. At most one part is held in memory.
#pragma once

#include <string>

#include "core/runtime.hpp"

namespace calderix {
class Shell;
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

Task<bool> stream_transfer_object(Shell& shell, StreamTransfer transfer);

// The total size in a Content-Range answer ("bytes 0-9/1234" gives 1234); none when unknown.
std::optional<std::uint64_t> content_range_total(std::string_view header);

}  // namespace calderix::s3
