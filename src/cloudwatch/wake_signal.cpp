#include "cloudwatch/wake_signal.hpp"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <mutex>

namespace calderix::cloudwatch {

// A pending flag under a lock, and the waiter's timer (set to never) that a signal cancels to
// wake it. A signal given while the waiter runs its pass stays pending for the next wait.
struct WakeSignal::Impl {
  explicit Impl(asio::any_io_executor ex) : executor(std::move(ex)) {}
  asio::any_io_executor executor;
  std::mutex mu;
  bool pending = false;
  std::shared_ptr<asio::steady_timer> waiter;
};

WakeSignal::WakeSignal(asio::any_io_executor executor) : impl_(std::make_unique<Impl>(std::move(executor))) {}
WakeSignal::~WakeSignal() = default;

void WakeSignal::notify() {
  std::shared_ptr<asio::steady_timer> waiter;
  {
    std::lock_guard lock(impl_->mu);
    impl_->pending = true;
    waiter = impl_->waiter;
  }
  if (waiter) asio::post(impl_->executor, [waiter] { waiter->cancel(); });
}

Task<void> WakeSignal::wait() {
  for (;;) {
    auto timer = std::make_shared<asio::steady_timer>(impl_->executor, asio::steady_timer::time_point::max());
    {
      std::lock_guard lock(impl_->mu);
      if (impl_->pending) {
        impl_->pending = false;
        impl_->waiter.reset();
        co_return;
      }
      impl_->waiter = timer;
    }
    boost::system::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    {
      std::lock_guard lock(impl_->mu);
      if (impl_->waiter == timer) impl_->waiter.reset();
    }
    // Cancelled from outside (a race this wait lost): end without taking a pending signal.
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
      throw boost::system::system_error(asio::error::operation_aborted);
    }
  }
}

}  // namespace calderix::cloudwatch
