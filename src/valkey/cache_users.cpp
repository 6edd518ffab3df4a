/*
 * Works out what each user of a cache may do by replaying the user's access string from left to
 * right. list_valkey_users checks the group ids, reads each group to learn which users belong to
 * it, then reads all users and keeps those members. analyze_cache_user splits the access string
 * into tokens, sorts them into patterns and command rules, and asks access_rules_allow about each
 * command the console cares about. The records are sorted before they become JSON, since the order
 * depends on the analysis.
 */
#include "valkey/cache_users.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/errors.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "valkey/cache_summary.hpp"
#include "valkey/elasticache_describe.hpp"

namespace calderix::valkey {

namespace {

constexpr char kBadGroups[] = "The cache's user groups are not valid. Refresh the cache list.";
constexpr std::size_t kMaxUserGroups = 20;

// The console's write commands, in the order the pages show them.
constexpr std::array<std::string_view, 16> kWriteCommands = {
    "publish", "spublish", "xadd", "set", "hset", "hdel", "lpush", "rpush",
    "sadd", "srem", "zadd", "zrem", "unlink", "pexpire", "persist", "xreadgroup"};

// Grants a user confined to reads may hold besides the read commands.
constexpr std::array<std::string_view, 15> kReadExtras = {
    "ping", "auth", "info", "xlen", "@read", "hello", "xinfo", "subscribe", "psubscribe", "ssubscribe",
    "acl|whoami", "unsubscribe", "punsubscribe", "sunsubscribe", "client|setname"};

// Names are lower case because is_read_item lowers an item before the lookup. A user granted a
// command by name that is in neither read list does not count as read-only, so a new read command
// has to be added here.
constexpr std::array<std::string_view, 74> kReadCommands = {
    "get", "mget", "getrange", "substr", "strlen", "lcs", "getbit", "bitcount", "bitpos", "exists", "type", "ttl",
    "pttl", "expiretime", "pexpiretime", "scan", "dbsize", "object", "object|encoding", "memory|usage", "hget",
    "hmget", "hgetall", "hkeys", "hvals", "hlen", "hexists", "hstrlen", "hscan", "hrandfield", "lrange", "llen",
    "lindex", "lpos", "smembers", "sismember", "smismember", "scard", "sscan", "srandmember", "sinter",
    "sintercard", "sunion", "sdiff", "zrange", "zrangebyscore", "zrevrange", "zrevrangebyscore", "zrangebylex",
    "zrevrangebylex", "zscore", "zmscore", "zcard", "zcount", "zlexcount", "zrank", "zrevrank", "zscan",
    "zrandmember", "xrange", "xrevrange", "xread", "xlen", "geopos", "geodist", "geohash", "geosearch", "json.get",
    "json.type", "json.mget", "json.objkeys", "json.objlen", "json.arrlen", "json.strlen"};

// Rows use fewer names or categories than the arrays hold; the unused slots are empty views, which
// contains() never matches.
struct CategoryRow {
  std::array<std::string_view, 5> names;
  std::array<std::string_view, 4> categories;
};

// The categories of the commands the console checks; every other command has none.
constexpr std::array<CategoryRow, 11> kCategories = {{
    {{"set"}, {"write", "string", "slow"}},
    {{"lpush", "rpush"}, {"write", "list", "fast"}},
    {{"hset", "hdel"}, {"write", "hash", "fast"}},
    {{"sadd", "srem"}, {"write", "set", "fast"}},
    {{"zadd", "zrem"}, {"write", "sortedset", "fast"}},
    {{"unlink", "pexpire", "persist"}, {"write", "keyspace", "fast"}},
    {{"xadd"}, {"write", "stream", "fast"}},
    {{"xreadgroup"}, {"write", "stream", "slow", "blocking"}},
    {{"publish", "spublish"}, {"pubsub", "fast"}},
    {{"subscribe", "psubscribe", "ssubscribe", "pubsub|channels", "pubsub|shardchannels"}, {"pubsub", "slow"}},
    {{"info"}, {"slow", "dangerous"}},
}};

// The empty text is refused first, because it would otherwise equal the padding in a short
// CategoryRow. A bare "+@" rule, whose category is empty, therefore matches no category.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view s) {
  return !s.empty() && std::find(list.begin(), list.end(), s) != list.end();
}

// Points into the constant table, so the result stays valid. With nullptr, only rules that name
// the command, its parent or all commands can affect it.
const std::array<std::string_view, 4>* categories_of(std::string_view command) {
  for (const auto& row : kCategories) {
    if (contains(row.names, command)) return &row.categories;
  }
  return nullptr;
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Tokens of an access string: runs of Unicode white space separate them.
std::vector<std::string_view> tokens_of(std::string_view text) {
  // The views point into text, which has to outlive them. Runs of blanks yield no empty token, so
  // analyze_cache_user may read a token's first character unchecked: "on  ~app:*" gives "on" and
  // "~app:*".
  std::vector<std::string_view> out;
  std::size_t start = 0, i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t len = utf8_sequence(text, i, &cp);
    const bool blank = len > 0 && is_white_space(cp);
    // Where no UTF-8 sequence is recognised, one byte is taken as part of the token; a length of 0
    // would keep the loop from ever advancing.
    if (len == 0) len = 1;
    if (blank) {
      if (i > start) out.push_back(text.substr(start, i - start));
      start = i + len;
    }
    i += len;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

// Keeps the first occurrence and the order: a, b, a becomes a, b.
std::vector<std::string> without_repeats(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const auto& item : list) {
    if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
  }
  return out;
}

// Expects a grant without its "+", such as "get" or "@read". The two prefixes let every subcommand
// of pubsub and xinfo through; "@all" and "@write" are not read items.
bool is_read_item(const std::string& item) {
  const std::string lower = ascii_lower(item);
  return contains(kReadExtras, lower) || contains(kReadCommands, lower) || lower == "pubsub" ||
         starts_with(lower, "pubsub|") || starts_with(lower, "xinfo|");
}

// The first test that fails supplies the sentence, so a password user who is also turned off is
// told about IAM. A user without a status is not held back for it.
std::optional<std::string> unusable_reason(const CacheUser& u) {
  if (u.authType != "iam") return "IAM users only for now.";
  if (u.userId != u.userName) {
    return "IAM users need the same user id and user name; this one is " + u.userId + " / " + u.userName + ".";
  }
  if (!u.access.enabled) return "This user is turned off (its access string has no \"on\").";
  if (u.status && *u.status != "active") return "This user is " + *u.status + ".";
  return std::nullopt;
}

Json texts_json(const std::vector<std::string>& list) {
  Json out = Json::array();
  for (const auto& s : list) out.push_back(s);
  return out;
}

Json optional_json(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

}  // namespace

// Starts from denied and lets each matching rule overwrite the verdict. With "-@all", "+@write",
// "-set", the command "set" goes denied, allowed, denied, while "hset" ends allowed.
bool access_rules_allow(const std::vector<std::string>& rules, std::string_view command) {
  if (rules.empty()) return false;
  // Without a "|" this is the command itself. "+pubsub" thus grants "pubsub|channels", but
  // "+pubsub|channels" does not grant "pubsub|shardchannels".
  const std::string_view parent = command.substr(0, command.find('|'));
  const auto* categories = categories_of(command);
  bool verdict = false;
  for (const auto& raw : rules) {
    // name is a view into this string, so the string has to stay in place until the end of the
    // loop body.
    const std::string rule = ascii_lower(raw);
    bool allow = false;
    std::string_view name;
    if (!rule.empty() && rule[0] == '+') {
      allow = true;
      name = std::string_view(rule).substr(1);
    } else if (!rule.empty() && rule[0] == '-') {
      name = std::string_view(rule).substr(1);
    } else if (rule == "reset" || rule == "nocommands") {
      name = "@all";
    } else if (rule == "allcommands") {
      allow = true;
      name = "@all";
    } else {
      continue;
    }
    if (!name.empty() && name[0] == '@') {
      const std::string_view category = name.substr(1);
      // "@all" concerns every command, even one without a row in kCategories.
      if (category == "all" || (categories && contains(*categories, category))) verdict = allow;
    } else if (name == command || name == parent) {
      verdict = allow;
    }
  }
  return verdict;
}

std::optional<CacheUser> analyze_cache_user(const UserGroupMembership& membership, const Json& user) {
  auto id = text_field(user, "UserId");
  if (!id) return std::nullopt;
  auto member = membership.find(*id);
  if (member == membership.end()) return std::nullopt;

  CacheUser u;
  u.userId = *id;
  // With the id as the fallback, a missing name does not trip the same-name test in
  // unusable_reason.
  u.userName = text_field(user, "UserName").value_or(*id);
  u.authType = user_auth_type_text(user);
  u.accessString = text_field(user, "AccessString").value_or("");
  u.userGroupIds = member->second;
  u.status = text_field(user, "Status");

  UserAccess& a = u.access;
  std::vector<std::string> read_keys, write_keys, channels, rules, allowing;
  // Set when everything is denied before anything is granted. Read-only status needs this base,
  // because a list of harmless grants says nothing about what was allowed before them.
  bool deny_all_base = false;
  for (std::string_view token : tokens_of(u.accessString)) {
    // Keywords and rules are compared in lower case, but patterns are cut from the original token,
    // since key and channel names are case-sensitive.
    const std::string lower = ascii_lower(token);
    if (lower == "on") {
      a.enabled = true;
    } else if (lower == "off") {
      a.enabled = false;
    } else if (lower == "allkeys") {
      read_keys.emplace_back("*");
      write_keys.emplace_back("*");
    } else if (lower == "resetkeys") {
      // Tokens act in order: a reset drops only the patterns collected so far, and later ones
      // count again.
      read_keys.clear();
      write_keys.clear();
    } else if (lower == "nocommands") {
      deny_all_base = allowing.empty();
      rules.push_back(lower);
    } else if (lower == "allchannels") {
      channels.emplace_back("*");
    } else if (lower == "allcommands") {
      allowing.emplace_back("@all");
      rules.push_back(lower);
    } else if (lower == "resetchannels") {
      channels.clear();
    } else if (starts_with(token, "~")) {
      read_keys.emplace_back(token.substr(1));
      write_keys.emplace_back(token.substr(1));
    } else if (starts_with(token, "%RW~") || starts_with(token, "%WR~")) {
      // "%RW~app:*" adds "app:*" to both lists; "%R~app:*" adds it to the read list only.
      read_keys.emplace_back(token.substr(4));
      write_keys.emplace_back(token.substr(4));
    } else if (starts_with(token, "%R~")) {
      read_keys.emplace_back(token.substr(3));
    } else if (starts_with(token, "%W~")) {
      write_keys.emplace_back(token.substr(3));
    } else if (starts_with(token, "&")) {
      channels.emplace_back(token.substr(1));
    } else if (lower[0] == '-') {
      rules.push_back(lower);
      if (lower == "-@all" && allowing.empty()) deny_all_base = true;
      // "-@dangerous" is recorded as the category "dangerous", "-set" as the command "set". These
      // lists only report what the string says; the verdicts come from rules.
      if (lower.size() > 1 && lower[1] == '@') {
        a.categoriesDenied.push_back(lower.substr(2));
      } else {
        a.commandsDenied.push_back(lower.substr(1));
      }
    } else if (lower[0] == '+') {
      rules.push_back(lower);
      allowing.push_back(lower.substr(1));
      if (lower.size() > 1 && lower[1] == '@') {
        a.categoriesAllowed.push_back(lower.substr(2));
      } else {
        a.commandsAllowed.push_back(lower.substr(1));
      }
    }
  }
  a.keyPatterns = without_repeats(read_keys);
  a.writeKeyPatterns = without_repeats(write_keys);
  a.channelPatterns = without_repeats(channels);
  // The result follows the order of kWriteCommands, not that of the access string. "-@all +@write"
  // yields all of them except publish and spublish, which have no "write" category in the table.
  for (auto command : kWriteCommands) {
    if (access_rules_allow(rules, command)) a.writeCommands.emplace_back(command);
  }
  // "-@all +@read +get" is read-only, and so is "-@all" alone, as all_of holds for an empty list.
  // "-@all +@read +set" is not, because "set" is no read item.
  a.readOnly = deny_all_base && std::all_of(allowing.begin(), allowing.end(), is_read_item);
  // Permission for the command is not enough: without a channel pattern there is nothing the user
  // could subscribe to. Listing channels, below, depends on the command rules alone.
  a.canSubscribe = access_rules_allow(rules, "subscribe") && !a.channelPatterns.empty();
  a.canSsubscribe = access_rules_allow(rules, "ssubscribe") && !a.channelPatterns.empty();
  a.canListChannels = access_rules_allow(rules, "pubsub|channels");
  a.canListShardChannels = access_rules_allow(rules, "pubsub|shardchannels");
  a.canInfo = access_rules_allow(rules, "info");
  // Has to come last, because it reads the type, names, status and enabled flag filled in above.
  u.unusable = unusable_reason(u);
  return u;
}

// Each key decides only when the two users differ in it. A usable read-only "b" comes before a
// usable writer "a", and both come before an unusable "0"; users alike in all three keep their
// input order.
void sort_cache_users(std::vector<CacheUser>& users) {
  std::stable_sort(users.begin(), users.end(), [](const CacheUser& x, const CacheUser& y) {
    const bool xu = x.unusable.has_value(), yu = y.unusable.has_value();
    if (xu != yu) return !xu;
    if (x.access.readOnly != y.access.readOnly) return x.access.readOnly;
    return x.userId < y.userId;
  });
}

// The single source of the record's JSON shape, used by both list_valkey_users and
// serialize_cache_users. status and unusable are present even without a value, as null.
Json cache_user_json(const CacheUser& u) {
  const UserAccess& a = u.access;
  Json access = Json::object();
  access["enabled"] = a.enabled;
  access["keyPatterns"] = texts_json(a.keyPatterns);
  access["channelPatterns"] = texts_json(a.channelPatterns);
  access["writeKeyPatterns"] = texts_json(a.writeKeyPatterns);
  access["writeCommands"] = texts_json(a.writeCommands);
  access["commandsAllowed"] = texts_json(a.commandsAllowed);
  access["commandsDenied"] = texts_json(a.commandsDenied);
  access["categoriesAllowed"] = texts_json(a.categoriesAllowed);
  access["categoriesDenied"] = texts_json(a.categoriesDenied);
  access["readOnly"] = a.readOnly;
  access["canSubscribe"] = a.canSubscribe;
  access["canSsubscribe"] = a.canSsubscribe;
  access["canListChannels"] = a.canListChannels;
  access["canListShardChannels"] = a.canListShardChannels;
  access["canInfo"] = a.canInfo;
  Json out = Json::object();
  out["userId"] = u.userId;
  out["userName"] = u.userName;
  out["authType"] = u.authType;
  out["status"] = optional_json(u.status);
  out["accessString"] = u.accessString;
  out["access"] = std::move(access);
  out["userGroupIds"] = texts_json(u.userGroupIds);
  out["unusable"] = optional_json(u.unusable);
  return out;
}

std::string serialize_cache_users(const std::vector<CacheUser>& users) {
  std::string out;
  out.reserve(128);
  out += '[';
  for (std::size_t i = 0; i < users.size(); ++i) {
    if (i) out += ',';
    // The replace handler turns invalid UTF-8 into the replacement character; the default handler
    // would throw, and an access string can carry such bytes this far.
    out += cache_user_json(users[i]).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  out += ']';
  return out;
}

// An empty list passes, which lets list_valkey_users answer it with an empty array instead of an
// error.
bool valid_user_group_ids(const std::vector<std::string>& ids) {
  if (ids.size() > kMaxUserGroups) return false;
  return std::all_of(ids.begin(), ids.end(), [](const std::string& id) {
    return !id.empty() && id.size() <= 255 && std::all_of(id.begin(), id.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
  });
}

Task<Json> list_valkey_users(std::string profile, std::string region, std::vector<std::string> user_group_ids,
                             aws::ConfigLoader base) {
  // Both checks come before the client is created, so bad or empty input costs no request.
  if (!valid_user_group_ids(user_group_ids)) throw UserError(kBadGroups);
  if (user_group_ids.empty()) co_return Json::array();
  auto [client, resolved] = co_await aws::elasticache_client(std::move(profile), std::move(region), std::move(base));

  // Inverts the groups: if g1 lists a and b, and g2 lists b, then a maps to [g1] and b to [g1,
  // g2].
  UserGroupMembership membership;
  for (const auto& requested : user_group_ids) {
    auto groups = co_await describe_all_user_groups(client, requested);
    // One unreadable group fails the whole call, as a partial membership would silently leave
    // users out.
    if (auto* failure = std::get_if<std::string>(&groups)) throw UserError(*failure);
    for (const auto& group : std::get<std::vector<Json>>(groups)) {
      const Json* ids = group.is_object() && group.contains("UserIds") ? &group["UserIds"] : nullptr;
      for (const Json* member : list_items(ids, "member")) {
        if (member->is_string()) membership[member->get<std::string>()].push_back(requested);
      }
    }
  }
  auto users = co_await describe_all_users(client);
  if (auto* failure = std::get_if<std::string>(&users)) throw UserError(*failure);

  std::vector<CacheUser> records;
  // The read covers all users, not just those of the requested groups; analyze_cache_user returns
  // none for the others, and they are dropped here.
  for (const auto& user : std::get<std::vector<Json>>(users)) {
    if (auto record = analyze_cache_user(membership, user)) records.push_back(std::move(*record));
  }
  sort_cache_users(records);
  Json answer = Json::array();
  for (const auto& record : records) answer.push_back(cache_user_json(record));
  co_return answer;
}

}  // namespace calderix::valkey
