/*
 * Runs at most one watcher coroutine per accepted configuration. run_alarm_watch loops through a
 * wait, a concurrent check of the targets by check_all, a comparison with what its Memory holds
 * from earlier passes, and the publication of status, snapshot, event and notices. Shared is owned
 * jointly by AlarmWatchState and the watcher, and carries the strand, the wake signal, the status
 * and the locks. configure swaps watchers by cancelling the old signal and raising the generation,
 * so a pass of an older generation ends before it publishes. Where both locks are needed,
 * publish_mu is taken before status_mu.
 */
#include "cloudwatch/alarm_watch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "cloudwatch/alarm_notices.hpp"
#include "cloudwatch/alarms_snapshot.hpp"
#include "cloudwatch/cloudwatch_client.hpp"
#include "cloudwatch/wake_signal.hpp"
#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "shell/shell.hpp"

namespace calderix::cloudwatch {

namespace {

constexpr std::size_t kMaxTargets = 100;
constexpr std::size_t kMaxNames = 1000;
constexpr std::uint64_t kMinInterval = 30;
constexpr std::uint64_t kMaxInterval = 3600;

bool names_ok(const std::vector<std::string>& names) {
  if (names.size() > kMaxNames) return false;
  return std::all_of(names.begin(), names.end(), [](const std::string& n) { return !n.empty() && n.size() <= 255; });
}

struct CachedClient {
  std::shared_ptr<const aws::ServiceClient> client;
  std::string region;
};

// Waits until the deadline on the current executor.
Task<void> wait_until(std::chrono::steady_clock::time_point deadline) {
  asio::steady_timer timer(co_await asio::this_coro::executor, deadline);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

// Failures are stored in check.error instead of thrown, so one failing target leaves the results
// of the others usable. The parameters are by value because the coroutine starts only after the
// loop that created it has moved on.
Task<WatchCheck> check_watch_target(WatchTarget target, std::shared_ptr<const aws::ServiceClient> cached_client,
                                    std::string cached_region, aws::ConfigLoader base) {
  WatchCheck check;
  try {
    if (cached_client) {
      check.client = std::move(cached_client);
      check.region = std::move(cached_region);
    } else {
      aws::ClientAndRegion built = co_await cloudwatch_client(target.profile, target.region, std::move(base));
      check.client = std::make_shared<const aws::ServiceClient>(std::move(built.first));
      check.region = std::move(built.second);
    }
    std::vector<std::string> names = target.alarm_names;
    std::optional<std::string> firing_state = std::string("ALARM");
    std::vector<AlarmSummary> alarms =
        (co_await describe_alarms_paged(*check.client, std::move(names), std::move(firing_state), kMaxPageRequests))
            .alarms;
    std::erase_if(alarms, [&](const AlarmSummary& a) {
      return std::find(target.excluded_names.begin(), target.excluded_names.end(), a.name) !=
             target.excluded_names.end();
    });
    check.alarms = std::move(alarms);
  } catch (const std::exception& e) {
    check.error = e.what();
  }
  // A failed check hands back no client, not even the cached one, so the next pass has to build a
  // fresh one.
  if (check.error) {
    check.client.reset();
    check.alarms.clear();
  }
  co_return check;
}

void collect_new_alarms(const std::vector<FiringAlarm>& firing, const std::set<std::string>& previous,
                        const std::string& profile, const std::string& region, std::vector<NewAlarm>& out) {
  for (const FiringAlarm& a : firing) {
    if (!previous.contains(a.name)) out.push_back({profile, region, a.name, a.reason, a.updated_ms});
  }
}

struct AlarmWatchState::Shared {
  Runtime& runtime;
  Shell& shell;
  AlarmWatchOptions options;
  asio::strand<asio::any_io_executor> strand;
  // Must stay declared after strand: members are initialised in declaration order, and the
  // constructor passes strand to it.
  WakeSignal wake;

  mutable std::mutex status_mu;
  std::vector<AlarmWatchTargetStatus> status;

  // Held while a pass or a stop publishes, so the file and the event follow the same order.
  std::mutex publish_mu;
  // Raised by each accepted configure; a watcher keeps the number it was started with and compares
  // it before publishing.
  std::uint64_t generation = 0;  // under publish_mu
  mutable std::condition_variable_any passes_cv;
  std::uint64_t passes = 0;  // under status_mu

  std::mutex task_mu;
  std::shared_ptr<asio::cancellation_signal> task;  // the running watcher's abort

  Shared(Runtime& rt, Shell& sh, AlarmWatchOptions opts)
      : runtime(rt),
        shell(sh),
        options(std::move(opts)),
        strand(asio::make_strand(rt.executor())),
        wake(strand) {}

  NoticeContext notices() {
    return NoticeContext{&shell, &runtime, &wake, options.login};
  }

  void cancel_task() {
    std::shared_ptr<asio::cancellation_signal> old;
    {
      std::lock_guard lock(task_mu);
      old = std::move(task);
    }
    // A cancellation signal is not thread-safe, so it is emitted on the strand its watcher runs
    // on. The lambda's copy keeps it alive until then, and cancel_task returns without waiting for
    // the watcher to stop.
    if (old) asio::post(strand, [old] { old->emit(asio::cancellation_type::all); });
  }

  void emit_status(const std::vector<AlarmWatchTargetStatus>& list) {
    try {
      shell.emit("alarm-watch-status", codec::write(list));
    } catch (...) {
    }
  }
};

namespace {

// Private to one watcher and empty at its start, so after a new configuration there is nothing to
// compare with yet, and an expired sign-in may be notified again.
struct Memory {
  std::map<WatchTarget, CachedClient> clients;
  std::map<WatchTarget, std::set<std::string>> last_firing;
  NotifiedSignIns notified;
  std::optional<aws::SsoCacheSnapshot> sso;
};

// Starts one check per target and waits for all of them. They interleave on the watcher's own
// strand, so one slow target does not hold up the start of the next. The references stay valid
// because run_alarm_watch awaits the result.
Task<std::vector<WatchCheck>> check_all(const std::vector<WatchTarget>& targets, Memory& memory,
                                        const AlarmWatchOptions& options) {
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<Task<WatchCheck>>(), asio::deferred));
  std::vector<Op> ops;
  for (const WatchTarget& t : targets) {
    std::shared_ptr<const aws::ServiceClient> client;
    std::string region;
    if (auto it = memory.clients.find(t); it != memory.clients.end()) {
      client = it->second.client;
      region = it->second.region;
    }
    ops.push_back(asio::co_spawn(ex, check_watch_target(t, std::move(client), std::move(region), options.loader()),
                                 asio::deferred));
  }
  auto group = asio::experimental::make_parallel_group(std::move(ops));
  auto [order, failures, checks] =
      co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  (void)order;
  std::vector<WatchCheck> out(checks.size());
  // The group hands the results over in target order; a check that threw (it never should)
  // counts as failed.
  for (std::size_t i = 0; i < checks.size(); ++i) {
    out[i] = failures[i] ? WatchCheck{std::string("Could not check the alarms."), {}, {}, {}} : std::move(checks[i]);
  }
  co_return out;
}

}  // namespace

AlarmWatchState::AlarmWatchState(Runtime& runtime, Shell& shell, AlarmWatchOptions options)
    : shared_(std::make_shared<Shared>(runtime, shell, std::move(options))) {}

// Asks the watcher to stop but does not wait; the watcher holds its own shared_ptr to Shared until
// it ends.
AlarmWatchState::~AlarmWatchState() { shared_->cancel_task(); }

std::vector<AlarmWatchTargetStatus> AlarmWatchState::status() const {
  std::lock_guard lock(shared_->status_mu);
  return shared_->status;
}

void AlarmWatchState::wake() { shared_->wake.notify(); }

namespace {

Task<std::optional<std::string>> post_test_notice(NoticeContext context) {
  auto initiation = [context = std::move(context)](auto handler) {
    // The handler can be moved but not copied, while the callback goes into a std::function, which
    // needs a copyable target; hence the shared_ptr.
    auto waiting = std::make_shared<decltype(handler)>(std::move(handler));
    post_alarm_notice(context, test_alarm_notice(), [waiting](std::optional<std::string> failure) {
      auto ex = asio::get_associated_executor(*waiting);
      // The answer can arrive inside post_alarm_notice itself, as it does without a shell, so the
      // resumption is posted to the coroutine's own executor rather than run in the callback.
      asio::post(ex, [waiting, failure = std::move(failure)]() mutable { (*waiting)(std::move(failure)); });
    });
  };
  co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<std::string>)>(
      initiation, asio::use_awaitable);
}

}  // namespace

