/*
 * Checks only length and prefix, not the rest of the address; a refused text leaves the kept link
 * alone, and ids start at 1.
 */
#include "desktop/s3_links.hpp"

namespace calderix::desktop {

std::optional<PendingS3Link> S3LinkState::accept(std::string_view text) {
  if (text.size() < 5 || !text.starts_with("s3://") || text.size() > kMaxS3LinkBytes) return std::nullopt;
  std::lock_guard lock(mu_);
  PendingS3Link link{link_ ? link_->id + 1 : 1, std::string(text)};
  link_ = link;
  return link;
}

std::optional<PendingS3Link> S3LinkState::pending() const {
  std::lock_guard lock(mu_);
  return link_;
}

}  // namespace calderix::desktop
