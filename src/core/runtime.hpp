// The asynchronous runtime: one io_context run by a small pool for every asynchronous
// command and long-lived task, a separate pool for blocking calls, a loop of one thread for
// database connections (see connection_loop), and a few lanes for blocking calls that keep to
// one thread (blocking_lanes.hpp).
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace calderix {

namespace asio = boost::asio;

template <class T = void>
using Task = asio::awaitable<T>;

class Runtime {
 public:
  struct Options {
    unsigned workers = 0;   // 0: min(4, cores), at least 2
    unsigned blocking = 0;  // 0: min(8, 2 * cores), at least 2
  };
  // Receives faults of detached tasks: where (the task's name) and what (the exception text).
  using FaultHandler = std::function<void(const std::string& where, const std::string& what)>;

  Runtime();
  explicit Runtime(Options options);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& io() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() { return blocking_; }

  void set_fault_handler(FaultHandler handler);
  void report_fault(const std::string& where, const std::string& what);

  // Starts a detached task. An exception escaping it is reported to the fault handler.
  void spawn(std::string name, Task<void> task);

  // Stops the loop and joins every thread. Called by the destructor too.
  void shutdown();

 private:
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> threads_;
  std::mutex fault_mu_;
  FaultHandler fault_handler_;
  bool stopped_ = false;
};

namespace detail {
template <class R>
struct BlockingResult {
  using type = std::optional<R>;
};
template <>
struct BlockingResult<void> {
  using type = bool;
};
}  // namespace detail

// Runs f on the blocking pool and resumes the calling coroutine on its own executor.
// f's exception is rethrown in the caller. When the awaiting coroutine is cancelled (a timer
// race, a closed window), on_cancel is called at once on the cancelling thread so that f can
// stop early (a transfer checks a flag); the coroutine still resumes only when f has returned.
// pool: the blocking pool, or another context of threads that may block (blocking_lanes.hpp).
template <class Pool, class F>
Task<std::invoke_result_t<F>> run_blocking(Pool& pool, F f, std::function<void()> on_cancel = {}) {
  using R = std::invoke_result_t<F>;
  using Carry = typename detail::BlockingResult<R>::type;
  auto initiation = [&pool](auto handler, F fn, std::function<void()> cancel) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (cancel && slot.is_connected()) {
      slot.assign([cancel = std::move(cancel)](asio::cancellation_type) { cancel(); });
    }
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(pool, [fn = std::move(fn), handler = std::move(handler), work = std::move(work)]() mutable {
      std::exception_ptr error;
      Carry carry{};
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
          carry = true;
        } else {
          carry.emplace(fn());
        }
      } catch (...) {
        error = std::current_exception();
      }
      auto ex = work.get_executor();
      asio::dispatch(ex, [handler = std::move(handler), error, carry = std::move(carry)]() mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) slot.clear();
        handler(error, std::move(carry));
      });
    });
  };
  Carry carry = co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, Carry)>(
      initiation, asio::use_awaitable, std::move(f), std::move(on_cancel));
  if constexpr (!std::is_void_v<R>) {
    co_return std::move(*carry);
  }
}

// The connection loop beside the runtime whose executor is given: an io_context run by one thread
// of its own, started on first use and stopped with the runtime. A connection whose socket lives
// there, and the tasks that wait on its answers while running there too, make a round trip on one
// thread: the answer's arrival wakes that thread alone, where on the runtime's pool every
// completion first wakes a second worker to take over the socket wait. Work that takes long (a
// blocking call, a large parse) belongs elsewhere: every connection shares the one thread.
asio::any_io_executor connection_loop(const asio::any_io_executor& beside);

// Waits for d on the current executor.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

}  // namespace calderix
