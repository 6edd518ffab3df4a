// Access-string analysis, the order of the users and their JSON form.
#include <gtest/gtest.h>

#include "valkey/cache_users.hpp"

namespace cache_users_test {

using namespace calderix;
using namespace calderix::valkey;

namespace {

using Texts = std::vector<std::string>;

// A user that is usable by default once its access string says "on": IAM, active, and with the
// same id and name. An empty access string leaves the field out.
Json user(const std::string& id, const std::string& access, const std::string& auth = "iam") {
  Json u = {{"UserId", id}, {"UserName", id}, {"Status", "active"}, {"Authentication", {{"Type", auth}}}};
  if (!access.empty()) u["AccessString"] = access;
  return u;
}

// Makes the user a member under its own id, so a record is expected. If none comes, the test fails
// here and goes on with an empty record instead of dereferencing nothing.
CacheUser analyze(const Json& u) {
  const UserGroupMembership membership = {{u.value("UserId", std::string()), {"ug-1"}}};
  auto record = analyze_cache_user(membership, u);
  EXPECT_TRUE(record.has_value());
  return record.value_or(CacheUser{});
}

// The order matters, because the writeCommands found are compared with this list position by
// position.
const Texts kAllWrites = {"publish", "spublish", "xadd", "set", "hset", "hdel", "lpush", "rpush",
                          "sadd", "srem", "zadd", "zrem", "unlink", "pexpire", "persist", "xreadgroup"};

}  // namespace

TEST(CacheUsers, AccessStringsReadIntoPatternsCommandsAndFlags) {
  // Cases are filled by position: eight lists, then seven flags. A field added in the middle
  // shifts the values of each row.
  struct Case {
    std::string access;
    Texts keys, writeKeys, channels, writes, allowed, denied, catAllowed, catDenied;
    bool enabled, readOnly, subscribe, ssubscribe, listChannels, listShard, info;
  };
  // The lists record what the string mentions, while the flags follow what finally holds. "+@all
  // -info" and "-info +@all" give equal lists, but canInfo is true just for the second, where the
  // allowing rule comes last. Likewise "-@all +get -@all" still lists get, and lists "all" twice,
  // whereas a repeated ~a is kept once. resetkeys drops the patterns before it. Subscribing needs
  // both the command and a channel pattern, so "+subscribe" alone leaves canSubscribe false.
  const std::vector<Case> cases = {
      {"on ~* &* +@all", {"*"}, {"*"}, {"*"}, kAllWrites, {}, {}, {"all"}, {}, true, false, true, true, true, true, true},
      {"on ~app:* -@all +@read +info", {"app:*"}, {"app:*"}, {}, {}, {"info"}, {}, {"read"}, {"all"},
       true, true, false, false, false, false, true},
      {"on ~* +@read", {"*"}, {"*"}, {}, {}, {}, {}, {"read"}, {}, true, false, false, false, false, false, false},
      {"on -@all +get -@all", {}, {}, {}, {}, {"get"}, {}, {}, {"all", "all"}, true, true, false, false, false, false, false},
      {"on -@all +get nocommands", {}, {}, {}, {}, {"get"}, {}, {}, {"all"}, true, false, false, false, false, false, false},
      {"ON AllKeys %rw~x %R~logs:* ~a ~a &ch", {"*", "logs:*", "a"}, {"*", "a"}, {"ch"}, {}, {}, {}, {}, {},
       true, false, false, false, false, false, false},
      {"on ~a resetkeys ~b %W~w:*", {"b"}, {"b", "w:*"}, {}, {}, {}, {}, {}, {}, true, false, false, false, false, false, false},
      {"on -@all +PubSub", {}, {}, {}, {}, {"pubsub"}, {}, {}, {"all"}, true, true, false, false, true, true, false},
      {"on +@all -info", {}, {}, {}, kAllWrites, {}, {"info"}, {"all"}, {}, true, false, false, false, true, true, false},
      {"on -info +@all", {}, {}, {}, kAllWrites, {}, {"info"}, {"all"}, {}, true, false, false, false, true, true, true},
      {"on +subscribe", {}, {}, {}, {}, {"subscribe"}, {}, {}, {}, true, false, false, false, false, false, false},
      {"on allchannels +subscribe +@write -@dangerous", {}, {}, {"*"},
       {"xadd", "set", "hset", "hdel", "lpush", "rpush", "sadd", "srem", "zadd", "zrem", "unlink", "pexpire", "persist",
        "xreadgroup"},
       {"subscribe"}, {}, {"write"}, {"dangerous"}, true, false, true, false, false, false, false},
      {"on\xe3\x80\x80~*\t\t+@all  off", {"*"}, {"*"}, {}, kAllWrites, {}, {}, {"all"}, {}, false, false, false, false, true,
       true, true},
      {"nocommands +get +xinfo|stream allkeys", {"*"}, {"*"}, {}, {}, {"get", "xinfo|stream"}, {}, {}, {}, false, true,
       false, false, false, false, false},
      {"", {}, {}, {}, {}, {}, {}, {}, {}, false, false, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.access);
    const UserAccess a = analyze(user("u", c.access)).access;
    EXPECT_EQ(a.keyPatterns, c.keys);
    EXPECT_EQ(a.writeKeyPatterns, c.writeKeys);
    EXPECT_EQ(a.channelPatterns, c.channels);
    // Write commands do not depend on key patterns: "on +@all -info" has no keys and still lists
    // all sixteen. With "+@write" publish and spublish are missing, since that category does not
    // contain them.
    EXPECT_EQ(a.writeCommands, c.writes);
    EXPECT_EQ(a.commandsAllowed, c.allowed);
    EXPECT_EQ(a.commandsDenied, c.denied);
    EXPECT_EQ(a.categoriesAllowed, c.catAllowed);
    EXPECT_EQ(a.categoriesDenied, c.catDenied);
    EXPECT_EQ(a.enabled, c.enabled);
    // "+@read" alone is not read-only; with "-@all" before it, it is. The flag is independent of
    // enabled: a user that is not turned on can still be read-only.
    EXPECT_EQ(a.readOnly, c.readOnly);
    EXPECT_EQ(a.canSubscribe, c.subscribe);
    EXPECT_EQ(a.canSsubscribe, c.ssubscribe);
    EXPECT_EQ(a.canListChannels, c.listChannels);
    EXPECT_EQ(a.canListShardChannels, c.listShard);
    EXPECT_EQ(a.canInfo, c.info);
  }
}

TEST(CacheUsers, RulesAllowByTheLastRuleThatConcernsTheCommand) {
  struct Case {
    Texts rules;
    std::string command;
    bool allowed;
  };
  // Nothing is allowed until a rule says so. A rule for pubsub covers its subcommands, and a later
  // "-pubsub|channels" takes away that one and leaves pubsub|shardchannels allowed. "reset" clears
  // what came before, so set is denied after "+@all", while "+SET" after "nocommands" allows it
  // again. Rules such as "~*" and "on" say nothing about commands.
  const std::vector<Case> cases = {
      {{}, "get", false},
      {{"+pubsub"}, "pubsub|channels", true},
      {{"+pubsub", "-pubsub|channels"}, "pubsub|channels", false},
      {{"+pubsub", "-pubsub|channels"}, "pubsub|shardchannels", true},
      {{"+@pubsub"}, "publish", true},
      {{"+@write"}, "publish", false},
      {{"+@read"}, "hset", false},
      {{"allcommands", "-@dangerous"}, "info", false},
      {{"+@all", "reset"}, "set", false},
      {{"+@all", "nocommands", "+SET"}, "set", true},
      {{"+@write"}, "get", false},
      {{"~*", "on"}, "get", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(access_rules_allow(c.rules, c.command), c.allowed);
  }
}

TEST(CacheUsers, UnusableReasons) {
  // Each changed user differs from a usable one in a single field, so an expected reason has one
  // possible cause.
  Json renamed = user("app", "on ~*");
  renamed["UserName"] = "someone";
  Json noName = user("solo", "on ~*");
  noName.erase("UserName");
  Json modifying = user("new", "on ~*");
  modifying["Status"] = "modifying";
  Json noStatus = user("quiet", "on ~*");
  noStatus.erase("Status");
  Json noAuth = user("anon", "on ~*");
  noAuth.erase("Authentication");
  struct Case {
    Json user;
    std::optional<std::string> reason;
  };
  // Missing fields are not treated alike. Without a name the id stands in and the user stays
  // usable, and a missing status is accepted too, but missing authentication counts as not IAM.
  // For the switch the last word decides: "on ~* off" is turned off, as is a string that never
  // says "on".
  const std::vector<Case> cases = {
      {user("app", "on ~*"), std::nullopt},
      {noName, std::nullopt},
      {noStatus, std::nullopt},
      {user("pw", "on ~*", "password"), "IAM users only for now."},
      {noAuth, "IAM users only for now."},
      {renamed, "IAM users need the same user id and user name; this one is app / someone."},
      {user("off", "~* +@all"), "This user is turned off (its access string has no \"on\")."},
      {user("off", "on ~* off"), "This user is turned off (its access string has no \"on\")."},
      {modifying, "This user is modifying."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user.dump());
    EXPECT_EQ(analyze(c.user).unusable, c.reason);
  }
}

TEST(CacheUsers, OnlyMembersWithAnIdGiveRecords) {
  const UserGroupMembership membership = {{"a", {"ug-1", "ug-2"}}};
  // The analysis looks the user up by id in the membership map. Neither a user outside the
  // requested groups nor one without an id gives a record.
  EXPECT_FALSE(analyze_cache_user(membership, user("b", "on")).has_value());
  Json noId = user("a", "on");
  noId.erase("UserId");
  EXPECT_FALSE(analyze_cache_user(membership, noId).has_value());
  auto a = analyze_cache_user(membership, user("a", "on"));
  ASSERT_TRUE(a.has_value());
  // The groups come from the membership map in their order there, not from the user record.
  EXPECT_EQ(a->userGroupIds, (Texts{"ug-1", "ug-2"}));
}

TEST(CacheUsers, UsableThenReadOnlyThenById) {
  const UserGroupMembership membership = {{"a", {"g"}}, {"b", {"g"}}, {"p", {"g"}}, {"r", {"g"}}, {"q", {"g"}}};
  std::vector<CacheUser> users;
  // The users are added out of order so that the sort has work to do.
  for (const Json& u : {user("b", "on ~* +@all"), user("p", "on -@all +get", "password"), user("a", "on ~* +@all"),
                        user("r", "on -@all +@read"), user("q", "on -@all +get", "password")}) {
    // Dereferenced without a check, so each user above needs an entry in membership.
    users.push_back(*analyze_cache_user(membership, u));
  }
  sort_cache_users(users);
  Texts order;
  for (const auto& u : users) order.push_back(u.userId);
  // The usable r, a and b come first, with r ahead because it is read-only although its id is the
  // last of the three. Then p and q tie on both rules and fall back to the id.
  EXPECT_EQ(order, (Texts{"r", "a", "b", "p", "q"})) << "p and q are both read-only and unusable: by id";
}

TEST(CacheUsers, JsonKeepsEveryKeyInItsPlace) {
  EXPECT_EQ(serialize_cache_users({}), "[]");
  Json bare = {{"UserId", "x"}};
  // A record with nothing but an id shows the defaults: the name repeats the id, the sign-in type
  // is "unknown" and the status is null. This user is also turned off, yet the reason given is the
  // IAM one, so that rule is tested first.
  const CacheUser u = analyze(bare);
  EXPECT_EQ(serialize_cache_users({u}),
            R"([{"userId":"x","userName":"x","authType":"unknown","status":null,"accessString":"",)"
            R"("access":{"enabled":false,"keyPatterns":[],"channelPatterns":[],"writeKeyPatterns":[],"writeCommands":[],)"
            R"("commandsAllowed":[],"commandsDenied":[],"categoriesAllowed":[],"categoriesDenied":[],"readOnly":false,)"
            R"("canSubscribe":false,"canSsubscribe":false,"canListChannels":false,"canListShardChannels":false,"canInfo":false},)"
            R"("userGroupIds":["ug-1"],"unusable":"IAM users only for now."}])");
}

TEST(CacheUsers, UserGroupIdLimits) {
  struct Case {
    std::vector<std::string> ids;
    bool valid;
  };
  // Up to 20 ids of 1 to 255 characters are valid; 21 ids or 256 characters are not. Repeats are
  // fine and capitals are accepted, but an underscore or a blank is not. An empty list is valid,
  // which lets the command answer it with an empty array.
  const std::vector<Case> cases = {
      {{}, true},
      {{"ug-1", "UG-2"}, true},
      {std::vector<std::string>(20, "g"), true},
      {std::vector<std::string>(21, "g"), false},
      {{std::string(255, 'a')}, true},
      {{std::string(256, 'a')}, false},
      {{""}, false},
      {{"ug_1"}, false},
      {{"ug 1"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_user_group_ids(c.ids), c.valid) << c.ids.size();
}

}  // namespace cache_users_test
