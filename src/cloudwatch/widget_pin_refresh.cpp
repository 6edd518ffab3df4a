#include "cloudwatch/widget_pin_refresh.hpp"

#include <algorithm>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>

#include "cloudwatch/widget_pin_fetch.hpp"

namespace calderix::cloudwatch {

namespace {

using GroupResult = std::vector<std::pair<std::string, PinData>>;

// Every group at once; results in group order, whichever finishes first.
Task<std::vector<GroupResult>> fetch_groups(const std::vector<std::vector<Pin>>& groups, std::int64_t now_ms,
                                            const WidgetPinsOptions& options) {
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<Task<GroupResult>>(), asio::deferred));
  std::vector<Op> ops;
  for (const std::vector<Pin>& g : groups) {
    ops.push_back(asio::co_spawn(
        ex, fetch_widget_pin_data(pin_profile(g.front()), pin_region(g.front()), g, now_ms, options.loader()),
        asio::deferred));
  }
  auto group = asio::experimental::make_parallel_group(std::move(ops));
  auto [order, failures, results] =
      co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  (void)order;
  (void)failures;  // a group whose fetch threw (it never should) leaves its pins "Not checked yet."
  co_return std::move(results);
}

}  // namespace

std::vector<std::vector<Pin>> group_pins(const std::vector<Pin>& pins) {
  std::vector<std::vector<Pin>> groups;
  for (const Pin& pin : pins) {
    auto it = std::find_if(groups.begin(), groups.end(), [&](const std::vector<Pin>& g) {
      return pin_profile(g.front()) == pin_profile(pin) && pin_region(g.front()) == pin_region(pin);
    });
    if (it == groups.end()) groups.push_back({pin});
    else it->push_back(pin);
  }
  return groups;
}

Task<void> run_widget_pins_refresh(WidgetPinsOptions options, std::vector<Pin> pins,
                                   std::uint64_t interval_seconds, PublishPins publish,
                                   std::shared_ptr<std::atomic<bool>> ended) {
  struct MarkEnded {
    std::shared_ptr<std::atomic<bool>> flag;
    ~MarkEnded() { flag->store(true); }
  } mark{std::move(ended)};
  const auto interval = options.second * static_cast<std::int64_t>(interval_seconds);
  const std::vector<std::vector<Pin>> groups = group_pins(pins);
  PinDataCache cache;
  auto deadline = std::chrono::steady_clock::now();  // the first refresh runs at once
  for (;;) {
    {
      asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
      co_await timer.async_wait(asio::use_awaitable);
    }
    const std::int64_t now_ms = options.clock->now_ms();
    std::vector<GroupResult> results = co_await fetch_groups(groups, now_ms, options);
    deadline = std::max(deadline + interval, std::chrono::steady_clock::now());
    if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) co_return;

    // From here to the next wait nothing suspends: the refresh is published whole.
    PinOutcomes outcomes;
    for (GroupResult& r : results) {
      for (auto& [id, data] : r) outcomes.insert_or_assign(std::move(id), std::move(data));
    }
    if (!publish(build_pin_snapshots(pins, outcomes, cache, interval_seconds, now_ms))) co_return;
  }
}

}  // namespace calderix::cloudwatch
