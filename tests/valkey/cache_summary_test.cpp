/*
 * Checks the functions that turn ElastiCache records into cache summaries, using hand-built Json
 * and no endpoint. Most tests run a table of cases, each giving the few fields that matter and the
 * expected result. The authentication tests pass in a map from user group to sign-in types, and a
 * separate test checks how user_group_auth builds such a map from user and group records. Where
 * that map is absent instead of empty, the users could not be read. The tests share no state and
 * can run in any order.
 */
#include "valkey/cache_summary.hpp"

#include <gtest/gtest.h>

namespace cache_summary_test {

using namespace calderix;
using namespace calderix::valkey;

namespace {

// Starts from an id and an ARN so that a case states just what it is about. Given fields overwrite
// the defaults, and a null argument adds nothing.
Json group(Json fields) {
  Json g{{"ReplicationGroupId", "g"}, {"ARN", "arn:aws:elasticache:us-east-1:123456789012:replicationgroup:g"}};
  for (auto& [k, v] : fields.items()) g[k] = v;
  return g;
}

}  // namespace

TEST(CacheSummaries, EngineRule) {
  struct Case {
    Json engine;
    std::optional<std::string> summary_engine;
  };
  // A missing engine counts as redis, but an empty one gives no summary, so the two must not be
  // merged. Letter case is ignored: "REDIS" gives "redis".
  for (const auto& c : std::vector<Case>{{nullptr, "redis"}, {"Valkey", "valkey"}, {"REDIS", "redis"},
                                         {"memcached", std::nullopt}, {"", std::nullopt}}) {
    Json g = group({});
    if (!c.engine.is_null()) g["Engine"] = c.engine;
    auto s = replication_group_summary(g, {}, std::nullopt);
    // Wrapping the engine in an optional lets a missing summary be compared without being
    // dereferenced.
    EXPECT_EQ(s ? std::optional(s->engine) : std::nullopt, c.summary_engine) << c.engine;
  }
  EXPECT_FALSE(replication_group_summary(Json{{"ARN", "a"}}, {}, std::nullopt)) << "no id";
  EXPECT_FALSE(serverless_cache_summary(Json{{"ServerlessCacheName", "s"}}, std::nullopt)) << "no ARN";
}

TEST(CacheSummaries, AuthenticationModes) {
  const UserGroupAuth map{{"iam", {"iam", "no-password"}}, {"pw", {"password"}}, {"open", {"no-password", "unknown"}},
                          {"empty", {}}};
  struct Case {
    Json groups;
    bool token;
    std::optional<UserGroupAuth> auth;
    std::string mode;
  };
  // The types of the named groups are pooled and a token counts as one more method. The group iam
  // alone gives "iam", since no-password adds nothing; with pw or a token it gives "mixed". The
  // group open has no usable type, so a token beside it gives "token". Without a map, named groups
  // give "users" even if a token is set.
  const std::vector<Case> cases = {
      {nullptr, false, map, "none"},       {nullptr, true, map, "token"},
      {Json::array({"iam"}), true, std::nullopt, "users"}, {Json::array({"iam"}), false, map, "iam"},
      {Json::array({"pw"}), false, map, "password"},       {Json::array({"iam", "pw"}), false, map, "mixed"},
      {Json::array({"iam"}), true, map, "mixed"},          {Json::array({"open"}), true, map, "token"},
      {Json::array({"open", "unknown-group"}), false, map, "none"},
  };
  for (const auto& c : cases) {
    // The flag is text, as in the service's answer, not a Json boolean.
    Json g = group({{"AuthTokenEnabled", c.token ? "true" : "false"}});
    if (!c.groups.is_null()) g["UserGroupIds"] = c.groups;
    EXPECT_EQ(replication_group_summary(g, {}, c.auth)->auth, c.mode) << c.groups << c.token;
  }
  const Json serverless{{"ServerlessCacheName", "s"}, {"ARN", "a"}};
  struct ServerlessCase {
    std::optional<std::string> group;
    std::optional<UserGroupAuth> auth;
    std::string mode;
  };
  // A serverless cache names at most one group. A group that is absent from the map or has no
  // types gives "none", while a missing map gives "users".
  for (const auto& c : std::vector<ServerlessCase>{{std::nullopt, map, "none"}, {"iam", std::nullopt, "users"},
                                                   {"missing", map, "none"}, {"empty", map, "none"},
                                                   {"pw", map, "password"}, {"iam", map, "iam"}}) {
    Json cache = serverless;
    if (c.group) cache["UserGroupId"] = *c.group;
    EXPECT_EQ(serverless_cache_summary(cache, c.auth)->auth, c.mode) << c.group.value_or("-");
  }
}

TEST(CacheSummaries, ClusterModesAndEndpoints) {
  struct Case {
    Json fields;
    std::string mode;
  };
  // A known ClusterMode beats ClusterEnabled. An unknown one such as "someday" falls back to
  // ClusterEnabled, and with neither field the mode is "disabled".
  for (const auto& c : std::vector<Case>{{{{"ClusterMode", "compatible"}}, "compatible"},
                                         {{{"ClusterMode", "enabled"}, {"ClusterEnabled", "false"}}, "enabled"},
                                         {{{"ClusterMode", "someday"}, {"ClusterEnabled", "true"}}, "enabled"},
                                         {{}, "disabled"}}) {
    EXPECT_EQ(replication_group_summary(group(c.fields), {}, std::nullopt)->clusterMode, c.mode) << c.fields;
  }
  struct EndpointCase {
    Json endpoint;
    std::optional<CacheEndpoint> parsed;
  };
  // Host and port are both required, the host is lowercased, and the port arrives as text: 65535
  // is accepted, 65536 and -1 are not.
  for (const auto& c : std::vector<EndpointCase>{{{{"Address", "A.Example"}, {"Port", "6379"}}, CacheEndpoint{"a.example", 6379}},
                                                 {{{"Address", "a"}, {"Port", "65535"}}, CacheEndpoint{"a", 65535}},
                                                 {{{"Address", "a"}, {"Port", "65536"}}, std::nullopt},
                                                 {{{"Address", "a"}, {"Port", "-1"}}, std::nullopt},
                                                 {{{"Address", "a"}}, std::nullopt},
                                                 {{{"Port", "1"}}, std::nullopt}}) {
    EXPECT_EQ(endpoint_host_port(&c.endpoint), c.parsed) << c.endpoint;
  }
  const Json nodes{{"NodeGroup", Json::array({Json{{"PrimaryEndpoint", {{"Address", "p"}, {"Port", "1"}}}},
                                              Json{{"PrimaryEndpoint", {{"Address", "later"}, {"Port", "2"}}}}})}};
  // With two node groups the first one's endpoint is taken, so the result is p:1 and not later:2.
  auto [primary, reader] = replication_group_endpoints(group({{"NodeGroups", nodes}}));
  EXPECT_EQ(primary, (CacheEndpoint{"p", 1}));
  EXPECT_FALSE(reader);
}

TEST(CacheSummaries, UserGroupAuthMap) {
  // User b appears twice and the later record wins, so "password" is missing from the expected
  // map. The record without a UserId counts for nothing.
  const std::vector<Json> users = {
      Json{{"UserId", "a"}, {"Authentication", {{"Type", "iam"}}}},
      Json{{"UserId", "b"}, {"Authentication", {{"Type", "password"}}}},
      Json{{"UserId", "b"}, {"Authentication", {{"Type", "no-password"}}}},
      Json{{"UserId", "c"}},
      Json{{"Authentication", {{"Type", "iam"}}}},
  };
  const std::vector<Json> groups = {
      Json{{"UserGroupId", "g1"}, {"UserIds", Json::array({"a", "b", "x", "c"})}},
      Json{{"UserGroupId", "g2"}},
      Json{{"UserIds", Json::array({"a"})}},
  };
  // A group without members keeps an empty entry, while a group without an id has none.
  const UserGroupAuth expected{{"g1", {"iam", "no-password", "unknown"}}, {"g2", {}}};
  EXPECT_EQ(user_group_auth(users, groups), expected);
}

}  // namespace cache_summary_test
