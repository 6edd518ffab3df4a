// Blocking lanes beside the runtime: a few threads of their own, each taking one blocking call
// at a time, for work that runs better when it keeps to the thread it ran on last. An embedded
// database is such work: its allocator hands a thread back the memory that thread used before,
// and the core's caches still hold its tables. On the blocking pool a caller that asks again
// lands on whichever thread has waited longest, so each call starts cold (a Parquet page there
// faults in about five times the memory it does on one thread).
//
// A caller keeps a LaneHint and passes it with every call: the call runs on the lane the hint
// names when that lane is free, else on any free lane (which the hint then names), else on the
// blocking pool, so no call ever waits behind another caller's. The lanes start on first use and
// stop with the runtime, as the connection loop does.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/lane_hint.hpp"
#include "core/runtime.hpp"

// Callers name the executor they run on: co_await asio::this_coro::executor.
#include <boost/asio/this_coro.hpp>

namespace calderix {

namespace detail {

class BlockingLanes;

// One lane held for one call; gives it back when destroyed.
class LaneClaim {
 public:
  LaneClaim(BlockingLanes* lanes, std::size_t index) : lanes_(lanes), index_(index) {}
  LaneClaim(LaneClaim&& other) noexcept : lanes_(std::exchange(other.lanes_, nullptr)), index_(other.index_) {}
  LaneClaim& operator=(LaneClaim&&) = delete;
  ~LaneClaim();
  asio::io_context& context() const;

 private:
  BlockingLanes* lanes_;
  std::size_t index_;
};

// A free lane of the runtime whose executor is given, preferring the hint's; none when every
// lane is busy or the runtime has stopped.
std::optional<LaneClaim> claim_lane(const asio::any_io_executor& beside, LaneHint& hint);

// Stops the lanes of a runtime's io_context, if it has any (the runtime's shutdown).
void stop_blocking_lanes(asio::execution_context& owner);

}  // namespace detail

// How many lanes a runtime has.
inline constexpr std::size_t kBlockingLanes = 4;

// Runs f as run_blocking does, on a lane when one is free (see above), else on the pool.
template <class F>
Task<std::invoke_result_t<F>> run_blocking_in_lane(const asio::any_io_executor& beside, asio::thread_pool& pool,
                                                   LaneHint& hint, F f) {
  using R = std::invoke_result_t<F>;
  std::optional<detail::LaneClaim> claim = detail::claim_lane(beside, hint);
  if (!claim) co_return co_await run_blocking(pool, std::move(f));
  asio::io_context& lane = claim->context();
  // The claim goes back as f returns, on the lane, before the caller resumes. The call is named
  // before it is awaited: GCC destroys a lambda made inside a co_await expression twice.
  auto call = [f = std::move(f), held = std::move(*claim)]() mutable -> R {
    detail::LaneClaim claim = std::move(held);
    return f();
  };
  co_return co_await run_blocking(lane, std::move(call));
}

}  // namespace calderix
