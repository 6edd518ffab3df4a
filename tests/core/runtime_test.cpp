/*
 * Exercises the ways a Runtime runs work: tasks on its executor, blocking calls on a pool,
 * operations under a time limit, and a connection loop with its own thread. run_task waits for a
 * task and hands its result or exception to the test thread. Failures of work that nobody waits
 * for reach the fault handler instead, and the tests then run another task to see that the
 * executor or loop still works.
 */
#include "core/runtime.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <thread>

#include "core/with_timeout.hpp"
#include "support/run_task.hpp"

namespace calderix {
namespace {

using testing::run_task;

TEST(Runtime, RunBlockingReturnsValueOnAnotherThread) {
  Runtime rt;
  auto result = run_task(rt, [&rt]() -> Task<std::thread::id> {
    co_return co_await run_blocking(rt.blocking_pool(), [] { return std::this_thread::get_id(); });
  }());
  // The comparison is with the test's own thread, not with the worker that awaits the call.
  EXPECT_NE(result, std::this_thread::get_id());
}

TEST(Runtime, RunBlockingRethrowsInCaller) {
  Runtime rt;
  auto result = run_task(rt, [&rt]() -> Task<std::string> {
    try {
      // The return type is spelled out because a body that only throws would deduce void.
      co_await run_blocking(rt.blocking_pool(), []() -> int { throw std::runtime_error("boom"); });
    } catch (const std::exception& e) {
      co_return std::string(e.what());
    }
    co_return std::string("no error");
  }());
  EXPECT_EQ(result, "boom");
}

TEST(Runtime, CancellingABlockingCallTellsItToStop) {
  Runtime rt;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The blocking call runs until told to stop; only the cancellation hook can tell it.
  auto spin = [stop] {
    while (!stop->load()) std::this_thread::yield();
    return 1;
  };
  // When the limit passes, the cancellation calls the last argument, which sets the flag. Without
  // that call spin would never return and would keep its pool thread busy.
  auto result = run_task(rt, with_timeout(run_blocking(rt.blocking_pool(), spin, [stop] { stop->store(true); }),
                                          std::chrono::milliseconds(1)));
  EXPECT_EQ(result, std::nullopt);
  EXPECT_TRUE(stop->load());
}

TEST(Runtime, WithTimeoutGivesUpOnSlowOperation) {
  Runtime rt;
  auto slow = []() -> Task<int> {
    co_await sleep_for(std::chrono::hours(1));
    co_return 1;
  };
  auto fast = []() -> Task<int> { co_return 7; };
  EXPECT_EQ(run_task(rt, with_timeout(slow(), std::chrono::milliseconds(1))), std::nullopt);
  EXPECT_EQ(run_task(rt, with_timeout(fast(), std::chrono::hours(1))), std::optional<int>(7));
}

TEST(Runtime, WithTimeoutPassesAFailureOnAtOnce) {
  Runtime rt;
  auto failing = []() -> Task<int> {
    throw std::runtime_error("refused");
    // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
    // failing() itself, before with_timeout was entered.
    co_return 1;
  };
  auto failing_void = []() -> Task<void> {
    throw std::runtime_error("refused too");
    co_return;
  };
  const auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(run_task(rt, with_timeout(failing(), std::chrono::hours(1))), std::runtime_error);
  EXPECT_THROW(run_task(rt, with_timeout(failing_void(), std::chrono::hours(1))), std::runtime_error);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));  // not the hour's limit
}

TEST(Runtime, FaultOfDetachedTaskIsReportedAndLoopLives) {
  Runtime rt;
  std::promise<std::pair<std::string, std::string>> fault;
  // The promise carries the report to the test thread, where get blocks until it arrives. It can
  // be set only once, so a second report would throw inside the handler.
  rt.set_fault_handler([&fault](const std::string& where, const std::string& what) { fault.set_value({where, what}); });
  rt.spawn("list_ec2_instances", []() -> Task<void> {
    throw std::logic_error("bad index");
    co_return;
  }());
  auto [where, what] = fault.get_future().get();
  EXPECT_EQ(where, "list_ec2_instances");
  EXPECT_EQ(what, "bad index");
  EXPECT_EQ(run_task(rt, []() -> Task<int> { co_return 3; }()), 3);
}

