// Deadlines for awaited operations: races an operation against a timer on the current
// executor. Kept apart from runtime.hpp because Asio's awaitable operators are heavy to
// compile and few files need them.
#pragma once

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <optional>

#include "core/runtime.hpp"

namespace calderix {

// Races op against a timer: the result, or none when the time ran out first (op is cancelled).
template <class T>
Task<std::optional<T>> with_timeout(Task<T> op, std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto result = co_await (std::move(op) || timer.async_wait(asio::use_awaitable));
  if (result.index() == 0) co_return std::optional<T>(std::move(std::get<0>(result)));
  co_return std::nullopt;
}

// As above for operations without a value: true when op finished in time.
Task<bool> with_timeout(Task<void> op, std::chrono::steady_clock::duration limit);

}  // namespace calderix
