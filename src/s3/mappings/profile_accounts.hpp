// Which AWS account each local profile signs in to, asked of STS once per process and kept:
// the event mappings read a resource with the profile of its own account. Resolutions take
// turns (one at a time), so two commands never probe the profiles together. Also the
// configuration loader of the feature: a missing region is the profile's own, else us-east-1.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "aws/loaders.hpp"
#include "core/async_lock.hpp"
#include "s3/mappings/mapping_records.hpp"

namespace calderix::s3::mappings {

struct MappingTimers {
  std::chrono::milliseconds probe_limit{8000};  // one profile's STS probe, loading included
};

// What every read of the feature starts from; tests swap the loader's environment and timers.
struct MappingOptions {
  aws::ConfigLoader base = aws::new_config_loader();
  MappingTimers timers;
};

// The profile's configuration in the region given, else the region its configuration file
// names (the environment's region variables are not consulted), else "us-east-1".
Task<aws::SdkConfig> load_sdk_config_with_fallback_region(const aws::ConfigLoader& base, std::string profile,
                                                          std::optional<std::string> region);

// The account the profile signs in to, or none (any failure, no Account, or past the limit).
Task<std::optional<std::string>> probe_profile_account(const MappingOptions& options, std::string profile);

// The process-wide map of accounts to local profiles.
class ProfileAccountCache {
 public:
  explicit ProfileAccountCache(MappingOptions options = {}) : options_(std::move(options)) {}

  const MappingOptions& options() const { return options_; }

  // A copy of the cached map; a new resolution when refresh is set or nothing is cached yet.
  Task<AccountProfiles> resolve(bool refresh);

 private:
  MappingOptions options_;
  AsyncLock lock_;
  std::optional<AccountProfiles> cached_;
};

}  // namespace calderix::s3::mappings
