// Deadlines for awaited operations: races an operation against a timer on the current
// executor. Kept apart from runtime.hpp because Asio's awaitable operators are heavy to
// compile and few files need them.
#pragma once

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <exception>
#include <utility>
#include <optional>

#include "core/runtime.hpp"

namespace calderix {

namespace detail {
// The operation's outcome as a value: a failure must end the race at once, and Asio's ||
// waits on past an operation that throws.
template <class T>
Task<std::pair<std::optional<T>, std::exception_ptr>> settle(Task<T> op) {
  std::exception_ptr failure;
  try {
    co_return std::pair<std::optional<T>, std::exception_ptr>(co_await std::move(op), nullptr);
  } catch (...) {
    failure = std::current_exception();
  }
  co_return std::pair<std::optional<T>, std::exception_ptr>(std::nullopt, failure);
}
Task<std::exception_ptr> settle(Task<void> op);
}  // namespace detail

// Races op against a timer: the result, or none when the time ran out first (op is
// cancelled). A failure of op is rethrown as soon as it happens.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> op, std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto result = co_await (detail::settle(std::move(op)) || timer.async_wait(asio::use_awaitable));
  if (result.index() != 0) co_return std::nullopt;
  auto& [value, failure] = std::get<0>(result);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(value);
}

// As above for operations without a value: true when op finished in time.
Task<bool> with_timeout(Task<void> op, std::chrono::steady_clock::duration limit);

}  // namespace calderix
