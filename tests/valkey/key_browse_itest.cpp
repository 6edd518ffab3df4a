// Key browsing and typed writes against redis-server over TLS through a stand-in tunnel: scan
// pages, each key type's body and page size, the access-rule cases, every write's sentence and
// audit row, and a write whose fate the client cannot know.
#include <gtest/gtest.h>
#include <unistd.h>

#include "aws/credentials/credentials_provider.hpp"
#include "core/codec/codec.hpp"
#include "core/text/base64.hpp"
#include "redis_peer.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "valkey/browse_commands.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/write_command.hpp"
#include "valkey_tunnel.hpp"

namespace key_browse_itest {

using namespace calderix;
using namespace calderix::valkey;
using namespace calderix::testing;

namespace {

// Fixture of the tests below. SetUp points a saved tunnel at the TLS port of the peer's server and
// builds an empty `state`; connect() opens a connection as one ACL user and registers a session
// there; scan(), key() and write() run one browsing call on that session to its end. cli() goes to
// the server by itself, so a test can seed keys, pause the server or check a result without the
// code under test.
struct KeyBrowsing : RedisPeer {
  // Before the runtime: coroutine frames destroyed with it may still read the clock.
  ManualClock clock;
  // Declared before `manager` and `state`, so it is destroyed after them: members go in reverse
  // order, and whatever they hold may still need the runtime.
  Runtime rt{Runtime::Options{1, 1}};
  TempDir dir;
  std::shared_ptr<tunnels::TunnelManager> manager = tunnels::load_tunnel_manager(dir.path(), [](const Json&) {});
  std::unique_ptr<ValkeyState> state;
  std::string tunnel_id;
  // The process id keeps two runs on one server apart. Tests within a process share the prefix,
  // which is why TearDown deletes every key under it.
  std::string prefix = "vk" + std::to_string(::getpid()) + ":";
  // Audit rows in the order sink() received them. Nothing empties this between writes, so a test
  // that counts rows for one write clears it first.
  std::vector<activity::ActivityLogEntry> rows;

