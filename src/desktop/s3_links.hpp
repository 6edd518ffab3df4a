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

template <>
struct calderix::codec::Record<calderix::desktop::PendingS3Link> {
  static constexpr std::string_view name = "PendingS3Link";
  static constexpr bool array_form = false;
  static auto fields() {
    using L = calderix::desktop::PendingS3Link;
    return std::make_tuple(required("id", &L::id), required("uri", &L::uri));
  }
};