Task<std::optional<std::string>> AlarmWatchState::test_notification() { return post_test_notice(shared_->notices()); }

std::uint64_t AlarmWatchState::passes() const {
  std::lock_guard lock(shared_->status_mu);
  return shared_->passes;
}

bool AlarmWatchState::wait_for_passes(std::uint64_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->status_mu);
  return shared_->passes_cv.wait_for(lock, limit, [&] { return shared_->passes >= n; });
}

namespace {

// One watcher: waits for the interval, a wake-up or a sign-in outside the program, then passes.
Task<void> run_alarm_watch(std::shared_ptr<AlarmWatchState::Shared> shared, std::vector<WatchTarget> targets,
                           std::uint64_t interval_seconds, std::uint64_t generation);

}  // namespace

// Each refusal comes before the old watcher is cancelled, so a rejected configuration leaves the
// running watch as it was.
std::optional<std::string> AlarmWatchState::configure(AlarmWatchConfig config) {
  if (config.targets.size() > kMaxTargets) {
    return fmt::format("Watch at most {} profile and region pairs.", kMaxTargets);
  }
  std::vector<WatchTarget> targets;
  for (WatchTarget& t : config.targets) {
    if (!targets.empty() && targets.back() == t) continue;
    targets.push_back(std::move(t));
  }
  for (const WatchTarget& t : targets) {
    if (!names_ok(t.alarm_names) || !names_ok(t.excluded_names)) return std::string("The alarm list is not valid.");
  }
  // An interval of 10 becomes 30 and one of 7200 becomes 3600 instead of being refused.
  const std::uint64_t interval = std::clamp(config.interval_seconds, kMinInterval, kMaxInterval);
  shared_->cancel_task();
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(shared_->publish_mu);
    // The cancellation is only posted, so the old watcher may still be finishing a pass. Taking
    // publish_mu waits for a publication in progress, and the new number stops a later one.
    generation = ++shared_->generation;
    // The stop is published while publish_mu is still held, so no old pass can put its status back
    // afterwards.
    if (targets.empty()) {
      {
        std::lock_guard status_lock(shared_->status_mu);
        shared_->status.clear();
      }
      shared_->emit_status({});
      write_alarms_snapshot(not_watching_snapshot(shared_->options.clock->now_ms()));
      return std::nullopt;
    }
  }
  auto signal = std::make_shared<asio::cancellation_signal>();
  {
    std::lock_guard lock(shared_->task_mu);
    shared_->task = signal;
  }
  asio::co_spawn(shared_->strand, run_alarm_watch(shared_, std::move(targets), interval, generation),
                 // The handler keeps the signal alive for as long as the task may use its slot.
                 asio::bind_cancellation_slot(signal->slot(), [signal](std::exception_ptr) {}));
  return std::nullopt;
}