  void SetUp() override {
    RedisPeer::SetUp();
    // A skip inside the base's SetUp only returns from that function, so it has to be asked for
    // here; without this the tunnel would be set up for a server that isn't there.
    if (IsSkipped()) return;
    tunnel_id = save_valkey_tunnel(*manager, tls_host_);
    run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(tls_port_));
    state = std::make_unique<ValkeyState>(nullptr, timers(std::chrono::seconds(5)));
  }
  void TearDown() override {
    // googletest calls TearDown after a skipped SetUp too, and then there is no server to talk to.
    if (!IsSkipped()) {
      // A test that stopped between PAUSE and UNPAUSE leaves the server holding commands back, and
      // the DEL below would wait with them.
      cli({"CLIENT", "UNPAUSE"});
      const auto keys = cli({"--scan", "--pattern", prefix + "*"});
      std::vector<std::string> del{"DEL"};
      std::size_t start = 0;
      while (start < keys.size()) {
        // One key per line. For "a\nb" the first pass takes "a" and moves start to 2; the second
        // finds no newline, so substr runs to the end, takes "b" and the loop breaks. Output that
        // ends in a newline stops at the while condition instead.
        auto end = keys.find('\n', start);
        del.push_back(keys.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
      }
      // DEL without a key is an error, so it is sent only when something follows the command's
      // name.
      if (del.size() > 1) cli(del);
    }
    // Drops the registered sessions while the server side set up by the base still stands, rather
    // than later when the members are destroyed.
    state.reset();
    RedisPeer::TearDown();
  }

  // Only the reply limit varies between tests; opening a connection keeps five seconds, so a test
  // with a 300 ms reply limit can still log in. The result points at this fixture's clock and must
  // not outlive it.
  CacheTimers timers(std::chrono::milliseconds reply) {
    CacheTimers t;
    t.clock = &clock;
    t.open = std::chrono::seconds(5);
    t.reply = reply;
    return t;
  }

  // A session of the user, registered in the state; answers its id.
  std::string connect(const std::string& user, std::optional<CacheTimers> own = std::nullopt) {
    // Own timers mean a new state: sessions registered earlier go with the old one and their ids
    // are no longer known. Without them the state is kept, so a test can hold several users'
    // sessions side by side.
    if (own) state = std::make_unique<ValkeyState>(nullptr, *own);
    CacheAuth a;
    a.cache_name = "calderix-test";
    a.user_id = user;
    a.region = "us-east-1";
    aws::Credentials keys;
    keys.access_key_id = "AKIDEXAMPLE";
    keys.secret_access_key = "secret";
    a.config.credentials = aws::static_credentials(keys);
    TunnelTarget target{tunnel_id, tls_host_, manager.get(), 6379};
    // The connection is opened before anything is registered, so a failed log-in throws out of
    // connect() and leaves no session behind. The limits come from the state, which by now is the
    // one with `own`.
    auto connection = run_task(rt, open_connection(target, a, state->timers()));
    auto session = std::make_shared<ValkeySession>(target, a, CacheIdentity{kTestCacheArn, "calderix-test", user},
                                                   std::move(connection));
    return state->register_session(std::move(session));
  }

  // Asks for one page only; the caller follows the cursor. The pattern keeps other keys on the
  // server out of the result.
  Json scan(const std::string& id, std::string cursor, std::optional<std::uint64_t> count = 500) {
    return run_task(rt, valkey_scan(*state, ScanArgs{id, std::move(cursor), prefix + "*", std::nullopt, count}));
  }
  // Overwrites any key in the request, so callers set only paging fields. Base64 lets names that
  // are not valid text pass through JSON.
  Json key(const std::string& id, const std::string& name, KeyRequest r = {}) {
    r.key = encode_base64(prefix + name);
    return run_task(rt, valkey_key(*state, id, r));
  }
  // Turns a CacheError into its sentence. A read that succeeds gives "read", which matches no
  // expected sentence, so a missing refusal fails the comparison; other exceptions pass through
  // and fail the test.
  std::string key_refusal(const std::string& id, const std::string& name, KeyRequest r = {}) {
    try {
      key(id, name, std::move(r));
    } catch (const CacheError& e) {
      return e.what();
    }
    return "read";
  }
  // The sink captures the fixture and appends to `rows`, so it may be called only while the
  // fixture lives.
  AuditSink sink() {
    return [this](activity::ActivityLogEntry row) { rows.push_back(std::move(row)); };
  }
  // Goes the way a request does: JSON to WriteOp, the write itself, and the answer back to JSON.
  // `op` is a copy, so encoding its key leaves the caller's table unchanged.
  Json write(const std::string& id, Json op) {
    // A publish has a channel and no key. Its channel is not encoded, and the caller adds the
    // prefix.
    if (op.contains("key")) op["key"] = encode_base64(prefix + op["key"].get<std::string>());
    return codec::write(run_task(rt, valkey_write(*state, id, codec::read<WriteOp>(op), sink())));
  }
  // Like key_refusal(), with the error's kind. When nothing is thrown the kind is still Request,
  // so it is the sentence "written" that gives a success away.
  std::pair<CacheErrorKind, std::string> write_refusal(const std::string& id, Json op) {
    try {
      write(id, std::move(op));
    } catch (const CacheError& e) {
      return {e.kind(), e.what()};
    }
    return {CacheErrorKind::Request, "written"};
  }
};

Json text(std::string t) { return Json{{"text", std::move(t)}}; }

}  // namespace

TEST_F(KeyBrowsing, ScanPagesGoRoundTheKeySpace) {
  add_user("scanner", {"nopass", "~*", "+@all"});
  add_user("no-type", {"nopass", "~*", "+@all", "-type"});
  for (int i = 0; i < 250; ++i) cli({"SET", prefix + "k" + std::to_string(i), "v"});
  cli({"SET", prefix + "\xff", "odd"});
  cli({"SET", prefix + "expiring", "v", "PX", "600000"});
  const auto id = connect("scanner");
  // Keyed by the base64 name because one of the keys has no text form. A map also absorbs repeats:
  // SCAN may return the same key on more than one page.
  std::map<std::string, Json> seen;
  std::string cursor = "0";
  int pages = 0;
  // A page may be empty while the scan goes on, so only the cursor "0" ends it. The cap on pages
  // turns a cursor that never comes back to "0" into a failed count instead of an endless loop.
  do {
    const auto page = scan(id, cursor, 100);
    cursor = page["cursor"].get<std::string>();
    for (const auto& k : page["keys"]) seen[k["key"]["base64"].get<std::string>()] = k;
    ++pages;
  } while (cursor != "0" && pages < 1000);
  // 250 numbered keys, the one with the byte 0xff and the expiring one.
  EXPECT_EQ(seen.size(), 252u);
  const auto odd = seen.at(encode_base64(prefix + "\xff"));
  EXPECT_TRUE(odd["key"]["text"].is_null());
  EXPECT_EQ(odd["type"], "string");
  EXPECT_TRUE(odd["ttlMs"].is_null());
  const auto expiring = seen.at(encode_base64(prefix + "expiring"));
  // The key was given 600,000 ms; the bound leaves 100 seconds for the scan to reach it.
  EXPECT_GT(expiring["ttlMs"].get<std::int64_t>(), 500000);
  std::vector<std::string> order;
  // items() walks the fields in the order the object holds them, so this fixes the order in the
  // answer and not just the set of names.
  for (const auto& [k, v] : expiring.items()) order.push_back(k);
  EXPECT_EQ(order, (std::vector<std::string>{"key", "type", "ttlMs", "noAccess"}));

  // TYPE refused: every key marked, its expiry still read.
  const auto limited = connect("no-type");
  // Calls valkey_scan directly because the helper's pattern would match all 252 keys. An exact
  // name as the pattern leaves at most this one.
  const auto page = run_task(rt, valkey_scan(*state, ScanArgs{limited, "0", prefix + "expiring", std::nullopt, 500}));
  std::string c = page["cursor"];
  Json found = page["keys"];
  // MATCH is applied after the server has picked its batch, so the first page may come back empty
  // although the key exists; the cursor is followed until the key turns up or the scan ends.
  while (found.empty() && c != "0") {
    auto next = run_task(rt, valkey_scan(*state, ScanArgs{limited, c, prefix + "expiring", std::nullopt, 500}));
    c = next["cursor"];
    found = next["keys"];
  }
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]["noAccess"], true);
  EXPECT_TRUE(found[0]["type"].is_null());
  EXPECT_GT(found[0]["ttlMs"].get<std::int64_t>(), 0);

  try {
    run_task(rt, valkey_scan(*state, ScanArgs{id, "12a", std::nullopt, std::nullopt, std::nullopt}));
    // Reached only if the bad cursor was accepted; without it a missing refusal would pass
    // silently.
    ADD_FAILURE();
  } catch (const CacheError& e) {
    EXPECT_STREQ(e.what(), "The scan position is not valid. Start the scan again.");
  }
}

