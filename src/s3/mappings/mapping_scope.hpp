// The context one mapping request shares between its reads: the command's profile, the
// accounts of the local profiles, and one loaded configuration per (profile, region) pair.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "s3/mappings/profile_accounts.hpp"

namespace calderix::s3::mappings {

struct MappingScope {
  MappingScope(std::string profile, AccountProfiles accounts, const MappingOptions& options)
      : profile(std::move(profile)), accountProfiles(std::move(accounts)), options(&options) {}

  std::string profile;
  AccountProfiles accountProfiles;
  const MappingOptions* options;

  // Puts a configuration in the cache (a description reuses the one it loaded).
  void remember(const std::string& profile_name, const std::string& region, aws::SdkConfig config);

 private:
  friend Task<aws::SdkConfig> cached_mapping_config(MappingScope& scope, std::string profile, std::string region);
  // Held only for a lookup or an insert, never while a configuration loads.
  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, aws::SdkConfig> configs_;
};

// The scope's configuration for the pair, loaded on first use; two users that miss together
// both load it and the later insert wins.
Task<aws::SdkConfig> cached_mapping_config(MappingScope& scope, std::string profile, std::string region);

}  // namespace calderix::s3::mappings
