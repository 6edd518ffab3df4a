// The background alarm watch: at every interval (and at once when woken) it asks CloudWatch
// which alarms fire for each watched profile and region, keeps the status list for the pages,
// emits "alarm-watch-status", writes widgets/alarms.json and posts desktop notices for alarms
// that started firing and for expired sign-ins.
//
// One watcher task at a time runs on a strand of the shared runtime; configure() replaces it.
// An abort lands only while the watcher waits or checks: everything after the checks of a pass
// runs without a suspension, so a pass is reflected whole or not at all, and a pass of a
// replaced watcher publishes nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "aws/loaders.hpp"
#include "aws/sso_cache_watch.hpp"
#include "aws/sso_login.hpp"
#include "cloudwatch/alarm_records.hpp"
#include "cloudwatch/alarm_watch_records.hpp"
#include "core/clock.hpp"
#include "core/runtime.hpp"

namespace calderix {
class Shell;
}

namespace calderix::cloudwatch {

// Every interval and delay of the watch; tests scale them down.
struct AlarmWatchTimers {
  std::chrono::milliseconds second{1000};  // one second of the configured interval
  aws::SsoCacheTimers sso;                 // token cache poll (3 s) and settle (2 s)
};

struct AlarmWatchOptions {
  const Clock* clock = &system_clock();
  AlarmWatchTimers timers;
  aws::SsoLoginOptions login;
  // The base of every CloudWatch client the watch builds (tests: the fake endpoint's settings).
  std::function<aws::ConfigLoader()> loader = [] { return aws::new_config_loader(); };
};

struct NewAlarm;

// The outcome of checking one target: its firing alarms less the excluded names, or the error.
struct WatchCheck {
  std::optional<std::string> error;
  std::string region;
  std::shared_ptr<const aws::ServiceClient> client;
  std::vector<AlarmSummary> alarms;
};

Task<WatchCheck> check_watch_target(WatchTarget target, std::shared_ptr<const aws::ServiceClient> cached_client,
                                    std::string cached_region, aws::ConfigLoader base);

// The firing alarms whose names are not among the previous ones, in order.
void collect_new_alarms(const std::vector<FiringAlarm>& firing, const std::set<std::string>& previous,
                        const std::string& profile, const std::string& region, std::vector<NewAlarm>& out);

class AlarmWatchState {
 public:
  AlarmWatchState(Runtime& runtime, Shell& shell, AlarmWatchOptions options = {});
  ~AlarmWatchState();
  AlarmWatchState(const AlarmWatchState&) = delete;
  AlarmWatchState& operator=(const AlarmWatchState&) = delete;

  // Checks the configuration and replaces the watcher; the refusal's sentence, or none.
  std::optional<std::string> configure(AlarmWatchConfig config);
  std::vector<AlarmWatchTargetStatus> status() const;
  // Runs a pass at once, or right after the running one.
  void wake();
  // Posts the test notice; none once the desktop showed it, else the reason it did not.
  Task<std::optional<std::string>> test_notification();

  // Passes published since the state was made (by any watcher), and waiting for a count; for
  // tests and diagnostics.
  std::uint64_t passes() const;
  bool wait_for_passes(std::uint64_t n, std::chrono::milliseconds limit) const;

  struct Shared;  // what the watcher task shares with the commands

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace calderix::cloudwatch
