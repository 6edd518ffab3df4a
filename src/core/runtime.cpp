#include "core/runtime.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/with_timeout.hpp"

#include "core/clock.hpp"

namespace calderix {

namespace {
unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }
unsigned worker_count(unsigned asked) { return asked ? asked : std::clamp(cores(), 2u, 4u); }
unsigned blocking_count(unsigned asked) { return asked ? asked : std::clamp(2 * cores(), 2u, 8u); }
}  // namespace

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options)
    : io_(static_cast<int>(worker_count(options.workers))),
      work_(asio::make_work_guard(io_)),
      blocking_(blocking_count(options.blocking)) {
  const unsigned n = worker_count(options.workers);
  threads_.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    threads_.emplace_back([this] {
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception& e) {
          report_fault("runtime", e.what());
        } catch (...) {
          report_fault("runtime", "unknown exception");
        }
      }
    });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::set_fault_handler(FaultHandler handler) {
  std::lock_guard lock(fault_mu_);
  fault_handler_ = std::move(handler);
}

void Runtime::report_fault(const std::string& where, const std::string& what) {
  FaultHandler handler;
  {
    std::lock_guard lock(fault_mu_);
    handler = fault_handler_;
  }
  if (handler) handler(where, what);
}

void Runtime::spawn(std::string name, Task<void> task) {
  asio::co_spawn(io_, std::move(task), [this, name = std::move(name)](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      report_fault(name, e.what());
    } catch (...) {
      report_fault(name, "unknown exception");
    }
  });
}

void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  blocking_.stop();
  blocking_.join();
}

Task<std::exception_ptr> detail::settle(Task<void> op) {
  try {
    co_await std::move(op);
  } catch (...) {
    co_return std::current_exception();
  }
  co_return nullptr;
}

Task<bool> with_timeout(Task<void> op, std::chrono::steady_clock::duration limit) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto result = co_await (detail::settle(std::move(op)) || timer.async_wait(asio::use_awaitable));
  if (result.index() != 0) co_return false;
  if (auto failure = std::get<0>(result)) std::rethrow_exception(failure);
  co_return true;
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace calderix
