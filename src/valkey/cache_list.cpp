/*
 * Starts four ElastiCache reads over one client, waits until all have ended, then folds the
 * answers into one list sorted by id. A read that fails hands back its failure text as an ordinary
 * value, so it does not cancel the reads beside it. The engine versions and the authentication map
 * are settled before the first summary is built, because the summary functions look things up in
 * them.
 */
#include "valkey/cache_list.hpp"

#include <algorithm>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include "core/errors.hpp"
#include "core/with_timeout.hpp"
#include "valkey/elasticache_describe.hpp"

namespace calderix::valkey {

namespace {

// Users and user groups read side by side: the map, or none when either could not be read.
Task<std::optional<UserGroupAuth>> read_user_group_auth(const aws::ServiceClient& client) {
  using namespace asio::experimental::awaitable_operators;
  // Nothing is sent until the co_await below starts both. The client is held by reference, so it
  // has to outlive that await; list_valkey_caches keeps it in its own frame.
  auto users = describe_all_users(client);
  auto groups = describe_all_user_groups(client, std::nullopt);
  auto [user_list, group_list] = co_await (std::move(users) && std::move(groups));
  const auto* u = std::get_if<std::vector<Json>>(&user_list);
  const auto* g = std::get_if<std::vector<Json>>(&group_list);
  if (!u || !g) co_return std::nullopt;
  co_return user_group_auth(*u, *g);
}

}  // namespace

Task<CacheList> list_valkey_caches(std::string profile, std::string region, aws::ConfigLoader base) {
  using namespace asio::experimental::awaitable_operators;
  auto [client, resolved] = co_await aws::elasticache_client(std::move(profile), std::move(region), std::move(base));
  auto groups_read = describe_all_replication_groups(client, std::nullopt);
  auto serverless_read = describe_all_serverless_caches(client, std::nullopt);
  auto clusters_read = describe_all_cache_clusters(client, false);
  auto auth_read = read_user_group_auth(client);
  // Chained && nests groups (and the auth read holds one more); on a strand their ends cannot
  // overtake a group's start-up.
  auto [groups, serverless, clusters, auth] =
      co_await run_on(co_await asio::this_coro::executor, std::move(groups_read) && std::move(serverless_read) &&
                                                              std::move(clusters_read) && std::move(auth_read));
  // Past this line groups is known to hold records, which the plain std::get in the loop below
  // relies on.
  if (auto* failure = std::get_if<std::string>(&groups)) throw UserError(*failure);

  CacheList list;
  list.region = resolved;
  // Stays empty when the clusters could not be read; the groups are still listed, just without an
  // engine version.
  EngineVersions versions;
  if (auto* failure = std::get_if<std::string>(&clusters)) {
    list.notes.push_back(*failure);
  } else {
    versions = cluster_engine_versions(std::get<std::vector<Json>>(clusters));
  }
  for (const auto& group : std::get<std::vector<Json>>(groups)) {
    if (auto summary = replication_group_summary(group, versions, auth)) list.caches.push_back(std::move(*summary));
  }
  if (auto* failure = std::get_if<std::string>(&serverless)) {
    list.notes.push_back(*failure);
  } else {
    for (const auto& cache : std::get<std::vector<Json>>(serverless)) {
      if (auto summary = serverless_cache_summary(cache, auth)) list.caches.push_back(std::move(*summary));
    }
  }
  // Equal ids keep their insertion order: replication groups first, then serverless caches.
  std::stable_sort(list.caches.begin(), list.caches.end(),
                   [](const CacheSummary& a, const CacheSummary& b) { return a.id < b.id; });
  co_return list;
}

}  // namespace calderix::valkey
