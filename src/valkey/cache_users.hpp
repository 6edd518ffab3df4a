// list_valkey_users: the ElastiCache users of a cache's user groups, each with what its access
// string lets the cache console do and, when the console cannot connect as that user (it signs
// in with IAM only), the reason in one sentence.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/loaders.hpp"
#include "core/json/json.hpp"

namespace calderix::valkey {

struct UserAccess {
  std::vector<std::string> keyPatterns;
  std::vector<std::string> channelPatterns;
  std::vector<std::string> writeKeyPatterns;
  std::vector<std::string> writeCommands;
  std::vector<std::string> commandsAllowed;
  std::vector<std::string> commandsDenied;
  std::vector<std::string> categoriesAllowed;
  std::vector<std::string> categoriesDenied;
  bool enabled = false;
  bool readOnly = false;
  bool canSubscribe = false;
  bool canSsubscribe = false;
  bool canListChannels = false;
  bool canListShardChannels = false;
  bool canInfo = false;
};

struct CacheUser {
  std::string userId;
  std::string userName;
  std::string authType;
  std::string accessString;
  UserAccess access;
  std::vector<std::string> userGroupIds;
  std::optional<std::string> status;
  std::optional<std::string> unusable;
};

// User id to the requested user group ids that list it, in the order the groups were read.
using UserGroupMembership = std::map<std::string, std::vector<std::string>, std::less<>>;

// Whether the last of the rules that concerns the command grants it. The command is lower case,
// a subcommand joined to its parent with "|" ("pubsub|channels").
bool access_rules_allow(const std::vector<std::string>& rules, std::string_view command);

// The record of one DescribeUsers user; none when it has no id or is in none of the groups.
std::optional<CacheUser> analyze_cache_user(const UserGroupMembership& membership, const Json& user);

// Usable before unusable, read-only before the rest, then by user id.
void sort_cache_users(std::vector<CacheUser>& users);

Json cache_user_json(const CacheUser& user);
std::string serialize_cache_users(const std::vector<CacheUser>& users);

// At most 20 ids of 1 to 255 ASCII letters, digits or "-".
bool valid_user_group_ids(const std::vector<std::string>& ids);

// The JSON array of the users' records, sorted; an empty id list answers [] without a request.
Task<Json> list_valkey_users(std::string profile, std::string region, std::vector<std::string> user_group_ids,
                             aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::valkey