namespace {

Task<void> run_alarm_watch(std::shared_ptr<AlarmWatchState::Shared> shared, std::vector<WatchTarget> targets,
                           std::uint64_t interval_seconds, std::uint64_t generation) {
  const AlarmWatchOptions& options = shared->options;
  // The configured seconds are multiples of timers.second: 60 gives 60000 ms by default, or 600 ms
  // when a second is scaled to 10 ms.
  const auto interval = options.timers.second * static_cast<std::int64_t>(interval_seconds);
  Memory memory;
  auto deadline = std::chrono::steady_clock::now();  // the first tick is due at once
  for (;;) {
    Task<void> tick = wait_until(deadline);
    Task<void> woken = shared->wake.wait();
    const aws::SsoWatchEvent event =
        co_await aws::watch_sso_cache(std::move(tick), std::move(woken), memory.sso, options.timers.sso);
    // Only the interval event moves the deadline, so a wake-up 20 s into a 60 s interval leaves
    // the tick at 60 s. A tick due at 100 s but seen at 130 s puts the next one at 190 s, not 160
    // s.
    if (event == aws::SsoWatchEvent::Interval) {
      // A late tick fires once; the following ones count from the moment it fired.
      deadline = std::max(deadline, std::chrono::steady_clock::now()) + interval;
    }
    std::vector<WatchCheck> checks = co_await check_all(targets, memory, options);
    // An abort during the checks can come back as an ordinary check.error, because
    // check_watch_target catches it. Asking the cancellation state keeps such errors from being
    // published as failed targets.
    const auto cancelled = (co_await asio::this_coro::cancellation_state).cancelled();
    if (cancelled != asio::cancellation_type::none) co_return;

    // From here to the next wait nothing suspends: the pass is reflected whole.
    const std::int64_t checked_ms = options.clock->now_ms();
    std::vector<AlarmWatchTargetStatus> statuses;
    std::vector<NewAlarm> new_alarms;
    std::vector<ExpiredSignIn> expired;
    bool any_expired = false;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const WatchTarget& target = targets[i];
      WatchCheck& check = checks[i];
      AlarmWatchTargetStatus status{target.profile, target.region, {}, std::nullopt, false, checked_ms};
      if (!check.error) {
        // A success forgets the earlier notice, so the next expiry of this sign-in is notified
        // again.
        if (!memory.notified.empty()) memory.notified.erase(aws::resolve_sso_login_target(target.profile));
        memory.clients[target] = CachedClient{check.client, check.region};
        std::set<std::string> names;
        for (const AlarmSummary& a : check.alarms) {
          names.insert(a.name);
          status.alarms.push_back({a.name, a.reason, a.updated_ms});
        }
        // No entry means this is the target's first success: what already fires becomes the
        // baseline, without notices. Otherwise the comparison must come before last_firing is
        // overwritten below. With A and B firing last time and B and C now, C alone is new.
        if (auto last = memory.last_firing.find(target); last != memory.last_firing.end()) {
          collect_new_alarms(status.alarms, last->second, target.profile, check.region, new_alarms);
        }
        memory.last_firing[target] = std::move(names);
        status.region = check.region;
      } else {
        // last_firing is left as it was, so an alarm that starts while checks are failing still
        // counts as new at the next success.
        memory.clients.erase(target);
        status.auth_expired = is_sign_in_error(*check.error);
        if (status.auth_expired) {
          expired.push_back({aws::resolve_sso_login_target(target.profile), target.profile});
          any_expired = true;
        }
        status.error = std::move(check.error);
      }
      statuses.push_back(std::move(status));
    }
    memory.sso = aws::sso_cache_snapshot(std::move(memory.sso), any_expired);
    const NoticeContext notices = shared->notices();
    {
      std::lock_guard lock(shared->publish_mu);
      // Tested under the lock and ahead of the notices, the file and the event, so a replaced
      // watcher produces none of them.
      if (shared->generation != generation) co_return;
      for (AlarmNotice& n : sign_in_expired_notices(memory.notified, expired)) post_alarm_notice(notices, std::move(n));
      {
        std::lock_guard status_lock(shared->status_mu);
        shared->status = statuses;
      }
      write_alarms_snapshot(build_alarms_snapshot(statuses, interval_seconds, checked_ms));
      shared->emit_status(statuses);
      for (AlarmNotice& n : new_alarm_notices(new_alarms)) post_alarm_notice(notices, std::move(n));
      {
        std::lock_guard status_lock(shared->status_mu);
        // Raised last, so whoever waits for this pass finds its status, snapshot and event already
        // handed out.
        ++shared->passes;
      }
      shared->passes_cv.notify_all();
    }
  }
}

}  // namespace

}  // namespace calderix::cloudwatch
