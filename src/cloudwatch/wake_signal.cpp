#include "cloudwatch/wake_signal.hpp"

#include <boost/asio/experimental/concurrent_channel.hpp>

namespace calderix::cloudwatch {

struct WakeSignal::Impl {
  // One slot: a signal while one is pending is dropped.
  asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
  explicit Impl(asio::any_io_executor ex) : channel(std::move(ex), 1) {}
};

WakeSignal::WakeSignal(asio::any_io_executor executor) : impl_(std::make_unique<Impl>(std::move(executor))) {}
WakeSignal::~WakeSignal() = default;

void WakeSignal::notify() { impl_->channel.try_send(boost::system::error_code{}); }

Task<void> WakeSignal::wait() { co_await impl_->channel.async_receive(asio::use_awaitable); }

}  // namespace calderix::cloudwatch