TEST_F(KeyBrowsing, EachTypeHasItsBody) {
  add_user("browser", {"nopass", "~*", "+@all"});
  cli({"SET", prefix + "str", std::string(100000, 's')});
  cli({"HSET", prefix + "hash", "f1", "v1", "f2", "v2", "f3", "v3"});
  std::vector<std::string> push{"RPUSH", prefix + "list"};
  for (int i = 0; i < 250; ++i) push.push_back("item" + std::to_string(i));
  cli(push);
  cli({"ZADD", prefix + "zset", "1.5", "a", "2", "b"});
  cli({"SADD", prefix + "set", "x", "y"});
  cli({"XADD", prefix + "stream", "1-1", "f", "one"});
  cli({"XADD", prefix + "stream", "2-1", "f", "two"});
  cli({"XADD", prefix + "stream", "3-1", "f", "three"});
  cli({"XGROUP", "CREATE", prefix + "stream", "g", "0"});
  // c1 reads one entry and never acknowledges it. That creates the consumer and leaves exactly one
  // entry pending, which the group checks below rely on.
  cli({"XREADGROUP", "GROUP", "g", "c1", "COUNT", "1", "STREAMS", prefix + "stream", ">"});
  const auto id = connect("browser");

  auto s = key(id, "str");
  EXPECT_EQ(s["type"], "string");
  EXPECT_EQ(s["length"], 100000);
  EXPECT_EQ(s["body"]["kind"], "string");
  // The size is that of the whole value, while the text is cut at 65,536 bytes; `truncated` tells
  // the two cases apart.
  EXPECT_EQ(s["body"]["value"]["size"], 100000);
  EXPECT_EQ(s["body"]["value"]["truncated"], true);
  EXPECT_EQ(s["body"]["value"]["text"].get<std::string>().size(), 65536u);
  EXPECT_TRUE(s["memoryBytes"].is_number());
  std::vector<std::string> order;
  for (const auto& [k, v] : s.items()) order.push_back(k);
  EXPECT_EQ(order, (std::vector<std::string>{"key", "type", "ttlMs", "encoding", "memoryBytes", "length", "pageSize", "body",
                                             "notes"}));
  KeyRequest full;
  full.full = true;
  auto whole = key(id, "str", full);
  EXPECT_EQ(whole["body"]["value"]["truncated"], false);
  EXPECT_EQ(whole["body"]["value"]["text"].get<std::string>().size(), 100000u);
  // Same session as the full read just before, so a raised limit that stayed on the connection
  // would show here as 100,000 bytes.
  EXPECT_EQ(key(id, "str")["body"]["value"]["text"].get<std::string>().size(), 65536u) << "the capture limit is back";

  auto h = key(id, "hash");
  EXPECT_EQ(h["body"]["kind"], "hash");
  EXPECT_EQ(h["body"]["entries"].size(), 3u);
  EXPECT_EQ(h["body"]["cursor"], "0");
  // An entry is a pair of field and value.
  EXPECT_EQ(h["body"]["entries"][0].size(), 2u);
  KeyRequest bad_cursor;
  bad_cursor.cursor = "abc";
  EXPECT_EQ(key_refusal(id, "hash", bad_cursor), "The page position is not valid. Reload the key.");

  // `next` is Json so that a row can expect null, meaning there is no further page.
  struct ListCase {
    std::optional<std::uint64_t> offset;
    std::size_t items;
    Json next;
  };
  // 250 items and a default page of 100. No offset gives items 0 to 99 and 100 as the next offset;
  // 200 leaves 50 and nothing after them. The last two are the largest signed and unsigned 64-bit
  // numbers: a page that starts there ends past the largest list index, so it has to come back
  // empty. A wrapped, negative index would count from the end of the list and return wrong items.
  for (const auto& c : std::vector<ListCase>{{std::nullopt, 100, 100}, {200, 50, nullptr}, {9223372036854775807ULL, 0, nullptr},
                                             {18446744073709551615ULL, 0, nullptr}}) {
    KeyRequest r;
    r.offset = c.offset;
    auto l = key(id, "list", r);
    EXPECT_EQ(l["body"]["kind"], "list");
    EXPECT_EQ(l["body"]["items"].size(), c.items) << l["body"]["offset"];
    EXPECT_EQ(l["body"]["nextOffset"], c.next) << l["body"]["offset"];
  }
  KeyRequest two;
  two.limit = 2;
  two.offset = 5;
  auto l = key(id, "list", two);
  EXPECT_EQ(l["pageSize"], 2);
  EXPECT_EQ(l["body"]["items"][0]["text"], "item5");
  // Items 5 and 6 were read, so the next page starts at 5 + 2 = 7.
  EXPECT_EQ(l["body"]["nextOffset"], 7);

  auto z = key(id, "zset");
  // Members come in score order, and the score is a string in the answer, not a number.
  EXPECT_EQ(z["body"]["members"], (Json::array({Json{{"member", Json{{"encoding", "utf8"}, {"text", "a"}, {"size", 1}, {"truncated", false}}}, {"score", "1.5"}},
                                                Json{{"member", Json{{"encoding", "utf8"}, {"text", "b"}, {"size", 1}, {"truncated", false}}}, {"score", "2"}}})));
  EXPECT_EQ(key(id, "set")["body"]["members"].size(), 2u);

  KeyRequest page_of_two;
  page_of_two.limit = 2;
  // Streams are read newest first: a page of two from 1-1, 2-1 and 3-1 holds 3-1 and 2-1.
  // `nextBefore` is the last id on the page, and `timeMs` is the part of the id before the dash.
  auto st = key(id, "stream", page_of_two);
  const auto& body = st["body"];
  ASSERT_EQ(body["entries"].size(), 2u);
  EXPECT_EQ(body["entries"][0]["id"], "3-1");
  EXPECT_EQ(body["entries"][0]["timeMs"], 3);
  EXPECT_EQ(body["nextBefore"], "2-1");
  EXPECT_EQ(body["info"]["length"], 3);
  EXPECT_EQ(body["info"]["firstId"], "1-1");
  EXPECT_EQ(body["info"]["lastId"], "3-1");
  ASSERT_EQ(body["groups"].size(), 1u);
  EXPECT_EQ(body["groups"][0]["name"], "g");
  EXPECT_EQ(body["groups"][0]["pending"], 1);
  ASSERT_EQ(body["groups"][0]["consumerList"].size(), 1u);
  EXPECT_EQ(body["groups"][0]["consumerList"][0]["name"], "c1");
  EXPECT_TRUE(body["groupsError"].is_null());
  KeyRequest older;
  // The bound is exclusive: 2-1 was on the page before and must not come again, which leaves 1-1
  // alone and no further page.
  older.before = "2-1";
  auto rest = key(id, "stream", older);
  ASSERT_EQ(rest["body"]["entries"].size(), 1u);
  EXPECT_EQ(rest["body"]["entries"][0]["id"], "1-1");
  EXPECT_TRUE(rest["body"]["nextBefore"].is_null());
  older.before = "1-2-3";
  EXPECT_EQ(key_refusal(id, "stream", older), "The stream position is not valid. Reload the key.");

  // A key that is gone is an answer with the type "none" and not a refusal, so the fields that
  // describe a value are null and the body only says it is missing.
  auto missing = key(id, "nothing-here");
  EXPECT_EQ(missing["type"], "none");
  EXPECT_EQ(missing["body"], (Json{{"kind", "missing"}}));
  EXPECT_TRUE(missing["length"].is_null());
  EXPECT_TRUE(missing["ttlMs"].is_null());
  EXPECT_EQ(missing["notes"], Json::array());
}

