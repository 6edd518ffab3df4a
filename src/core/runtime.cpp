#include "core/runtime.hpp"

#include <algorithm>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include "core/blocking_lanes.hpp"
#include "core/with_timeout.hpp"

#include "core/clock.hpp"

namespace calderix {

namespace {
unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }
unsigned worker_count(unsigned asked) { return asked ? asked : std::clamp(cores(), 2u, 4u); }
unsigned blocking_count(unsigned asked) { return asked ? asked : std::clamp(2 * cores(), 2u, 8u); }

// Marks the io_context of a connection loop, so that the loop asked for beside itself is itself.
class LoopMark : public asio::execution_context::service {
 public:
  using key_type = LoopMark;
  static inline asio::execution_context::id id;
  explicit LoopMark(asio::execution_context& owner) : service(owner) {}

 private:
  void shutdown() override {}
};

// Tells the services of a runtime's io_context where faults go (the runtime's handler).
class FaultSink : public asio::execution_context::service {
 public:
  using key_type = FaultSink;
  static inline asio::execution_context::id id;
  explicit FaultSink(asio::execution_context& owner, Runtime* runtime = nullptr) : service(owner), runtime_(runtime) {}
  void report(const std::string& where, const std::string& what) {
    if (runtime_) runtime_->report_fault(where, what);
  }

 private:
  void shutdown() override {}
  Runtime* runtime_;
};

// The loop's own io_context, whose handlers can be destroyed before the context itself.
class LoopContext : public asio::io_context {
 public:
  using asio::io_context::io_context;
  void destroy_handlers() { shutdown(); }
};

// The connection loop, kept as a service of the runtime's io_context so that any task holding
// one of its executors can find it. The owner's shutdown stops the thread and destroys the
// handlers the loop still holds, while every service of the owner is still there (such a
// handler may hold a timer or socket of the owner); the loop itself goes when the service is
// destroyed, after every handler of the owner has been destroyed (such a handler may hold a
// socket of the loop).
class ConnectionLoop : public asio::execution_context::service {
 public:
  using key_type = ConnectionLoop;
  static inline asio::execution_context::id id;

  explicit ConnectionLoop(asio::execution_context& owner)
      : service(owner),
        sink_(asio::has_service<FaultSink>(owner) ? &asio::use_service<FaultSink>(owner) : nullptr),
        io_(1),
        work_(asio::make_work_guard(io_)) {
    asio::make_service<LoopMark>(io_);
    thread_ = std::thread([this] { run(); });
  }
  ~ConnectionLoop() override { stop(); }

  asio::any_io_executor executor() { return io_.get_executor(); }

  // Whether the thread is known to have left the loop: joined now or before.
  bool stop() {
    std::lock_guard lock(stop_mu_);
    if (!thread_.joinable()) return !detached_;
    work_.reset();
    io_.stop();
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
      detached_ = true;
      return false;
    }
    thread_.join();
    return true;
  }

 private:
  void shutdown() override {
    // Joined: the thread has left the loop. (Stopped from the loop's own thread, the thread goes
    // on alone, and the handlers go with the loop.)
    if (stop()) io_.destroy_handlers();
  }

  void run() {
    for (;;) {
      try {
        io_.run();
        return;
      } catch (const std::exception& e) {
        // A handler's exception is a fault like one on the pool; the loop goes on for the other
        // connections.
        if (sink_) sink_->report("connection loop", e.what());
      } catch (...) {
        if (sink_) sink_->report("connection loop", "unknown exception");
      }
    }
  }

  FaultSink* sink_;
  LoopContext io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::mutex stop_mu_;
  std::thread thread_;
  bool detached_ = false;
};
}  // namespace

asio::any_io_executor connection_loop(const asio::any_io_executor& beside) {
  auto& owner = asio::query(beside, asio::execution::context);
  if (asio::has_service<LoopMark>(owner)) return beside;
  return asio::use_service<ConnectionLoop>(owner).executor();
}

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options)
    : io_(static_cast<int>(worker_count(options.workers))),
      work_(asio::make_work_guard(io_)),
      blocking_(blocking_count(options.blocking)) {
  asio::make_service<FaultSink>(io_, this);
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
  if (asio::has_service<ConnectionLoop>(io_)) asio::use_service<ConnectionLoop>(io_).stop();
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable()) t.join();
  }
  blocking_.stop();
  blocking_.join();
  detail::stop_blocking_lanes(io_);
}

detail::Race::Race(asio::any_io_executor executor) : strand_(asio::make_strand(executor)), timer_(strand_) {}

void detail::Race::begin(const std::shared_ptr<Race>& race, std::chrono::steady_clock::duration limit) {
  race->started_ = true;
  if (race->end_ != End::none) {
    race->signal_.emit(race->early_);
    return;
  }
  if (limit == std::chrono::steady_clock::duration::max()) return;  // no deadline
  race->timer_.expires_after(limit);
  race->timer_.async_wait([race](const boost::system::error_code& ec) {
    if (!ec) race->stop(End::expired, asio::cancellation_type::terminal);
  });
}

void detail::Race::cancel(const std::shared_ptr<Race>& race, asio::cancellation_type type) {
  if (type == asio::cancellation_type::none) return;
  asio::dispatch(race->strand_, [race, type] { race->stop(End::cancelled, type); });
}

void detail::Race::stop(End why, asio::cancellation_type type) {
  if (end_ != End::none) return;
  end_ = why;
  timer_.cancel();
  if (started_) {
    signal_.emit(type);
  } else {
    early_ = type;
  }
}

detail::Race::End detail::Race::finish() {
  if (end_ == End::none) end_ = End::finished;
  timer_.cancel();
  return end_;
}

Task<bool> with_timeout(Task<void> op, std::chrono::steady_clock::duration limit) {
  return detail::race<void>(std::move(op), limit);
}

Task<void> run_on(asio::any_io_executor executor, Task<void> op) {
  const bool finished =
      co_await detail::race<void>(std::move(op), std::chrono::steady_clock::duration::max(), std::move(executor));
  if (!finished) throw boost::system::system_error(asio::error::operation_aborted);  // never: no deadline
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace calderix
