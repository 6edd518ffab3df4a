/*
 * Keeps loaded SDK configurations by profile and region: a hit returns a copy, a miss loads one,
 * stores it and returns it.
 */
#include "s3/mappings/mapping_scope.hpp"

namespace calderix::s3::mappings {

void MappingScope::remember(const std::string& profile_name, const std::string& region, aws::SdkConfig config) {
  std::lock_guard lock(mu_);
  configs_.insert_or_assign({profile_name, region}, std::move(config));
}

Task<aws::SdkConfig> cached_mapping_config(MappingScope& scope, std::string profile, std::string region) {
  {
    // The inner block releases the lock before the co_await, after which the coroutine may resume
    // on another thread.
    std::lock_guard lock(scope.mu_);
    if (auto it = scope.configs_.find({profile, region}); it != scope.configs_.end()) co_return it->second;
  }
  aws::SdkConfig config = co_await load_sdk_config_with_fallback_region(scope.options->base, profile, region);
  scope.remember(profile, region, config);
  co_return config;
}

}  // namespace calderix::s3::mappings