// The length and the value page go out together when the key's weight allows; a page read that
// way, or read again because its size turned out smaller than guessed, or read after the length
// because the key is heavier than a page's budget, has the size the length and weight give.
TEST_F(KeyBrowsing, PageSizeFollowsTheItemSizeHoweverThePageWasRead) {
  add_user("browser", {"nopass", "~*", "+@all"});
  struct Case {
    std::string name;
    std::string type;
    int items;
    std::size_t item_bytes;
  };
  const std::vector<Case> cases = {
      {"small-list", "list", 150, 8},          // guessed and kept: 100 by default
      {"fat-list", "list", 3, 100000},         // under the budget, guessed and read again at ~41
      {"heavy-list", "list", 50, 100000},      // over the budget: the page after the length
      {"small-hash", "hash", 150, 8},
      {"heavy-hash", "hash", 50, 100000},
  };
  for (const auto& c : cases) {
    // At most ten items a command: a command line holds about 2 MB.
    for (int at = 0; at < c.items; at += 10) {
      // The field numbers run on from batch to batch, so a hash ends up with c.items different
      // fields. For "fat-list" the inner loop stops at 3 and there is one batch.
      std::vector<std::string> fill{c.type == "list" ? "RPUSH" : "HSET", prefix + c.name};
      for (int i = at; i < std::min(c.items, at + 10); ++i) {
        if (c.type == "hash") fill.push_back("f" + std::to_string(i));
        fill.push_back(std::string(c.item_bytes, static_cast<char>('a' + i % 26)));
      }
      cli(fill);
    }
  }
  const auto id = connect("browser");
  for (const auto& c : cases) {
    const auto k = key(id, c.name);
    // Asserted, not just expected: the conversion to a number below would throw on null.
    ASSERT_EQ(k["length"], c.items) << c.name;
    ASSERT_TRUE(k["memoryBytes"].is_number()) << c.name;
    // What a key weighs depends on the server, so the expected size is computed from the length
    // and weight in this very answer. The test then holds whichever way the page was read.
    const auto expected = key_page_size(k["length"].get<std::int64_t>(), k["memoryBytes"].get<std::int64_t>(), std::nullopt);
    EXPECT_EQ(k["pageSize"], expected) << c.name;
    if (c.type == "list") {
      EXPECT_EQ(k["body"]["items"].size(), std::min<std::uint64_t>(expected, static_cast<std::uint64_t>(c.items))) << c.name;
      // With 50 items and a page size of 41, 41 items come back and the next offset is 41; a page
      // size of at least c.items returns the whole list and null.
      const bool more = expected < static_cast<std::uint64_t>(c.items);
      EXPECT_EQ(k["body"]["nextOffset"], more ? Json(expected) : Json(nullptr)) << c.name;
    } else {
      // COUNT is only a hint to HSCAN, so a hash page may hold more or fewer entries than the page
      // size and just its bounds can be checked.
      EXPECT_FALSE(k["body"]["entries"].empty()) << c.name;
      EXPECT_LE(k["body"]["entries"].size(), static_cast<std::size_t>(c.items)) << c.name;
    }
  }
  // Fixed expectations beside the computed ones, so the test does not rest on key_page_size()
  // alone: light items get the default and heavy ones less.
  EXPECT_EQ(key(id, "small-list")["pageSize"], 100);
  EXPECT_LT(key(id, "fat-list")["pageSize"].get<int>(), 100);
  EXPECT_LT(key(id, "heavy-hash")["pageSize"].get<int>(), 100);
}

