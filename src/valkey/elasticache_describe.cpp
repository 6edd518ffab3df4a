/*
 * Reads ElastiCache listings page by page and picks values out of the JSON answers. Each describe
 * function only fills in the request's parameters and a ListingSpec; read_all does the paging for
 * all of them. It collects a page's records through list_items and takes the token for the next
 * request through text_field.
 */
#include "valkey/elasticache_describe.hpp"

#include "aws/call.hpp"

namespace calderix::valkey {

namespace {

struct ListingSpec {
  std::string_view operation;
  std::string_view token;       // Marker or NextToken, in the request and the answer
  std::string_view items;       // the answer's list
  std::string_view item;        // its item element ("member" lists need none)
  aws::Action action;
};

// The describe functions return this task without awaiting it, so params and spec are taken by
// value. The client is held by reference across every request and must outlive the task.
Task<Listing> read_all(const aws::ServiceClient& client, Json params, ListingSpec spec) {
  std::vector<Json> collected;
  std::optional<std::string> token;
  // Reaching the request limit is not a failure: the items collected so far are returned as they
  // are.
  for (int sent = 0; sent < kMaxListingRequests; ++sent) {
    Json request = params;
    if (token) request[std::string(spec.token)] = *token;
    auto outcome = co_await aws::try_call(client, spec.operation, std::move(request), spec.action);
    if (!outcome.ok()) co_return *outcome.failure;
    const Json& page = outcome.value;
    const Json* list = page.is_object() && page.contains(spec.items) ? &page[std::string(spec.items)] : nullptr;
    const auto items = list_items(list, spec.item);
    collected.reserve(collected.size() + items.size());
    // The pointers in items lead into this page, which is gone after this round, so the records
    // are copied.
    for (const Json* item : items) collected.push_back(*item);
    // The missing token key ends the listing, not an empty item list: a page without items that
    // carries a token is followed by another request.
    if (!page.is_object() || !page.contains(spec.token)) co_return collected;
    token = text_field(page, spec.token).value_or("");
  }
  co_return collected;
}

}  // namespace

std::optional<std::string> text_field(const Json& record, std::string_view key) {
  if (!record.is_object()) return std::nullopt;
  auto it = record.find(key);
  if (it == record.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Returns pointers into list, so list must outlive them. With item_name "CacheCluster",
// {"CacheCluster": {...}} gives one item and {"CacheCluster": [{...}, {...}]} gives two. When list
// is itself an array, item_name is not looked at; a null list or element gives no items.
std::vector<const Json*> list_items(const Json* list, std::string_view item_name) {
  std::vector<const Json*> items;
  if (!list) return items;
  const Json* holder = list;
  if (list->is_object()) {
    auto it = list->find(item_name);
    if (it == list->end()) return items;
    holder = &*it;
  }
  if (holder->is_array()) {
    for (const auto& item : *holder) items.push_back(&item);
  } else if (!holder->is_null()) {
    items.push_back(holder);
  }
  return items;
}

Task<Listing> describe_all_cache_clusters(const aws::ServiceClient& client, bool node_info) {
  Json params = Json::object();
  params["ShowCacheNodeInfo"] = node_info ? "true" : "false";
  return read_all(client, std::move(params),
                  {"DescribeCacheClusters", "Marker", "CacheClusters", "CacheCluster",
                   {"list ElastiCache nodes", "elasticache:DescribeCacheClusters"}});
}

Task<Listing> describe_all_serverless_caches(const aws::ServiceClient& client, std::optional<std::string> name) {
  Json params = Json::object();
  if (name) params["ServerlessCacheName"] = *name;
  return read_all(client, std::move(params),
                  {"DescribeServerlessCaches", "NextToken", "ServerlessCaches", "member",
                   {"list ElastiCache serverless caches", "elasticache:DescribeServerlessCaches"}});
}

Task<Listing> describe_all_replication_groups(const aws::ServiceClient& client, std::optional<std::string> id) {
  Json params = Json::object();
  if (id) params["ReplicationGroupId"] = *id;
  return read_all(client, std::move(params),
                  {"DescribeReplicationGroups", "Marker", "ReplicationGroups", "ReplicationGroup",
                   {"list ElastiCache replication groups", "elasticache:DescribeReplicationGroups"}});
}

Task<Listing> describe_all_users(const aws::ServiceClient& client) {
  return read_all(client, Json::object(),
                  {"DescribeUsers", "Marker", "Users", "member", {"read ElastiCache users", "elasticache:DescribeUsers"}});
}

Task<Listing> describe_all_user_groups(const aws::ServiceClient& client, std::optional<std::string> id) {
  Json params = Json::object();
  if (id) params["UserGroupId"] = *id;
  return read_all(client, std::move(params),
                  {"DescribeUserGroups", "Marker", "UserGroups", "member",
                   {"read ElastiCache user groups", "elasticache:DescribeUserGroups"}});
}

}  // namespace calderix::valkey
