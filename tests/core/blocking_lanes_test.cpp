/*
 * Sends blocking calls through run_blocking_in_lane and compares the thread ids they report, to
 * tell whether a caller got its own lane, another lane or the pool. A caller's LaneHint is passed
 * by reference and remembers its last lane between calls, so it has to outlive them. Latches and
 * promises hold calls open, which makes the lanes surely busy, or the runtime surely still in use,
 * at the moment a test looks.
 */
#include "core/blocking_lanes.hpp"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <atomic>
#include <future>
#include <latch>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/run_task.hpp"

namespace calderix {
namespace {

using testing::run_task;

// The coroutine keeps references to pool and hint, so both must live until the task has given its
// result.
Task<std::thread::id> thread_of_call(asio::thread_pool& pool, LaneHint& hint) {
  co_return co_await run_blocking_in_lane(co_await asio::this_coro::executor, pool, hint,
                                          [] { return std::this_thread::get_id(); });
}

TEST(BlockingLanes, ACallerKeepsToOneThreadOfItsOwn) {
  Runtime rt;
  LaneHint hint;
  std::set<std::thread::id> threads;
  for (int i = 0; i < 5; ++i) threads.insert(run_task(rt, thread_of_call(rt.blocking_pool(), hint)));
  ASSERT_EQ(threads.size(), 1u);
  EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

TEST(BlockingLanes, ABusyLaneSendsACallerToAFreeOneAndBusyLanesSendItToThePool) {
  Runtime rt;
  std::vector<LaneHint> hints(kBlockingLanes);
  std::latch started(static_cast<std::ptrdiff_t>(kBlockingLanes));
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::vector<std::future<std::thread::id>> held;
  for (std::size_t i = 0; i < kBlockingLanes; ++i) {
    auto call = [&started, released] {
      // Counted from inside the call, so the latch opens only once all the calls are running, not
      // merely queued.
      started.count_down();
      released.wait();
      return std::this_thread::get_id();
    };
    // The lambda captures nothing because its closure dies with this statement, while the
    // coroutine frame lives on with its own copy of call.
    held.push_back(asio::co_spawn(
        rt.executor(),
        [](asio::thread_pool& pool, LaneHint& hint, auto call) -> Task<std::thread::id> {
          co_return co_await run_blocking_in_lane(co_await asio::this_coro::executor, pool, hint, std::move(call));
        }(rt.blocking_pool(), hints[i], call),
        asio::use_future));
  }
  started.wait();  // every lane holds a call that waits
  // Every hint named the first lane; each caller after the first found it busy and took another.
  std::set<std::size_t> lanes;
  for (auto& hint : hints) lanes.insert(hint.last());
  EXPECT_EQ(lanes.size(), kBlockingLanes);

  // One more caller does not wait behind them: it runs on the pool.
  LaneHint another;
  // This has to finish before the release below: a caller queued behind a held lane would block
  // here for good.
  const std::thread::id on_pool = run_task(rt, thread_of_call(rt.blocking_pool(), another));

  release.set_value();
  std::set<std::thread::id> lane_threads;
  for (auto& f : held) lane_threads.insert(f.get());
  EXPECT_EQ(lane_threads.size(), kBlockingLanes);
  EXPECT_EQ(lane_threads.count(on_pool), 0u);
  // Each caller finds its own lane again.
  const std::thread::id again = run_task(rt, thread_of_call(rt.blocking_pool(), hints[2]));
  // Index 2 needs at least three lanes.
  EXPECT_EQ(lane_threads.count(again), 1u);
  EXPECT_EQ(run_task(rt, thread_of_call(rt.blocking_pool(), hints[2])), again);
}

TEST(BlockingLanes, AFailingCallIsRethrownInTheCallerAndGivesItsLaneBack) {
  Runtime rt;
  LaneHint hint;
  const std::thread::id first = run_task(rt, thread_of_call(rt.blocking_pool(), hint));
  auto failing = [](asio::thread_pool& pool, LaneHint& hint) -> Task<std::string> {
    try {
      co_await run_blocking_in_lane(co_await asio::this_coro::executor, pool, hint,
                                    []() -> int { throw std::runtime_error("no such file"); });
    } catch (const std::exception& e) {
      co_return std::string(e.what());
    }
    co_return std::string("no error");
  };
  EXPECT_EQ(run_task(rt, failing(rt.blocking_pool(), hint)), "no such file");
  // The same thread as before the throw shows that the lane was free again; a lane still marked
  // busy would have sent this call elsewhere.
  EXPECT_EQ(run_task(rt, thread_of_call(rt.blocking_pool(), hint)), first);
}

TEST(BlockingLanes, ARuntimeGoesWhileALaneCallStillRuns) {
  auto rt = std::make_unique<Runtime>();
  LaneHint hint;
  std::latch started(1);
  std::promise<void> release;
  std::atomic<bool> finished{false};
  auto caller = asio::co_spawn(
      rt->executor(),
      [](asio::thread_pool& pool, LaneHint& hint, auto call) -> Task<void> {
        co_await run_blocking_in_lane(co_await asio::this_coro::executor, pool, hint, std::move(call));
      }(rt->blocking_pool(), hint,
        [&started, &release, &finished] {
          started.count_down();
          release.get_future().wait();
          finished = true;
        }),
      asio::use_future);
  // Without this wait the runtime could end before the call had begun.
  started.wait();
  // The runtime's end waits for the call, whichever comes first: the release or the wait.
  std::thread ender([&rt] { rt.reset(); });
  release.set_value();
  // The call uses locals of this test by reference, so it must be over before they go out of
  // scope.
  ender.join();
  EXPECT_TRUE(finished);
  // The caller resumed if the call ended before the runtime stopped its loop, else never.
  try {
    caller.get();
  } catch (const std::future_error& e) {
    EXPECT_EQ(e.code(), std::future_errc::broken_promise);
  }
}

}  // namespace
}  // namespace calderix
