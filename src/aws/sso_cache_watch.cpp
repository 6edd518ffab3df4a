/*
 * Polls the SSO token folder and reports when a token file has appeared or changed. A snapshot
 * holds the baseline listing; each poll takes a new listing, compares it with the baseline and
 * then replaces it. watch_sso_cache races that loop against two tasks of the caller and tells
 * which ended first. The snapshot is passed by reference and written during the wait, so it must
 * outlive the task and must not be touched by others meanwhile.
 */
#include "aws/sso_cache_watch.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/with_timeout.hpp"

namespace calderix::aws {

namespace {

Task<void> pause(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

// Looks up each present file in the old listing, so a file found only in `before` goes unnoticed.
// Any different time counts, an older one too.
bool has_new_or_changed(const SsoCacheFiles& before, const SsoCacheFiles& now) {
  for (const auto& [name, time] : now) {
    auto it = before.find(name);
    if (it == before.end() || it->second != time) return true;
  }
  return false;
}

// Stands in for a watch that has nothing to look at: the timer has no reachable expiry, so the
// wait ends by cancellation.
Task<void> never() {
  asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace

SsoCacheFiles list_sso_cache_files(const std::filesystem::path& folder) {
  SsoCacheFiles files;
  std::error_code ec;
  // The error_code overload makes a missing folder, normal before the first sign-in, an empty
  // listing and not an exception.
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return files;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const auto& path = it->path();
    if (path.extension() != ".json") continue;
    // A separate error code per file: one that vanishes between listing and reading its time is
    // skipped without ending the loop.
    std::error_code time_ec;
    auto time = std::filesystem::last_write_time(path, time_ec);
    if (time_ec) continue;
    files[path.filename().string()] = time;
  }
  return files;
}

std::optional<std::filesystem::path> sso_cache_folder(const Environment& env) {
  auto home = env.home();
  // An empty home would otherwise give the relative path ".aws/sso/cache", looked up in the
  // working directory.
  if (!home || home->empty()) return std::nullopt;
  return std::filesystem::path(*home) / ".aws" / "sso" / "cache";
}

std::optional<SsoCacheSnapshot> sso_cache_snapshot(std::optional<SsoCacheSnapshot> current, bool needed,
                                                   const Environment& env) {
  if (!needed) return std::nullopt;
  // Keeping the held snapshot keeps its baseline; a fresh one would absorb a sign-in made since
  // then, and it would go unreported.
  if (current) return current;
  SsoCacheSnapshot snapshot;
  snapshot.folder = sso_cache_folder(env);
  if (snapshot.folder) snapshot.files = list_sso_cache_files(*snapshot.folder);
  return snapshot;
}

Task<void> wait_for_sso_cache_change(SsoCacheSnapshot& snapshot, SsoCacheTimers timers) {
  if (!snapshot.folder) co_return co_await never();
  for (;;) {
    co_await pause(timers.poll);
    auto now = list_sso_cache_files(*snapshot.folder);
    if (!has_new_or_changed(snapshot.files, now)) {
      // Taking over the quiet listing also forgets deleted files, so one that returns later under
      // the same name counts as new.
      snapshot.files = std::move(now);
      continue;
    }
    // The baseline is still the old one during this pause, so a watch cancelled here finds the
    // same change on its next run. Listing again afterwards takes in late writes, which would
    // otherwise be reported as a second change. With the default timers a change is reported about
    // 2 to 5 seconds after it happens.
    co_await pause(timers.settle);
    snapshot.files = list_sso_cache_files(*snapshot.folder);
    co_return;
  }
}

Task<SsoWatchEvent> watch_sso_cache(Task<void> interval, Task<void> wake_up, std::optional<SsoCacheSnapshot>& snapshot,
                                    SsoCacheTimers timers) {
  using namespace asio::experimental::awaitable_operators;
  auto change = snapshot ? wait_for_sso_cache_change(*snapshot, timers) : never();
  // The operator cancels the tasks that lost and waits for them to end, so nothing still uses the
  // snapshot on return. The index follows the order of the operands, which the switch below relies
  // on.
  auto first = co_await (std::move(interval) || std::move(wake_up) || std::move(change));
  switch (first.index()) {
    case 0: co_return SsoWatchEvent::Interval;
    case 1: co_return SsoWatchEvent::WokenUp;
    default: co_return SsoWatchEvent::CacheChanged;
  }
}

}  // namespace calderix::aws
