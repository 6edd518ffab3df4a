#include "ssm/stream_memory.hpp"

#include <malloc.h>

#include <utility>

namespace calderix::ssm {

void return_freed_memory() { ::malloc_trim(0); }

BurstTrim::BurstTrim(std::size_t burst, std::function<void()> trim) : burst_(burst), trim_(std::move(trim)) {}

void BurstTrim::opened() {
  std::lock_guard lock(mu_);
  ++open_;
  if (open_ > peak_) peak_ = open_;
  if (open_ >= burst_) in_burst_ = true;
}

void BurstTrim::closed() {
  bool due = false;
  {
    std::lock_guard lock(mu_);
    if (open_ > 0) --open_;
    if (in_burst_ && ((peak_ >= burst_ && open_ <= peak_ / 4) || open_ == 0)) {
      due = true;
      ++trims_;
      peak_ = open_;
      if (open_ == 0) in_burst_ = false;
    }
  }
  // Outside the lock: trimming a large heap takes a few milliseconds, and connections go on
  // opening and closing meanwhile.
  if (due && trim_) trim_();
}

std::uint64_t BurstTrim::trims() const {
  std::lock_guard lock(mu_);
  return trims_;
}

BurstTrim& connection_memory() {
  static BurstTrim counts;
  return counts;
}

}  // namespace calderix::ssm