TEST(Runtime, TheConnectionLoopIsOneThreadOfItsOwn) {
  Runtime rt;
  auto loop = connection_loop(rt.executor());
  EXPECT_EQ(connection_loop(rt.executor()), loop);
  EXPECT_EQ(connection_loop(loop), loop);  // asked beside itself
  auto where = [](asio::any_io_executor loop) -> Task<std::pair<std::thread::id, std::thread::id>> {
    // This id is read before the hop and the other inside the task spawned on loop, so the pair
    // holds one thread from each side.
    auto here = std::this_thread::get_id();
    auto there = co_await asio::co_spawn(
        loop, []() -> Task<std::thread::id> { co_return std::this_thread::get_id(); }(), asio::use_awaitable);
    co_return std::pair{here, there};
  };
  auto [worker, first] = run_task(rt, where(loop));
  auto [other_worker, second] = run_task(rt, where(loop));
  // The two runs may land on different workers, so each loop id is compared with the worker of its
  // own run.
  EXPECT_NE(first, worker);
  EXPECT_EQ(first, second);
  EXPECT_NE(second, other_worker);
}

TEST(Runtime, AFaultOnTheConnectionLoopIsReportedAndTheLoopLives) {
  Runtime rt;
  std::promise<std::pair<std::string, std::string>> fault;
  rt.set_fault_handler([&fault](const std::string& where, const std::string& what) { fault.set_value({where, what}); });
  auto loop = connection_loop(rt.executor());
  // A plain handler (not a task, whose exception its completion takes) throws out of the loop's run.
  asio::post(loop, [] { throw std::logic_error("bad frame"); });
  auto [where, what] = fault.get_future().get();
  EXPECT_EQ(where, "connection loop");
  EXPECT_EQ(what, "bad frame");
  // This task can finish only if the loop went on running after the handler threw.
  auto there = run_task(rt, [](asio::any_io_executor loop) -> Task<int> {
    co_return co_await asio::co_spawn(loop, []() -> Task<int> { co_return 7; }(), asio::use_awaitable);
  }(loop));
  EXPECT_EQ(there, 7);
}

TEST(Runtime, ARuntimeGoesWhileTasksOnBothSidesStillWaitOnEachOther) {
  // The socket below takes over ends[0]. ends[1] stays open until after the runtime has gone,
  // since closing it earlier would end the read.
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  auto read_ended = std::make_shared<std::atomic<bool>>(false);
  {
    Runtime rt;
    auto loop = connection_loop(rt.executor());
    // A runtime task waits on a socket of the loop, and a loop task on a timer of the runtime,
    // each the only owner of what it waits on: neither wait ends before the runtime goes.
    auto socket = std::make_shared<asio::generic::stream_protocol::socket>(
        loop, asio::generic::stream_protocol(AF_UNIX, 0), ends[0]);
    // The pointer is moved in, so the socket is destroyed with this coroutine's frame, and the
    // loop's context must still exist then. The timer task below has the same need in the other
    // direction, so neither side can simply be torn down whole before the other.
    asio::co_spawn(rt.executor(), [](auto socket, auto ended) -> Task<void> {
      char byte = 0;
      boost::system::error_code ec;
      co_await socket->async_read_some(asio::buffer(&byte, 1), asio::redirect_error(asio::use_awaitable, ec));
      ended->store(true);
    }(std::move(socket), read_ended), asio::detached);
    auto timer = std::make_shared<asio::steady_timer>(rt.executor(), std::chrono::hours(1));
    asio::co_spawn(loop, [](auto timer) -> Task<void> {
      boost::system::error_code ec;
      co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }(std::move(timer)), asio::detached);
    EXPECT_EQ(run_task(rt, []() -> Task<int> { co_return 1; }()), 1);
  }
  // The waiting frame is destroyed where it is suspended and not resumed, so the store after the
  // read never runs. The flag is shared because it is read after the runtime has gone.
  EXPECT_FALSE(read_ended->load());
  close(ends[1]);
}

}  // namespace
}  // namespace calderix
