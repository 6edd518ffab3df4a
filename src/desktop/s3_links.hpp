// `s3://` links opened from other programs: the slot that keeps the latest accepted link
// with an id that grows by one for each, so a page can tell a new link from a handled one.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/codec/describe.hpp"

namespace calderix::desktop {

// Written as {"id":…,"uri":…}.
struct PendingS3Link {
  std::uint64_t id = 0;
  std::string uri;
};

inline constexpr std::size_t kMaxS3LinkBytes = 16384;

class S3LinkState {
 public:
  // Keeps the text as the latest link when it is an `s3://` address of 5 to 16,384 bytes.
  std::optional<PendingS3Link> accept(std::string_view text);
  // The latest accepted link; the slot is not changed.
  std::optional<PendingS3Link> pending() const;

 private:
  mutable std::mutex mu_;
  std::optional<PendingS3Link> link_;
};

}  // namespace calderix::desktop

CALDERIX_RECORD(calderix::desktop::PendingS3Link, "PendingS3Link", false,
                required("id", &A::id), required("uri", &A::uri));
