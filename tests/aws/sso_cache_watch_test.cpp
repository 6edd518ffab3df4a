// The SSO token cache watch with its poll and settle times scaled down: which of the interval,
// the wake-up and a cache change ends the wait.
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <fstream>

#include "aws/sso_cache_watch.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace sso_cache_watch_test {

using namespace calderix;
using namespace calderix::aws;
using calderix::testing::run_task;
using calderix::testing::TempDir;
using namespace std::chrono_literals;

namespace {

// The tests take a snapshot of a temporary cache folder, change the folder, then run
// watch_sso_cache with two timers made here to see which event ends it. By default the interval of
// 300 ms leaves room for several polls of 20 ms, and the wake-up at 10 s is too late to win. The
// watch gets the snapshot by reference and updates it, so a second watch on the same object
// measures from where the first one ended.
Task<void> after(std::chrono::milliseconds d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

class SsoCacheWatch : public ::testing::Test {
 protected:
  SsoCacheWatch() {
    std::filesystem::create_directories(cache);
    env.set("HOME", dir.path().string());
    std::ofstream(cache / "old.json") << "{}";
  }
  SsoWatchEvent watch(std::optional<SsoCacheSnapshot>& snapshot, std::chrono::milliseconds interval = 300ms,
                      std::chrono::milliseconds wake = 10s) {
    return run_task(watch_sso_cache(after(interval), after(wake), snapshot, {.poll = 20ms, .settle = 10ms}));
  }
  // Moves the file's time at once; nothing is deferred. Adding a second makes the stamp differ
  // even when the file was written a moment ago.
  void touch_later(const std::filesystem::path& file) {
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + 1s);
  }

  // Has to stay above cache, which is built from it, since members are initialised in the order of
  // declaration.
  TempDir dir;
  std::filesystem::path cache = dir / ".aws/sso/cache";
  MapEnvironment env;
};

TEST_F(SsoCacheWatch, SnapshotIsTakenWhenNeededKeptAndDropped) {
  auto snapshot = sso_cache_snapshot(std::nullopt, true, env);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->folder, cache);
  EXPECT_EQ(snapshot->files.size(), 1u);
  std::ofstream(cache / "new.json") << "{}";
  EXPECT_EQ(sso_cache_snapshot(snapshot, true, env)->files.size(), 1u);  // the held one, unchanged
  EXPECT_FALSE(sso_cache_snapshot(snapshot, false, env));
  EXPECT_TRUE(list_sso_cache_files(dir / "no-such-folder").empty());
}

TEST_F(SsoCacheWatch, ANewOrChangedTokenFileEndsTheWait) {
  for (auto change : {"new", "touched"}) {
    auto snapshot = sso_cache_snapshot(std::nullopt, true, env);
    // Either way the folder changes after the snapshot and before the watch, so the watch must
    // find the difference itself.
    if (std::string(change) == "new") std::ofstream(cache / "fresh.json") << "{}";
    else touch_later(cache / "old.json");
    EXPECT_EQ(watch(snapshot), SsoWatchEvent::CacheChanged) << change;
    EXPECT_EQ(snapshot->files, list_sso_cache_files(cache)) << change;
    EXPECT_EQ(watch(snapshot), SsoWatchEvent::Interval) << change << ": measured against the new state";
  }
}

// Neither a missing file nor one without the exact lower-case .json ending may pass for a new
// token.
TEST_F(SsoCacheWatch, RemovalsAndOtherFilesAreNoChange) {
  std::ofstream(cache / "gone.json") << "{}";
  auto snapshot = sso_cache_snapshot(std::nullopt, true, env);
  std::filesystem::remove(cache / "gone.json");
  std::ofstream(cache / "notes.txt") << "x";
  std::ofstream(cache / "upper.JSON") << "x";
  EXPECT_EQ(watch(snapshot), SsoWatchEvent::Interval);
  EXPECT_EQ(snapshot->files.count("gone.json"), 0u);  // quiet polls follow the folder
}

TEST_F(SsoCacheWatch, WithoutSnapshotOrHomeOnlyTheIntervalAndWakeUpCount) {
  std::optional<SsoCacheSnapshot> none;
  std::ofstream(cache / "fresh.json") << "{}";
  // With no snapshot there is nothing to compare with, so the new file goes unnoticed.
  EXPECT_EQ(watch(none, 50ms), SsoWatchEvent::Interval);
  EXPECT_EQ(watch(none, 10s, 20ms), SsoWatchEvent::WokenUp);

  MapEnvironment homeless;
  auto snapshot = sso_cache_snapshot(std::nullopt, true, homeless);
  ASSERT_TRUE(snapshot);
  // Without HOME there is still a snapshot, but it names no folder.
  EXPECT_FALSE(snapshot->folder);
  EXPECT_EQ(watch(snapshot, 100ms), SsoWatchEvent::Interval);
}

}  // namespace

}  // namespace sso_cache_watch_test