TEST_F(KeyBrowsing, AccessRulesShapeTheAnswer) {
  add_user("no-memory", {"nopass", "~*", "+@all", "-memory"});
  // Takes away just the one subcommand. XINFO STREAM is still allowed, so `info` is filled while
  // the groups carry the error.
  add_user("no-xinfo", {"nopass", "~*", "+@all", "-xinfo|groups"});
  add_user("other-keys", {"nopass", "~elsewhere:*", "+@all"});
  std::vector<std::string> push{"RPUSH", prefix + "list"};
  // More items than the limit of 250 asked for below, so the page size can't come from the list's
  // length.
  for (int i = 0; i < 300; ++i) push.push_back("v");
  cli(push);
  cli({"XADD", prefix + "stream", "1-1", "f", "one"});

  const auto hidden = connect("no-memory");
  KeyRequest r;
  r.limit = 250;
  auto l = key(hidden, "list", r);
  EXPECT_TRUE(l["memoryBytes"].is_null());
  // The missing right costs only the weight: the key is still read, and a note says why the number
  // is absent.
  EXPECT_EQ(l["notes"], Json::array({"Memory is hidden: this user may not run MEMORY USAGE."}));
  EXPECT_EQ(l["pageSize"], 250) << "the limit alone";

  const auto no_groups = connect("no-xinfo");
  auto st = key(no_groups, "stream");
  EXPECT_EQ(st["body"]["entries"].size(), 1u);
  EXPECT_EQ(st["body"]["groups"], Json::array());
  // A refusal of the groups stays inside the body as `groupsError`; entries and info are answered
  // as usual.
  EXPECT_TRUE(st["body"]["groupsError"].get<std::string>().starts_with("The cache answered: NOPERM"));
  EXPECT_EQ(st["body"]["info"]["length"], 1);

  // The length goes out with the page: a refused length still refuses the key, and a refused
  // page after an answered length too, whichever of them was sent together.
  add_user("no-llen", {"nopass", "~*", "+@all", "-llen"});
  add_user("no-lrange", {"nopass", "~*", "+@all", "-lrange"});
  for (const std::string user : {"no-llen", "no-lrange"}) {
    const auto refused = connect(user);
    const auto sentence = key_refusal(refused, "list");
    EXPECT_TRUE(sentence.starts_with("The cache answered: NOPERM")) << user << ": " << sentence;
    EXPECT_TRUE(sentence.ends_with(" This ElastiCache user may not read this key; its access string limits which keys and commands it can use.")) << user << ": " << sentence;
  }

  // This user may run every command but not on this key. The sentence is the same as for a
  // forbidden command.
  const auto elsewhere = connect("other-keys");
  const auto refusal = key_refusal(elsewhere, "list");
  EXPECT_TRUE(refusal.starts_with("The cache answered: NOPERM")) << refusal;
  EXPECT_TRUE(refusal.ends_with(" This ElastiCache user may not read this key; its access string limits which keys and commands it can use.")) << refusal;
}

