// all_in_order: every job spawned at once on the current executor and awaited together.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

namespace calderix::vpc {

// Results come back in the order of the jobs, whichever finishes first. The jobs are held by value
// in this coroutine's frame, so a lambda's captures stay alive while its task runs.
template <class T>
Task<std::vector<T>> all_in_order(std::vector<std::function<Task<T>()>> jobs) {
  if (jobs.empty()) co_return std::vector<T>{};
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<Task<T>>(), asio::deferred));
  std::vector<Op> ops;
  ops.reserve(jobs.size());
  for (auto& job : jobs) ops.push_back(asio::co_spawn(ex, job(), asio::deferred));
  auto group = asio::experimental::make_parallel_group(std::move(ops));
  auto [order, failures, results] = co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  (void)order;
  // Reached once all jobs have ended; of several failures, the first in job order is thrown.
  for (const std::exception_ptr& f : failures) {
    if (f) std::rethrow_exception(f);
  }
  co_return std::move(results);
}

}  // namespace calderix::vpc
