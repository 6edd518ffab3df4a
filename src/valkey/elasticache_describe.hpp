// The paged ElastiCache listings the cache list, the cache description and the tunnels read:
// replication groups, serverless caches, cache clusters, users and user groups. Each gives
// every item of at most 50 answers, in order, or one sentence for the user; a failed page
// drops the pages before it. The records are the service's own as the query protocol's XML
// reads into JSON (list_items reads their lists).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "aws/client.hpp"

namespace calderix::valkey {

using Listing = std::variant<std::vector<Json>, std::string>;

inline constexpr int kMaxListingRequests = 50;

Task<Listing> describe_all_cache_clusters(const aws::ServiceClient& client, bool node_info);
Task<Listing> describe_all_serverless_caches(const aws::ServiceClient& client, std::optional<std::string> name);
Task<Listing> describe_all_replication_groups(const aws::ServiceClient& client, std::optional<std::string> id);
Task<Listing> describe_all_users(const aws::ServiceClient& client);
Task<Listing> describe_all_user_groups(const aws::ServiceClient& client, std::optional<std::string> id);

// The items of a list as the XML reader gives it: an array (<member> items), an object
// holding the item element once or as an array, or nothing.
std::vector<const Json*> list_items(const Json* list, std::string_view item_name);

// A text field of a record, none when absent or not text.
std::optional<std::string> text_field(const Json& record, std::string_view key);

}  // namespace calderix::valkey