TEST_F(KeyBrowsing, WritesSayWhatTheCacheDidAndAreAudited) {
  // `~*` covers keys and `&*` covers channels; the publish case needs the second.
  add_user("writer", {"nopass", "~*", "&*", "+@all"});
  // ACL rules apply from left to right. `+@keyspace` also brings in commands that write, such as
  // DEL, so `-@write` has to come last to take them out again.
  add_user("reader-only", {"nopass", "~*", "+@read", "+@connection", "+client", "+@keyspace", "-@write"});
  const auto id = connect("writer");
  // Writes off: refused, and the refusal is audited.
  EXPECT_EQ(write_refusal(id, {{"op", "set"}, {"key", "s"}, {"value", text("v")}, {"ttl", "keep"}}),
            std::make_pair(CacheErrorKind::Request, std::string("Writes are off for this connection. Turn on Allow writes to write.")));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].status, "failed");
  EXPECT_EQ(rows[0].error_message, "Writes are off for this connection. Turn on Allow writes to write.");
  // A malformed write is refused for what it is and leaves no row.
  EXPECT_EQ(write_refusal(id, {{"op", "sadd"}, {"key", "s"}, {"members", Json::array()}}).second, "Add at least one field, member or value.");
  // Writes are still off at this point, so the sentence also shows that the write's shape is
  // checked before the switch.
  EXPECT_EQ(rows.size(), 1u);

  // The switch belongs to one session; the second user further down needs its own.
  set_write_switch(*state->get(id), true, state->timers());
  struct Case {
    Json op;
    std::string reply;
    std::string command;
    std::string action;
  };
  const Json field = Json::array({Json{{"field", text("f")}, {"value", text("v")}}});
  // The order matters, since later cases use what earlier ones left: hdel and srem remove what
  // hset and sadd added, and `s` is set, given a TTL, made persistent and then deleted. The
  // command text counts what was sent, the reply what changed: srem sends m and n (2 elements, 2
  // B), but only m was a member, so one is removed. For hset a field and its value are one
  // element, and the bytes of both count: "f" and "v" make 2 B.
  const std::vector<Case> cases = {
      {{{"op", "set"}, {"key", "s"}, {"value", text("v")}, {"ttl", "clear"}}, "Value set", "SET " + prefix + "s (1 B)", "valkey_set"},
      {{{"op", "hset"}, {"key", "h"}, {"fields", field}}, "1 new field added (existing fields updated)",
       "HSET " + prefix + "h (1 element, 2 B)", "valkey_hset"},
      {{{"op", "hdel"}, {"key", "h"}, {"fields", Json::array({text("f")})}}, "1 field removed", "HDEL " + prefix + "h (1 element, 1 B)",
       "valkey_hdel"},
      {{{"op", "push"}, {"key", "l"}, {"end", "left"}, {"values", Json::array({text("a"), text("b"), text("c")})}},
       "The list now has 3 items", "LPUSH " + prefix + "l (3 elements, 3 B)", "valkey_lpush"},
      {{{"op", "sadd"}, {"key", "st"}, {"members", Json::array({text("m")})}}, "1 new member added", "SADD " + prefix + "st (1 element, 1 B)", "valkey_sadd"},
      {{{"op", "srem"}, {"key", "st"}, {"members", Json::array({text("m"), text("n")})}}, "1 member removed",
       "SREM " + prefix + "st (2 elements, 2 B)", "valkey_srem"},
      {{{"op", "zadd"}, {"key", "z"}, {"members", Json::array({Json{{"member", text("m")}, {"score", 2.5}}})}}, "1 new member added",
       "ZADD " + prefix + "z (1 element, 1 B)", "valkey_zadd"},
      {{{"op", "zrem"}, {"key", "z"}, {"members", Json::array({text("m")})}}, "1 member removed", "ZREM " + prefix + "z (1 element, 1 B)", "valkey_zrem"},
      {{{"op", "xadd"}, {"key", "x"}, {"create", true}, {"fields", field}}, "", "XADD " + prefix + "x (1 element, 2 B)", "valkey_xadd"},
      {{{"op", "expire"}, {"key", "s"}, {"ttlMs", 600000}}, "TTL set", "PEXPIRE " + prefix + "s (new TTL)", "valkey_pexpire"},
      {{{"op", "persist"}, {"key", "s"}}, "TTL removed; the key no longer expires", "PERSIST " + prefix + "s", "valkey_persist"},
      {{{"op", "publish"}, {"channel", prefix + "news"}, {"payload", text("hi")}}, "Received by 0 subscribers on this node",
       "PUBLISH " + prefix + "news (2 B)", "valkey_publish"},
      {{{"op", "delete"}, {"key", "s"}}, "Key deleted", "UNLINK " + prefix + "s", "valkey_unlink"},
  };
  for (const auto& c : cases) {
    rows.clear();
    const auto answer = write(id, c.op);
    // The server chooses the id of the new entry, so the table can't hold the reply. It is
    // compared with the id in the answer instead, and this is the one write here whose answer has
    // an id in place of a count.
    if (c.action == "valkey_xadd") {
      EXPECT_TRUE(answer["reply"].get<std::string>().starts_with("Added entry ")) << answer;
      EXPECT_EQ(answer["reply"], "Added entry " + answer["id"].get<std::string>());
      EXPECT_TRUE(answer["count"].is_null());
    } else {
      EXPECT_EQ(answer["reply"], c.reply) << c.op;
      EXPECT_TRUE(answer["id"].is_null());
    }
    EXPECT_EQ(answer["command"], c.command);
    EXPECT_EQ(answer["writesEnabled"], true);
    // Asserted because the checks below index rows[0]; a second row for the same write would fail
    // here too.
    ASSERT_EQ(rows.size(), 1u) << c.op;
    EXPECT_EQ(rows[0].action_type, c.action);
    EXPECT_EQ(rows[0].status, "success");
    EXPECT_EQ(rows[0].connection_id, std::string("valkey:") + kTestCacheArn);
    EXPECT_EQ(rows[0].bucket_name, "calderix-test as writer");
    EXPECT_EQ(rows[0].source, "valkey");
  }
  EXPECT_EQ(cli({"EXISTS", prefix + "s"}), "0");
  // LPUSH puts each value in front of the one before, so a, b, c leaves c at the head.
  EXPECT_EQ(cli({"LRANGE", prefix + "l", "0", "0"}), "c");

  // Replies that mean nothing was written: refused, audited, writes stay on.
  rows.clear();
  // The last case above deleted `s`, so there is nothing to remove. The second write leaves out
  // `create`, so a missing stream is not made on the way.
  EXPECT_EQ(write_refusal(id, {{"op", "delete"}, {"key", "s"}}), std::make_pair(CacheErrorKind::Reply, std::string("The key doesn't exist, so nothing was deleted.")));
  EXPECT_EQ(write_refusal(id, {{"op", "xadd"}, {"key", "nostream"}, {"fields", field}}).second, "That stream doesn't exist, so nothing was added. Create it with New key → Stream.");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].status, "failed");
  EXPECT_EQ(rows[1].error_message, "That stream doesn't exist, so nothing was added. Create it with New key → Stream.");
  EXPECT_TRUE(write_switch_status(*state->get(id), state->timers()).writesEnabled);

  // The cache refusing for lack of rights: the hint names the command; writes stay on.
  const auto ro = connect("reader-only");
  set_write_switch(*state->get(ro), true, state->timers());
  // Writes are on for this session, so the refusal comes from the server's access rules and not
  // from the switch.
  const auto [kind, sentence] = write_refusal(ro, {{"op", "push"}, {"key", "l"}, {"end", "left"}, {"values", Json::array({text("a")})}});
  EXPECT_EQ(kind, CacheErrorKind::Permission);
  EXPECT_TRUE(sentence.starts_with("The cache answered: NOPERM")) << sentence;
  EXPECT_TRUE(sentence.ends_with(" Connect as a user allowed to lpush on this key or channel, e.g. one marked Can write."));
  EXPECT_TRUE(write_switch_status(*state->get(ro), state->timers()).writesEnabled);
}

