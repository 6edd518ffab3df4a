// Noticing a sign-in made outside the program: the AWS CLI writes its SSO tokens as ".json"
// files in ~/.aws/sso/cache. A snapshot of that folder (file name -> modification time) is kept
// while something waits for a profile to be signed in again; the watch polls the folder and
// reports a change once a new or modified token file has settled. Files that disappear are no
// change. The alarm watch waits on it together with its own interval and wake-up signal.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "aws/config/environment.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

using SsoCacheFiles = std::map<std::string, std::filesystem::file_time_type>;

struct SsoCacheSnapshot {
  std::optional<std::filesystem::path> folder;  // none without a home folder
  SsoCacheFiles files;
};

struct SsoCacheTimers {
  std::chrono::milliseconds poll{3000};    // between looks at the folder
  std::chrono::milliseconds settle{2000};  // after a change, before it is reported
};

// The ".json" files of the folder with their modification times; anything unreadable is left
// out, an unreadable folder gives the empty map.
SsoCacheFiles list_sso_cache_files(const std::filesystem::path& folder);

// The token cache folder: <home>/.aws/sso/cache (it does not follow AWS_CONFIG_FILE).
std::optional<std::filesystem::path> sso_cache_folder(const Environment& env = process_environment());

// The snapshot to keep: none when none is needed, the current one when one is held, else a
// fresh one.
std::optional<SsoCacheSnapshot> sso_cache_snapshot(std::optional<SsoCacheSnapshot> current, bool needed,
                                                   const Environment& env = process_environment());

enum class SsoWatchEvent { Interval, WokenUp, CacheChanged };

// Waits for the first of: the interval, the wake-up, a change of the token cache (never
// without a snapshot or a folder). The snapshot's files follow each quiet poll and are
// replaced by the settled listing of a change.
Task<SsoWatchEvent> watch_sso_cache(Task<void> interval, Task<void> wake_up, std::optional<SsoCacheSnapshot>& snapshot,
                                    SsoCacheTimers timers = {});

// The change watch alone: completes once the cache has changed and settled.
Task<void> wait_for_sso_cache_change(SsoCacheSnapshot& snapshot, SsoCacheTimers timers = {});

}  // namespace calderix::aws
