// The permission reports kept between checks, and the refusals AWS gave since.
//
// One report per principal key lives in memory and in permissions-cache.json in the data
// folder (replaced atomically on every change; a missing, unreadable, malformed or other
// version file simply starts the cache empty). A profile key (the profile and the region text
// the page gave) maps to the principal key its last check resolved to, so profiles that share
// a principal share a report. Reports younger than 24 hours are reused by the check.
//
// Refusals come from the transport (record_denied_action, a DeniedSink): each is charged to
// the profile and region text the refused request carried, marks the action denied in that
// principal's report from then on, makes the stored report stale, and tells the pages with
// "permissions:denied" {profile, region, service, action}.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "aws/denied_action.hpp"
#include "aws/permission_report.hpp"
#include "core/clock.hpp"
#include "core/json/json_fwd.hpp"

namespace calderix::aws {

inline constexpr std::uint64_t kReportReuseMs = 86'400'000;  // 24 hours

// Reads the cache file; every problem gives the empty cache, silently.
PermissionCacheFile load_permissions_cache(const std::filesystem::path& file);

class PermissionsCache {
 public:
  struct Options {
    // Where the cache is kept; none: permissions-cache.json in the data folder, found at first use.
    std::optional<std::filesystem::path> file;
    const Clock* clock = &system_clock();
    // Sends "permissions:denied" with its payload to the pages; may be empty.
    std::function<void(const Json&)> emit_denied;
  };

  explicit PermissionsCache(Options options);

  // The stored report of the profile and region text, with refusals worked in; none when the
  // pair was never checked.
  std::optional<PermissionReport> get_report(const std::string& profile, const std::string& region);

  // Keeps the report under its principal key and maps the profile key to it; a report that
  // needs sign-in or has no account is not kept. Answers the report unchanged.
  PermissionReport store(const std::string& profile, const std::string& region, PermissionReport report);

  // A copy of the principal key's report when it is younger than 24 hours.
  std::optional<PermissionReport> fresh(const std::string& principal_key);

  // Maps the profile key to the principal key (a report reused for another profile) and saves.
  void map_profile(const std::string& profile, const std::string& region, const std::string& principal_key);

  // The report with `stale`, `deniedAt` and the refused actions of the principal key worked in.
  PermissionReport apply_denied(PermissionReport report, const std::string& principal_key);

  // Forgets the refusals recorded for the principal key (it was simulated again).
  void forget_denied(const std::string& principal_key);

  // A refused request: see the file comment.
  void record_denied_action(const DeniedRequest& request);

  // Drops every report the profile's keys (any region) map to, with their refusals.
  void forget_profile(const std::string& profile);

  // This cache as the transport's sink of refusals.
  DeniedSink sink();

  std::uint64_t now_ms() const;

 private:
  void load_locked();
  void save_locked();

  Options options_;
  std::mutex mu_;  // the cache; taken before denied_mu_ when both are held
  bool loaded_ = false;
  PermissionCacheFile cache_;
  std::mutex denied_mu_;
  std::map<std::string, std::map<std::string, std::uint64_t>> denied_;  // principal key -> action -> time
};

}  // namespace calderix::aws