TEST_F(KeyBrowsing, AWriteWithoutAnAnswerIsUncertain) {
  add_user("paused", {"nopass", "~*", "+@all"});
  // Passing timers replaces the state, so from here on a reply may take 300 ms.
  const auto id = connect("paused", timers(std::chrono::milliseconds(300)));
  set_write_switch(*state->get(id), true, state->timers());
  // WRITE holds back writes only, and for far longer than the 300 ms limit: the SET is sent and
  // its answer can't arrive in time.
  cli({"CLIENT", "PAUSE", "20000", "WRITE"});
  const auto refusal = write_refusal(id, {{"op", "set"}, {"key", "p"}, {"value", text("v")}, {"ttl", "keep"}});
  // Released before the first assertion. The held SET may or may not take effect now, so the read
  // at the end accepts any type, "none" included.
  cli({"CLIENT", "UNPAUSE"});
  EXPECT_EQ(refusal, std::make_pair(CacheErrorKind::Uncertain, std::string("The connection failed after the write was sent. The write may have been applied. Check before retrying.")));
  ASSERT_EQ(rows.size(), 1u);
  // Neither "success" nor "failed": the audit row must not claim an outcome that nobody saw. The
  // size is the one byte of "v" that was sent.
  EXPECT_EQ(rows[0].status, "unknown");
  EXPECT_EQ(rows[0].file_size, 1);
  // In contrast to a refusal, an unknown outcome turns writes off, so another one can't follow
  // until they are switched on again.
  EXPECT_FALSE(write_switch_status(*state->get(id), state->timers()).writesEnabled);
  EXPECT_FALSE(state->get(id)->connection) << "the connection is dropped";
  // The next read opens a fresh connection.
  EXPECT_EQ(key(id, "p")["type"].is_string(), true);
}

