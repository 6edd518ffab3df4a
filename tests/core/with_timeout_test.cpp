// with_timeout: the race of an operation against its deadline and the caller's cancellation.
#include "core/with_timeout.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/redirect_error.hpp>
#include <future>
#include <thread>

#include "support/run_task.hpp"

namespace calderix::with_timeout_test {
namespace {

using testing::run_task;
using namespace std::chrono_literals;

// An operation that waits on a gate until it is opened or cancelled, and says how it ended.
struct Gate {
  explicit Gate(asio::any_io_executor ex) : timer(ex, std::chrono::steady_clock::time_point::max()) {}
  Task<int> wait(std::atomic<bool>& ended, int value) {
    boost::system::error_code ec;
    if (!opened) co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    ended = true;
    if (ec) throw boost::system::system_error(ec);
    co_return value;
  }
  void open() { opened = true; }  // before the wait
  asio::steady_timer timer;
  std::atomic<bool> opened = false;
};

TEST(WithTimeout, AnswersTheValueNoneOrTheFailureAndTheOperationHasEnded) {
  Runtime rt;
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    bool open_first;
    bool fail;
    std::string expected;
  };
  const Case cases[] = {
      {"in time", 1h, true, false, "7"},
      {"too late", 0ms, false, false, "none"},
      {"failed", 1h, true, true, "refused"},
  };
  for (const auto& c : cases) {
    std::atomic<bool> ended = false;
    auto run = [&]() -> Task<std::string> {
      Gate gate(co_await asio::this_coro::executor);
      if (c.open_first) gate.open();
      auto op = [&]() -> Task<int> {
        int v = co_await gate.wait(ended, 7);
        if (c.fail) throw std::runtime_error("refused");
        co_return v;
      };
      try {
        auto got = co_await with_timeout(op(), c.limit);
        co_return got ? std::to_string(*got) : "none";
      } catch (const std::runtime_error& e) {
        co_return e.what();
      }
    };
    EXPECT_EQ(run_task(rt, run()), c.expected) << c.name;
    EXPECT_TRUE(ended) << c.name << ": the operation had not ended";
  }
}

TEST(WithTimeout, VoidOperationsAnswerWhetherTheyFinishedInTime) {
  Runtime rt;
  auto quick = []() -> Task<void> { co_return; };
  auto slow = []() -> Task<void> { co_await sleep_for(1h); };
  EXPECT_TRUE(run_task(rt, with_timeout(quick(), 1h)));
  EXPECT_FALSE(run_task(rt, with_timeout(slow(), 0ms)));
}

// A handler with a cancellation slot and no executor: its co_spawn passes a cancellation on at
// once, on the emitting thread.
struct Finished {
  using cancellation_slot_type = asio::cancellation_slot;
  cancellation_slot_type get_cancellation_slot() const noexcept { return slot; }
  void operator()(std::exception_ptr e, std::string s) { done->set_value(e ? std::string("aborted") : s); }
  asio::cancellation_slot slot;
  std::promise<std::string>* done;
};

TEST(WithTimeout, TheCallersCancellationEndsTheOperationFirst) {
  Runtime rt;
  std::atomic<bool> ended = false;
  asio::cancellation_signal caller;
  std::promise<std::string> done;
  std::promise<void> waiting;
  auto run = [&]() -> Task<std::string> {
    Gate gate(co_await asio::this_coro::executor);
    auto op = [&]() -> Task<int> {
      waiting.set_value();
      co_return co_await gate.wait(ended, 1);
    };
    auto got = co_await with_timeout(op(), 1h);
    co_return got ? "value" : "none";
  };
  asio::co_spawn(rt.executor(), run(), Finished{caller.slot(), &done});
  waiting.get_future().wait();
  caller.emit(asio::cancellation_type::terminal);  // from this thread, outside the runtime
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(result.get(), "aborted");
  EXPECT_TRUE(ended);
}

// An operation that only ends when cancelled; it says when its cancellation handler is in place.
struct Probe {
  template <class Token>
  auto wait(Token&& token) {
    return asio::async_initiate<Token, void(boost::system::error_code)>(
        [this](auto handler) {
          auto slot = asio::get_associated_cancellation_slot(handler);
          auto ex = asio::get_associated_executor(handler);
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          slot.assign([shared, ex](asio::cancellation_type) {
            asio::post(ex, [shared] { std::move(*shared)(boost::system::error_code(asio::error::operation_aborted)); });
          });
          registered.set_value();
        },
        token);
  }
  std::promise<void> registered;
};

// The operation ends at once on another thread; the caller goes on to its next operation,
// possibly before with_timeout's own start-up has returned on the first thread. That next
// operation's cancellation handler must stay its own: the caller's cancellation reaches it.
TEST(WithTimeout, TheCallersNextOperationStillHearsTheCallersCancellation) {
  Runtime rt(Runtime::Options{4, 2});
  for (int i = 0; i < 50; ++i) {
    asio::cancellation_signal caller;
    std::promise<std::string> done;
    Probe probe;
    auto run = [&]() -> Task<std::string> {
      auto quick = [&]() -> Task<int> {
        co_await asio::post(rt.executor(), asio::use_awaitable);
        co_return 1;
      };
      auto got = co_await with_timeout(quick(), 1h);
      boost::system::error_code ec;
      co_await probe.wait(asio::redirect_error(asio::use_awaitable, ec));
      co_return std::to_string(got.value_or(0)) + " " + ec.message();
    };
    asio::co_spawn(rt.executor(), run(), Finished{caller.slot(), &done});
    probe.registered.get_future().wait();
    caller.emit(asio::cancellation_type::terminal);
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "round " << i;
    EXPECT_EQ(result.get(), "1 Operation canceled") << "round " << i;
  }
}

TEST(RunOn, AnswersTheValueOrRethrowsTheFailure) {
  Runtime rt(Runtime::Options{4, 2});
  struct Case {
    const char* name;
    bool fail;
    std::string expected;
  };
  const Case cases[] = {{"value", false, "7"}, {"failure", true, "refused"}};
  for (const auto& c : cases) {
    auto run = [&]() -> Task<std::string> {
      auto op = [&]() -> Task<int> {
        co_await asio::post(rt.executor(), asio::use_awaitable);
        if (c.fail) throw std::runtime_error("refused");
        co_return 7;
      };
      try {
        co_return std::to_string(co_await run_on(rt.executor(), op()));
      } catch (const std::runtime_error& e) {
        co_return e.what();
      }
    };
    EXPECT_EQ(run_task(rt, run()), c.expected) << c.name;
  }
  std::atomic<int> ran = 0;
  auto step = [&]() -> Task<void> {
    ++ran;
    co_return;
  };
  run_task(rt, run_on(rt.executor(), step()));
  EXPECT_EQ(ran, 1);
}

TEST(RunOn, TheCallersCancellationReachesTheOperation) {
  Runtime rt(Runtime::Options{4, 2});
  std::atomic<bool> ended = false;
  asio::cancellation_signal caller;
  std::promise<std::string> done;
  std::promise<void> waiting;
  auto run = [&]() -> Task<std::string> {
    Gate gate(co_await asio::this_coro::executor);
    auto op = [&]() -> Task<int> {
      waiting.set_value();
      co_return co_await gate.wait(ended, 1);
    };
    co_return std::to_string(co_await run_on(rt.executor(), op()));
  };
  asio::co_spawn(rt.executor(), run(), Finished{caller.slot(), &done});
  waiting.get_future().wait();
  caller.emit(asio::cancellation_type::terminal);
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(result.get(), "aborted");
  EXPECT_TRUE(ended);
}

// Groups of operations that end at once on other threads, nested as Asio's chained && nests
// them, awaited by a caller whose slot is connected. Its next operation must neither be
// cancelled by itself nor lose the caller's cancellation.
TEST(RunOn, GroupsLeaveTheCallersNextOperationAlone) {
  using namespace asio::experimental::awaitable_operators;
  Runtime rt(Runtime::Options{4, 2});
  for (int i = 0; i < 50; ++i) {
    asio::cancellation_signal caller;
    std::promise<std::string> done;
    std::atomic<bool> sent = false;
    Probe probe;
    auto run = [&]() -> Task<std::string> {
      auto quick = [&](int v) -> Task<int> {
        co_await asio::post(rt.executor(), asio::use_awaitable);
        co_return v;
      };
      auto [a, b, c] = co_await run_on(rt.executor(), quick(1) && quick(2) && quick(3));
      boost::system::error_code ec;
      co_await probe.wait(asio::redirect_error(asio::use_awaitable, ec));
      const bool early = !sent;
      co_return std::to_string(a + b + c) + " " + ec.message() + (early ? " (before the caller's)" : "");
    };
    asio::co_spawn(rt.executor(), run(), Finished{caller.slot(), &done});
    probe.registered.get_future().wait();
    sent = true;
    caller.emit(asio::cancellation_type::terminal);
    auto result = done.get_future();
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready) << "round " << i;
    EXPECT_EQ(result.get(), "6 Operation canceled") << "round " << i;
  }
}

}  // namespace
}  // namespace calderix::with_timeout_test
