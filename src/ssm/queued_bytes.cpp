#include "ssm/queued_bytes.hpp"

#include <algorithm>
#include <utility>

namespace calderix::ssm {

bool QueuedBytes::add(std::uint64_t bytes) {
  std::lock_guard lock(mu_);
  if (closed_) return false;
  count_ += bytes;
  return true;
}

std::uint64_t QueuedBytes::take(std::uint64_t bytes) {
  std::unique_lock lock(mu_);
  const std::uint64_t taken = std::min(count_, bytes);
  count_ -= taken;
  taken_ += taken;
  wake_if_due(lock);
  return taken;
}

std::uint64_t QueuedBytes::close() {
  std::unique_lock lock(mu_);
  closed_ = true;
  const std::uint64_t held = std::exchange(count_, 0);
  wake_if_due(lock);
  return held;
}

std::uint64_t QueuedBytes::count() const {
  std::lock_guard lock(mu_);
  return count_;
}

std::uint64_t QueuedBytes::taken() const {
  std::lock_guard lock(mu_);
  return taken_;
}

bool QueuedBytes::closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

bool QueuedBytes::wake_when_within(std::uint64_t limit, std::function<void()> wake) {
  std::lock_guard lock(mu_);
  if (closed_ || count_ <= limit) return false;
  wake_limit_ = limit;
  wake_ = std::move(wake);
  return true;
}

void QueuedBytes::wake_if_due(std::unique_lock<std::mutex>& lock) {
  if (!wake_ || (!closed_ && count_ > wake_limit_)) return;
  auto wake = std::exchange(wake_, nullptr);
  lock.unlock();
  wake();
}

}  // namespace calderix::ssm
