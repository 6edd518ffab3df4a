// Deadlines for awaited operations: races an operation against a timer and the caller's own
// cancellation. Kept apart from runtime.hpp because few files need it.
//
// Not built on Asio's awaitable || (a parallel group of co_spawned coroutines). On a pool of
// threads that group registers its cancellation handler in the awaiting coroutine's slot only
// after it has started its operations; they can all finish on other threads, and the coroutine
// resume and start its next operation, before that registration. It then replaces the next
// operation's cancellation handler, destroying the cancellation state that operation still
// reads, and the operation ends with "Operation canceled" though nobody cancelled anything (a
// TLS handshake or a login read right after a connect with a deadline).
// Here the caller's cancellation is taken before anything starts, the operation runs on a
// strand of its own, and the timer, the caller's cancellation and the operation's end all act
// on that strand: the first of them decides, and a cancellation never meets the operation
// halfway through a step.
#pragma once

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/runtime.hpp"

namespace calderix {

namespace detail {

// One race. Every member is touched on strand() only.
class Race {
 public:
  enum class End { none, finished, expired, cancelled };

  explicit Race(asio::any_io_executor executor);

  const asio::strand<asio::any_io_executor>& strand() const { return strand_; }
  // Once the operation is spawned: arms the deadline, whose expiry ends the race unless
  // something did before, or passes on a cancellation that came before the start.
  static void begin(const std::shared_ptr<Race>& race, std::chrono::steady_clock::duration limit);
  // From any thread (the caller's cancellation slot): passes the cancellation on to the
  // operation unless the race is decided already.
  static void cancel(const std::shared_ptr<Race>& race, asio::cancellation_type type);
  // The operation ended: what decided the race.
  End finish();
  asio::cancellation_slot operation_slot() const { return signal_.slot(); }

 private:
  void stop(End why, asio::cancellation_type type);

  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer timer_;
  mutable asio::cancellation_signal signal_;  // the operation's
  End end_ = End::none;
  bool started_ = false;
  asio::cancellation_type early_ = asio::cancellation_type::none;  // a cancellation before begin()
};

template <class T>
struct RaceOutcome {
  using type = std::optional<T>;
};
template <>
struct RaceOutcome<void> {
  using type = bool;
};

// The operation's completion handler. It has a cancellation slot and no associated executor on
// purpose: co_spawn then hands a cancellation on in place (on the strand, where it is sent)
// instead of deferring it with a pointer into memory that may be gone by then. (A handler made
// with bind_cancellation_slot or bind_executor counts as having an executor.)
template <class T, class Handler, class Executor>
struct RaceDone {
  using Out = typename RaceOutcome<T>::type;
  using cancellation_slot_type = asio::cancellation_slot;
  cancellation_slot_type get_cancellation_slot() const noexcept { return state->operation_slot(); }

  template <class... Value>
  void operator()(std::exception_ptr failure, Value&&... value) {
    Out out{};
    if (state->finish() == Race::End::expired) {
      failure = nullptr;
    } else if (!failure) {
      if constexpr (std::is_void_v<T>) {
        out = true;
      } else {
        out.emplace(std::forward<Value>(value)...);
      }
    }
    asio::dispatch(caller, [handler = std::move(handler), failure, out = std::move(out)]() mutable {
      std::move(handler)(failure, std::move(out));
    });
  }

  std::shared_ptr<Race> state;
  Handler handler;
  Executor caller;
};

// The operation's value or failure; none (false) when the deadline came first. The operation
// has ended whenever this completes.
// where: the executor to make the race's strand over; the caller's own when empty.
template <class T>
Task<typename RaceOutcome<T>::type> race(Task<T> op, std::chrono::steady_clock::duration limit,
                                         asio::any_io_executor where = {}) {
  using Out = typename RaceOutcome<T>::type;
  if (!where) where = co_await asio::this_coro::executor;
  auto shared = std::make_shared<Race>(std::move(where));
  auto initiation = [](auto handler, std::shared_ptr<Race> state, Task<T> op, std::chrono::steady_clock::duration limit) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto caller = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    using Done = RaceDone<T, decltype(handler), decltype(caller)>;
    // The caller's cancellation first: once the operation is started it may end, and the caller
    // resume on another thread and put its next operation in that same slot, before this
    // function returns. (Asio's parallel group, behind the awaitable ||, does it the other way
    // round: on a pool it can overwrite the cancellation handler of the caller's next operation,
    // a TLS handshake say, which then finds itself "cancelled".)
    if (slot.is_connected()) {
      slot.assign([state](asio::cancellation_type type) { Race::cancel(state, type); });
    }
    // The race starts on the strand, so no part of it can act before all of it is set up.
    auto start = [state, op = std::move(op), limit, handler = std::move(handler), caller]() mutable {
      asio::co_spawn(state->strand(), std::move(op), Done{state, std::move(handler), std::move(caller)});
      Race::begin(state, limit);
    };
    asio::dispatch(state->strand(), std::move(start));
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, Out)>(
      initiation, asio::use_awaitable, std::move(shared), std::move(op), limit);
}

}  // namespace detail

// Races op against a timer: the result, or none when the time ran out first (op is
// cancelled and has ended by then). A failure of op is rethrown as soon as it happens.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> op, std::chrono::steady_clock::duration limit) {
  return detail::race<T>(std::move(op), limit);
}

// As above for operations without a value: true when op finished in time.
Task<bool> with_timeout(Task<void> op, std::chrono::steady_clock::duration limit);

// Awaits op on a strand of its own over executor: its value, or its failure rethrown. For work
// that starts several operations at once (Asio's awaitable && and ||, parallel groups) from a
// coroutine whose cancellation slot is connected, a branch of another group say: on a strand
// the ends of those operations cannot overtake the group's start-up (see the head of this
// file). The caller's cancellation is taken before op starts and reaches op on that strand.
template <class T>
Task<T> run_on(asio::any_io_executor executor, Task<T> op) {
  auto out = co_await detail::race<T>(std::move(op), std::chrono::steady_clock::duration::max(), std::move(executor));
  if (!out) throw boost::system::system_error(asio::error::operation_aborted);  // never: no deadline
  co_return std::move(*out);
}

Task<void> run_on(asio::any_io_executor executor, Task<void> op);

}  // namespace calderix
