/*
 * Builds and keeps the map from account ids to the local profiles that sign in to them. A
 * resolution reads the profile names, probes them concurrently through STS, each under its own
 * time limit, and groups the names by the account found. A profile whose probe fails is simply
 * absent from the map. The lock covers the whole resolution, cache check included.
 */
#include "s3/mappings/profile_accounts.hpp"

#include <algorithm>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>

#include "aws/client.hpp"
#include "aws/profile_names.hpp"
#include "core/with_timeout.hpp"
#include "s3/mappings/mapping_arns.hpp"

namespace calderix::s3::mappings {

namespace {

Task<std::optional<std::string>> account_of_profile(aws::ConfigLoader base, std::string profile) {
  aws::SdkConfig config = co_await load_sdk_config_with_fallback_region(base, std::move(profile), std::nullopt);
  aws::ServiceClient sts(std::move(config), aws::services::sts);
  const Json identity = co_await sts.call("GetCallerIdentity");
  auto it = identity.find("Account");
  if (it == identity.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) co_return std::nullopt;
  co_return it->get<std::string>();
}

}  // namespace

Task<aws::SdkConfig> load_sdk_config_with_fallback_region(const aws::ConfigLoader& base, std::string profile,
                                                          std::optional<std::string> region) {
  aws::ConfigLoader loader = base;
  loader.profile = std::move(profile);
  loader.region = region.value_or("");
  loader.region_from_profile_only = true;
  aws::SdkConfig config = co_await loader.load();
  // Applied after loading, so a region from the argument or the profile wins over this default.
  if (config.region.empty()) config.region = "us-east-1";
  co_return config;
}

// `options` is held by reference across the suspension, so it must outlive the task; resolve()
// ensures this by waiting for all its probes.
Task<std::optional<std::string>> probe_profile_account(const MappingOptions& options, std::string profile) {
  try {
    auto found = co_await with_timeout(account_of_profile(options.base, std::move(profile)), options.timers.probe_limit);
    if (found) co_return std::move(*found);
  } catch (...) {
  }
  co_return std::nullopt;
}

Task<AccountProfiles> ProfileAccountCache::resolve(bool refresh) {
  co_await lock_.lock();
  struct Unlock {
    AsyncLock& lock;
    ~Unlock() { lock.unlock(); }
  } unlock{lock_};
  // Checked under the lock: a caller that waited for another's resolution finds the map filled and
  // returns a copy without probing again, unless it asked for a refresh.
  if (!refresh && cached_) co_return *cached_;

  std::vector<std::string> names;
  try {
    names = aws::read_aws_profile_names(options_.base.env ? *options_.base.env : aws::process_environment());
  } catch (...) {
  }
  // If the names could not be read the list is empty, and the empty map is then cached like any
  // other until a refresh.
  std::erase_if(names, [](const std::string& n) { return !is_mapping_profile_name(n); });

  AccountProfiles accounts;
  if (!names.empty()) {
    auto ex = co_await asio::this_coro::executor;
    using Op = decltype(asio::co_spawn(ex, std::declval<Task<std::optional<std::string>>>(), asio::deferred));
    std::vector<Op> ops;
    for (const std::string& name : names) {
      // A deferred operation does not start here; the parallel group launches them all together.
      ops.push_back(asio::co_spawn(ex, probe_profile_account(options_, name), asio::deferred));
    }
    auto group = asio::experimental::make_parallel_group(std::move(ops));
    auto [order, failures, found] = co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
    (void)order;
    // Results are stored by launch position, not completion order, so index i refers to names[i]
    // in both arrays.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!failures[i] && found[i]) accounts[*found[i]].push_back(names[i]);
    }
    for (auto& [account, list] : accounts) std::sort(list.begin(), list.end());
  }
  cached_ = accounts;
  co_return accounts;
}

}  // namespace calderix::s3::mappings
