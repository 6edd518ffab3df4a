// Runs a Task<T> to completion from a test's own thread and hands back its value, or
// rethrows its exception there.
//   run_task(task)      on a private io_context run on the calling thread
//   run_task(rt, task)  on the runtime's executor, the calling thread waiting
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <exception>
#include <future>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/runtime.hpp"

namespace calderix::testing {

template <class T>
T run_task(Task<T> task) {
  asio::io_context io;
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr e) { error = e; });
    io.run();
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> out;
    asio::co_spawn(
        io, [&]() -> Task<void> { out.emplace(co_await std::move(task)); }, [&](std::exception_ptr e) { error = e; });
    io.run();
    if (error) std::rethrow_exception(error);
    return std::move(*out);
  }
}

template <class T>
T run_task(Runtime& rt, Task<T> task) {
  std::promise<T> done;
  auto result = done.get_future();
  if constexpr (std::is_void_v<T>) {
    asio::co_spawn(rt.executor(), std::move(task), [&done](std::exception_ptr e) {
      if (e) done.set_exception(e);
      else done.set_value();
    });
  } else {
    asio::co_spawn(rt.executor(), std::move(task), [&done](std::exception_ptr e, T value) {
      if (e) done.set_exception(e);
      else done.set_value(std::move(value));
    });
  }
  return result.get();
}

}  // namespace calderix::testing
