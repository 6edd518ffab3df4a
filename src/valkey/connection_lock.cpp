/*
 * Passes one permit between coroutines: a caller that finds it free takes it, any other leaves a
 * callback in the queue, and release() runs the oldest callback while held_ stays true, so
 * try_lock() cannot slip in between.
 */
#include "valkey/connection_lock.hpp"

#include <boost/asio/associated_executor.hpp>
#include <memory>

namespace calderix::valkey {

Task<ConnectionLock::Guard> ConnectionLock::lock() {
  auto initiation = [this](auto handler) {
    // std::function needs a copyable target and the handler can only be moved, hence the
    // shared_ptr.
    auto resume = [handler = std::make_shared<decltype(handler)>(std::move(handler))]() {
      auto ex = asio::get_associated_executor(*handler);
      // Posting keeps the waiter's code from running inside release().
      asio::post(ex, [handler] { (*handler)(); });
    };
    std::unique_lock lock(mu_);
    if (!held_) {
      held_ = true;
      lock.unlock();
      resume();
      return;
    }
    waiters_.push_back(std::move(resume));
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(initiation, asio::use_awaitable);
  co_return Guard(this);
}

std::optional<ConnectionLock::Guard> ConnectionLock::try_lock() {
  std::lock_guard lock(mu_);
  if (held_) return std::nullopt;
  held_ = true;
  return std::optional<Guard>(std::in_place, this);
}

void ConnectionLock::release() {
  std::function<void()> next;
  {
    std::lock_guard lock(mu_);
    if (waiters_.empty()) {
      held_ = false;
      return;
    }
    next = std::move(waiters_.front());
    waiters_.pop_front();
  }
  next();  // the permit passes to the waiter
}

}  // namespace calderix::valkey
