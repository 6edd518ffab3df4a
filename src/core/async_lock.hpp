// A lock that tasks wait for without holding a thread: one holder at a time, waiters served
// in the order they asked. Unlocking hands the lock straight to the next waiter.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "core/runtime.hpp"

namespace calderix {

class AsyncLock {
 public:
  Task<void> lock() {
    auto initiation = [this](auto handler) {
      using Handler = decltype(handler);
      std::unique_lock guard(mu_);
      if (!held_) {
        held_ = true;
        guard.unlock();
        resume(std::move(handler));
        return;
      }
      auto shared = std::make_shared<Handler>(std::move(handler));
      waiters_.emplace_back([shared] { resume(std::move(*shared)); });
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(initiation, asio::use_awaitable);
  }

  bool try_lock() {
    std::lock_guard guard(mu_);
    if (held_) return false;
    held_ = true;
    return true;
  }

  void unlock() {
    std::function<void()> next;
    {
      std::lock_guard guard(mu_);
      if (waiters_.empty()) {
        held_ = false;
        return;
      }
      next = std::move(waiters_.front());
      waiters_.pop_front();
    }
    next();  // the lock stays held, now by the next waiter
  }

 private:
  template <class Handler>
  static void resume(Handler handler) {
    auto ex = asio::get_associated_executor(handler);
    asio::post(ex, [handler = std::move(handler)]() mutable { handler(); });
  }

  std::mutex mu_;
  bool held_ = false;
  std::deque<std::function<void()>> waiters_;
};

}  // namespace calderix