// A cache that takes the read and falls silent: the page gets the reply limit's sentence, not a
// second wait for a fresh connection's open; once the cache answers again the next read replaces
// the broken connection and succeeds.
TEST_F(KeyBrowsing, ASilentCacheAnswersAtTheReplyLimit) {
  add_user("frozen", {"nopass", "~*", "+@all"});
  cli({"SET", prefix + "f", "v"});
  const auto id = connect("frozen", timers(std::chrono::milliseconds(300)));
  // Two seconds of silence (a fresh connection's log-in would wait them out and then succeed).
  cli({"CLIENT", "PAUSE", "2000", "ALL"});
  // The pause covers reads as well and lasts 2 s against a limit of 300 ms, so the reply limit is
  // what ends this read.
  const auto refusal = key_refusal(id, "f");
  cli({"CLIENT", "UNPAUSE"});
  // The sentence is fixed text and does not follow the shorter limit set for this test.
  EXPECT_EQ(refusal, "The cache did not answer in 15 seconds.");
  // After a failed read the session keeps its connection, marked broken, where the uncertain write
  // above drops it. Asserted first because the next line dereferences it.
  ASSERT_TRUE(state->get(id)->connection);
  EXPECT_TRUE(state->get(id)->connection->broken());
  EXPECT_EQ(key(id, "f")["type"], "string");
}

}  // namespace key_browse_itest
