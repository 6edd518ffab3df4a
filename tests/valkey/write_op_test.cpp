// The typed writes without a cache: reading the op, the command each becomes, the checks in
// their order, the write guard's shapes, the reply sentences, descriptions and audit rows.
#include "valkey/write_op.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/codec/codec.hpp"
#include "core/json/json.hpp"
#include "core/text/base64.hpp"
#include "valkey/cache_error.hpp"

namespace write_op_test {

using namespace calderix;
using namespace calderix::valkey;

namespace {

// Keys travel in base64 inside the op JSON, so that they can hold any bytes.
std::string b64(std::string_view s) { return encode_base64(s); }

// Reading checks the shape of the JSON; build_write_plan then checks the values. The tests below
// keep the two stages apart, since a refusal in the first need not be a CacheError.
WriteOp op(const Json& j) { return codec::read<WriteOp>(j); }

// Gives the refusal sentence, or the word built when the plan was made, so that one table can hold
// both outcomes. A refusal must be of kind Request, because nothing has been sent yet.
std::string refusal_of(const Json& j) {
  try {
    build_write_plan(op(j));
  } catch (const CacheError& e) {
    EXPECT_EQ(e.kind(), CacheErrorKind::Request) << j;
    return e.what();
  }
  return "built";
}

// The plain form of a value. The other form is an object with a base64 member, needed for bytes
// that are not valid UTF-8, such as ff.
Json text(std::string t) { return Json{{"text", std::move(t)}}; }

}  // namespace

TEST(WriteOp, EachOperationBuildsItsOneCommand) {
  struct Case {
    Json op;
    // The exact argument list in order, with the key already decoded from base64.
    std::vector<std::string> arguments;
    std::string audit;
    // Counts the payload, fields, values and members, but not the key, the channel or the scores.
    // The two-field hset gives 4 x 2 = 8, and the zadd of m and n gives 2.
    std::uint64_t bytes;
    // A field and its value count as one item. Operations that carry no values (delete, expire,
    // persist) have 0.
    std::uint64_t items;
  };
  const std::string k = b64("user:1");
  // Without create, xadd gets NOMKSTREAM, so a mistyped key cannot start a new stream. In SET the
  // condition comes before the TTL option, the order the guard expects. A TTL of clear adds no
  // option, because a plain SET already drops the old TTL; keep must therefore be sent as KEEPTTL,
  // and ms as PX. Keep may also be written as an object with a null member, and a null condition
  // means none. In ZADD each score goes before its member.
  const std::vector<Case> cases = {
      {{{"op", "publish"}, {"channel", "news"}, {"payload", text("hello")}}, {"PUBLISH", "news", "hello"}, "valkey_publish", 5, 1},
      {{{"op", "publish"}, {"channel", "news"}, {"payload", text("")}, {"sharded", true}}, {"SPUBLISH", "news", ""}, "valkey_spublish", 0, 1},
      {{{"op", "xadd"}, {"key", k}, {"fields", Json::array({Json{{"field", text("a")}, {"value", text("bc")}}})}},
       {"XADD", "user:1", "NOMKSTREAM", "*", "a", "bc"}, "valkey_xadd", 3, 1},
      {{{"op", "xadd"}, {"key", k}, {"create", true}, {"fields", Json::array({Json{{"field", text("a")}, {"value", text("b")}}})}},
       {"XADD", "user:1", "*", "a", "b"}, "valkey_xadd", 2, 1},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", "clear"}}, {"SET", "user:1", "v"}, "valkey_set", 1, 1},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", "keep"}, {"condition", nullptr}},
       {"SET", "user:1", "v", "KEEPTTL"}, "valkey_set", 1, 1},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", Json{{"ms", 5000}}}, {"condition", "nx"}},
       {"SET", "user:1", "v", "NX", "PX", "5000"}, "valkey_set", 1, 1},
      {{{"op", "set"}, {"key", k}, {"value", Json{{"base64", b64("\xff")}}}, {"ttl", Json{{"keep", nullptr}}}, {"condition", "xx"}},
       {"SET", "user:1", "\xff", "XX", "KEEPTTL"}, "valkey_set", 1, 1},
      {{{"op", "hset"}, {"key", k}, {"fields", Json::array({Json{{"field", text("f1")}, {"value", text("v1")}},
                                                          Json{{"field", text("f2")}, {"value", text("v2")}}})}},
       {"HSET", "user:1", "f1", "v1", "f2", "v2"}, "valkey_hset", 8, 2},
      {{{"op", "hdel"}, {"key", k}, {"fields", Json::array({text("f1")})}}, {"HDEL", "user:1", "f1"}, "valkey_hdel", 2, 1},
      {{{"op", "push"}, {"key", k}, {"end", "left"}, {"values", Json::array({text("a"), text("b"), text("c")})}},
       {"LPUSH", "user:1", "a", "b", "c"}, "valkey_lpush", 3, 3},
      {{{"op", "push"}, {"key", k}, {"end", "right"}, {"values", Json::array({text("a")})}}, {"RPUSH", "user:1", "a"}, "valkey_rpush", 1, 1},
      {{{"op", "sadd"}, {"key", k}, {"members", Json::array({text("m")})}}, {"SADD", "user:1", "m"}, "valkey_sadd", 1, 1},
      {{{"op", "srem"}, {"key", k}, {"members", Json::array({text("m")})}}, {"SREM", "user:1", "m"}, "valkey_srem", 1, 1},
      {{{"op", "zadd"}, {"key", k}, {"members", Json::array({Json{{"member", text("m")}, {"score", 2.5}},
                                                           Json{{"member", text("n")}, {"score", -0.0}}})}},
       {"ZADD", "user:1", "2.5", "m", "-0", "n"}, "valkey_zadd", 2, 2},
      {{{"op", "zrem"}, {"key", k}, {"members", Json::array({text("m")})}}, {"ZREM", "user:1", "m"}, "valkey_zrem", 1, 1},
      {{{"op", "delete"}, {"key", k}}, {"UNLINK", "user:1"}, "valkey_unlink", 0, 0},
      {{{"op", "expire"}, {"key", k}, {"ttlMs", 60000}}, {"PEXPIRE", "user:1", "60000"}, "valkey_pexpire", 0, 0},
      {{{"op", "persist"}, {"key", k}}, {"PERSIST", "user:1"}, "valkey_persist", 0, 0},
  };
  for (const auto& c : cases) {
    const auto plan = build_write_plan(op(c.op));
    EXPECT_EQ(plan.arguments, c.arguments) << c.op;
    EXPECT_EQ(plan.audit_name, c.audit) << c.op;
    EXPECT_EQ(plan.value_bytes, c.bytes) << c.op;
    EXPECT_EQ(plan.item_count, c.items) << c.op;
    // Ties the builder to the guard: a new command or option has to be added to both, or the plan
    // is refused.
    EXPECT_TRUE(is_typed_write(plan.arguments)) << c.op;
  }
}

TEST(WriteOp, ReadingIsStrict) {
  const std::string k = b64("abc");
  // These fail while being read, before any plan exists. The TTL is an unsigned whole number, so
  // -1 and 1.5 are refused, and ms as a bare word lacks its number. hdel takes plain values, so a
  // field with a value does not fit.
  const std::vector<Json> refused = {
      Json{{"key", k}},                                                           // no op
      Json{{"op", "DELETE"}, {"key", k}},                                         // tags are lower case
      Json{{"op", "delete"}, {"key", k}, {"extra", 1}},                           // unknown keys
      Json{{"op", "set"}, {"key", k}, {"value", text("v")}},                      // ttl is required
      Json{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", Json{{"ms", -1}}}},
      Json{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", Json{{"ms", 1.5}}}},
      Json{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", "ms"}},
      Json{{"op", "expire"}, {"key", k}, {"ttlMs", -5}},
      Json{{"op", "hdel"}, {"key", k}, {"fields", Json::array({Json{{"field", text("f")}, {"value", text("v")}}})}},
      Json{{"op", "sadd"}, {"key", k}, {"members", Json::array({Json{{"text", "a"}, {"other", "b"}}})}},
  };
  for (const auto& j : refused) EXPECT_THROW(op(j), std::exception) << j;
  // Tags are case-sensitive, so Set is unknown. The error has to list the accepted tags, to help a
  // caller correct the request.
  try {
    op(Json{{"op", "Set"}});
    ADD_FAILURE();
  } catch (const std::exception& e) {
    const std::string what = e.what();
    for (const char* name : {"publish", "xadd", "hset", "hdel", "push", "sadd", "srem", "zadd", "zrem", "delete", "expire", "persist"}) {
      EXPECT_NE(what.find(name), std::string::npos) << what;
    }
  }
  // An absent sharded flag reads as false, which selects PUBLISH rather than SPUBLISH.
  const auto read = op(Json{{"op", "publish"}, {"channel", "c"}, {"payload", text("")}});
  EXPECT_FALSE(std::get<PublishOp>(read).sharded);
  // Zero is a valid number at this stage; it is build_write_plan that turns it down, with a
  // sentence for the user.
  EXPECT_EQ(std::get<SetOp>(op(Json{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", Json{{"ms", 0}}}})).ttl.ms, 0u);
}

TEST(WriteOp, RefusalsInTheirOrder) {
  const std::string k = b64("k");
  // Exactly 1 MiB, the largest value allowed. One more byte is refused.
  const std::string mib(1048576, 'x');
  Json hundred = Json::array(), hundred_one = Json::array(), nine_mib = Json::array();
  for (int i = 0; i < 100; ++i) hundred.push_back(text("m"));
  hundred_one = hundred;
  hundred_one.push_back(Json{{"text", "x"}, {"base64", "eA=="}});  // would fail only if converted
  // Each element is within its own limit, so only the check on the total, 9 MiB against 8 MiB, can
  // refuse this list.
  for (int i = 0; i < 9; ++i) nine_mib.push_back(text(mib));
  struct Case {
    Json op;
    std::string sentence;
  };
  // Where an op breaks several rules, the sentence shows which check runs first. The item count
  // comes before conversion: the 101st member is malformed, yet the count is what gets reported.
  // For expire the TTL comes before the key, so a bad key with 0 ms reports the TTL. The guard
  // comes last: 10^18 ms is below the TTL limit, but its 19 digits are too many for the guard. The
  // long run of A has 1398108 / 4 x 3 = 1048581 decoded bytes, 5 over 1 MiB.
  const std::vector<Case> cases = {
      {{{"op", "delete"}, {"key", "not base64!"}}, "The key is not valid."},
      {{{"op", "delete"}, {"key", b64(std::string(65537, 'k'))}}, "The key is not valid."},
      {{{"op", "delete"}, {"key", b64(std::string(65536, 'k'))}}, "built"},
      {{{"op", "delete"}, {"key", ""}}, "The key is not valid."},
      {{{"op", "sadd"}, {"key", k}, {"members", Json::array()}}, "Add at least one field, member or value."},
      {{{"op", "sadd"}, {"key", k}, {"members", hundred}}, "built"},
      {{{"op", "sadd"}, {"key", k}, {"members", hundred_one}}, "Write at most 100 fields, members or values at once."},
      {{{"op", "sadd"}, {"key", k}, {"members", Json::array({Json{{"text", "a"}, {"base64", "YQ=="}}})}}, "Each value is either text or base64."},
      {{{"op", "sadd"}, {"key", k}, {"members", Json::array({Json::object()})}}, "Each value is either text or base64."},
      {{{"op", "sadd"}, {"key", k}, {"members", Json::array({Json{{"base64", "YQ"}}})}}, "A value is not valid base64."},
      {{{"op", "sadd"}, {"key", k}, {"members", Json::array({text(mib + "x")})}}, "Each value can be at most 1 MiB."},
      {{{"op", "sadd"}, {"key", k}, {"members", Json::array({Json{{"base64", std::string(1398108, 'A')}}})}},
       "Each value can be at most 1 MiB."},
      {{{"op", "sadd"}, {"key", k}, {"members", nine_mib}}, "One write can carry at most 8 MiB."},
      {{{"op", "zadd"}, {"key", "bad key"}, {"members", Json::array({Json{{"member", text("m")}, {"score", 1}}})}}, "The key is not valid."},
      {{{"op", "publish"}, {"channel", ""}, {"payload", text("p")}}, "Enter a channel name of at most 1 KiB."},
      {{{"op", "publish"}, {"channel", std::string(1025, 'c')}, {"payload", text("p")}}, "Enter a channel name of at most 1 KiB."},
      {{{"op", "expire"}, {"key", "bad"}, {"ttlMs", 0}}, "Set a TTL of at least 1 ms. To delete the key, use Delete."},
      {{{"op", "expire"}, {"key", k}, {"ttlMs", 4611686018427387904ULL}}, "Set a TTL of at least 1 ms. To delete the key, use Delete."},
      {{{"op", "expire"}, {"key", k}, {"ttlMs", 1000000000000000000ULL}}, "Calderix only sends the typed writes it builds itself."},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", Json{{"ms", 0}}}}, "Set a TTL of at least 1 ms, or keep or clear it."},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", Json{{"ms", 4611686018427387904ULL}}}}, "That TTL is too long."},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", Json{{"ms", 1000000000000000000ULL}}}}, "Calderix only sends the typed writes it builds itself."},
  };
  // Some of these ops hold megabytes, so the label shown on a failure is cut to 200 characters.
  for (const auto& c : cases) EXPECT_EQ(refusal_of(c.op), c.sentence) << c.op.dump().substr(0, 200);
}

TEST(WriteOp, ScoresAndTheZaddGuard) {
  EXPECT_EQ(score_text(1), "1");
  EXPECT_EQ(score_text(0.5), "0.5");
  EXPECT_EQ(score_text(-0.0), "-0");
  EXPECT_EQ(score_text(0.1), "0.1");
  // A 1 followed by 300 places gives 301 characters. Only the length and the first two digits are
  // compared, as the later digits depend on how the double is expanded.
  const auto big = score_text(1e300);
  EXPECT_EQ(big.size(), 301u);
  EXPECT_EQ(big.substr(0, 2), "10");
  // JSON has no way to write infinity, so this op is built directly in C++ to reach the check on
  // scores.
  ZaddOp z{b64("k"), {ScoredMember{codec::Data{std::string("m"), std::nullopt}, std::numeric_limits<double>::infinity()}}};
  try {
    build_write_plan(WriteOp(z));
    ADD_FAILURE();
  } catch (const CacheError& e) {
    EXPECT_STREQ(e.what(), "Scores must be finite numbers.");
  }
}

TEST(WriteOp, TheWriteGuardAdmitsOnlyTheBuiltShapes) {
  using Args = std::vector<std::string>;
  // Command and option words match in any case, but their order is fixed: NX or XX first, then PX
  // or KEEPTTL. PX must be above zero, and 19 digits are too many. XADD takes only * as the entry
  // id, with NOMKSTREAM as the one option before it, and its fields and values must pair up. A
  // ZADD score must be a finite number, which also keeps out flags such as NX in that place.
  // UNLINK takes one key; DEL is refused because delete is built as UNLINK. An empty list is
  // refused too.
  const std::vector<std::pair<Args, bool>> cases = {
      {{"SET", "k", "v"}, true},
      {{"set", "k", "v", "nx", "px", "10"}, true},
      {{"SET", "k", "v", "XX", "KEEPTTL"}, true},
      {{"SET", "k", "v", "KEEPTTL", "NX"}, false},
      {{"SET", "k", "v", "PX", "0"}, false},
      {{"SET", "k", "v", "PX", "1234567890123456789"}, false},
      {{"SET", "k", "v", "EX", "10"}, false},
      {{"SET", "k"}, false},
      {{"XADD", "k", "NOMKSTREAM", "*", "f", "v"}, true},
      {{"XADD", "k", "*", "f", "v", "g", "w"}, true},
      {{"XADD", "k", "1-1", "f", "v"}, false},
      {{"XADD", "k", "*", "f"}, false},
      {{"XADD", "k", "MAXLEN", "1", "*", "f", "v"}, false},
      {{"HSET", "k", "f", "v"}, true},
      {{"HSET", "k", "f"}, false},
      {{"LPUSH", "k", "a"}, true},
      {{"RPUSH", "k"}, false},
      {{"ZADD", "k", "1.5", "m"}, true},
      {{"ZADD", "k", "inf", "m"}, false},
      {{"ZADD", "k", "NX", "m"}, false},
      {{"UNLINK", "k"}, true},
      {{"UNLINK", "k", "j"}, false},
      {{"PUBLISH", "c", "p"}, true},
      {{"PEXPIRE", "k", "100"}, true},
      {{"PEXPIRE", "k", "0"}, false},
      {{"DEL", "k"}, false},
      {{"FLUSHALL"}, false},
      {{}, false},
  };
  for (const auto& [args, ok] : cases) EXPECT_EQ(is_typed_write(args), ok) << ::testing::PrintToString(args);
  // The name and key plus 202 fields make 204 arguments, the most the guard admits. An XADD with
  // NOMKSTREAM and 100 pairs needs 4 + 200 = 204, so it just fits. The limit of 100 items belongs
  // to the builder, which is why 202 fields pass here.
  Args many{"HDEL", "k"};
  for (int i = 0; i < 202; ++i) many.push_back("f");
  EXPECT_TRUE(is_typed_write(many));
  many.push_back("f");
  EXPECT_FALSE(is_typed_write(many)) << "205 arguments";
}

// The sentence depends on both the plan and the reply. The same nil means an existing key after
// NX, a missing key after XX and a missing stream after XADD.
TEST(WriteOp, RepliesBecomeSentences) {
  auto plan_of = [](const Json& j) { return build_write_plan(op(j)); };
  const std::string k = b64("k");
  const RespValue nil{RespNil{}};
  auto n = [](std::int64_t v) { return RespValue{v}; };
  const RespValue ok{RespSimple{"OK"}};
  const RespValue id{RespBulk{"1-1", 3, false}};
  struct Case {
    Json op;
    RespValue reply;
    std::string sentence;  // or the refusal
    // The number in an integer reply, handed on unchanged. SET and XADD do not answer with a
    // number, so theirs is empty.
    std::optional<std::int64_t> count;
  };
  const Json one_field = Json::array({Json{{"field", text("f")}, {"value", text("v")}}});
  // Numbers in the sentences come from the reply, not from the op: the hset carries one field, yet
  // a reply of 2 reads as 2 new fields. A count of 1 takes the singular and 0 the plural.
  const std::vector<Case> cases = {
      {{{"op", "publish"}, {"channel", "c"}, {"payload", text("p")}}, n(0), "Received by 0 subscribers on this node", 0},
      {{{"op", "publish"}, {"channel", "c"}, {"payload", text("p")}}, n(1), "Received by 1 subscriber on this node", 1},
      {{{"op", "xadd"}, {"key", k}, {"fields", one_field}}, id, "Added entry 1-1", std::nullopt},
      {{{"op", "xadd"}, {"key", k}, {"fields", one_field}}, nil, "That stream doesn't exist, so nothing was added. Create it with New key → Stream.", std::nullopt},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", "keep"}}, ok, "Value set", std::nullopt},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", "keep"}, {"condition", "nx"}}, nil, "The key already exists, so nothing was written.", std::nullopt},
      {{{"op", "set"}, {"key", k}, {"value", text("v")}, {"ttl", "keep"}, {"condition", "xx"}}, nil, "The key doesn't exist, so nothing was written.", std::nullopt},
      {{{"op", "hset"}, {"key", k}, {"fields", one_field}}, n(2), "2 new fields added (existing fields updated)", 2},
      {{{"op", "hdel"}, {"key", k}, {"fields", Json::array({text("f")})}}, n(1), "1 field removed", 1},
      {{{"op", "push"}, {"key", k}, {"end", "right"}, {"values", Json::array({text("a")})}}, n(1), "The list now has 1 item", 1},
      {{{"op", "push"}, {"key", k}, {"end", "right"}, {"values", Json::array({text("a")})}}, n(3), "The list now has 3 items", 3},
      {{{"op", "zadd"}, {"key", k}, {"members", Json::array({Json{{"member", text("m")}, {"score", 1}}})}}, n(1), "1 new member added", 1},
      {{{"op", "srem"}, {"key", k}, {"members", Json::array({text("m")})}}, n(0), "0 members removed", 0},
      {{{"op", "delete"}, {"key", k}}, n(1), "Key deleted", 1},
      {{{"op", "delete"}, {"key", k}}, n(0), "The key doesn't exist, so nothing was deleted.", 0},
      {{{"op", "expire"}, {"key", k}, {"ttlMs", 5}}, n(0), "The key doesn't exist, so no TTL was set.", 0},
      {{{"op", "expire"}, {"key", k}, {"ttlMs", 5}}, n(1), "TTL set", 1},
      {{{"op", "persist"}, {"key", k}}, n(1), "TTL removed; the key no longer expires", 1},
      {{{"op", "persist"}, {"key", k}}, n(0), "The key has no TTL (or doesn't exist), so nothing changed.", 0},
  };
  for (const auto& c : cases) {
    const auto plan = plan_of(c.op);
    // An outcome where nothing was written may be thrown instead of returned, so both paths
    // compare the sentence. The count and the id are compared only for a returned result.
    try {
      const auto r = summarize_write_reply(plan, c.reply);
      EXPECT_EQ(r.sentence, c.sentence) << c.op;
      EXPECT_EQ(r.count, c.count) << c.op;
      // A returned XADD result must carry the entry id, and no other command may have one.
      EXPECT_EQ(r.id.has_value(), plan.command_name == "XADD") << c.op;
    } catch (const CacheError& e) {
      // Kind Reply, unlike the Request refusals above: the command was sent, and this is what the
      // cache's answer means.
      EXPECT_EQ(e.kind(), CacheErrorKind::Reply);
      EXPECT_EQ(e.what(), c.sentence) << c.op;
    }
  }
}

TEST(WriteOp, DescriptionsKeysAndAuditRows) {
  auto plan = [](const Json& j) { return build_write_plan(op(j)); };
  const std::string k = b64("user:1");
  // The size covers field names as well as values: 4 + 12 + 4 + 4 = 24 bytes. The values
  // themselves are not shown.
  EXPECT_EQ(describe_write(plan({{"op", "hset"}, {"key", k}, {"fields", Json::array({
                                   Json{{"field", text("name")}, {"value", text("Ada Lovelace")}},
                                   Json{{"field", text("born")}, {"value", text("1815")}}})}})),
            "HSET user:1 (2 elements, 24 B)");
  // The description says that the TTL changes, but not to what.
  EXPECT_EQ(describe_write(plan({{"op", "expire"}, {"key", k}, {"ttlMs", 5}})), "PEXPIRE user:1 (new TTL)");
  EXPECT_EQ(describe_write(plan({{"op", "delete"}, {"key", k}})), "UNLINK user:1");
  // Units change at exactly 1024 and 1048576 bytes, and from KiB up one decimal is shown: 1536 /
  // 1024 = 1.5. A single value gets no element count.
  const std::vector<std::pair<std::size_t, std::string>> sizes = {
      {1023, "1023 B"}, {1024, "1.0 KiB"}, {1536, "1.5 KiB"}, {1048576, "1.0 MiB"}};
  for (const auto& [size, shown] : sizes) {
    EXPECT_EQ(describe_write(plan({{"op", "set"}, {"key", k}, {"value", text(std::string(size, 'v'))}, {"ttl", "keep"}})),
              "SET user:1 (" + shown + ")");
  }
  // Printable UTF-8 is shown as it is; control characters and invalid bytes become \x and two hex
  // digits. A backslash stays plain if nothing else needs escaping, but turns into \x5c once
  // something does, so that it can't be mistaken for the start of an escape. The last key is valid
  // UTF-8 but encodes a control character, so both of its bytes are escaped.
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"word\tx", "word\\x09x"}, {"caf\xc3\xa9", "caf\xc3\xa9"}, {"a\\b", "a\\b"}, {"a\\b\x01", "a\\x5cb\\x01"},
      {"\xff\xfe", "\\xff\\xfe"}, {"c\xc2\x85", "c\\xc2\\x85"}};
  for (const auto& [bytes, shown] : keys) EXPECT_EQ(key_display_text(bytes), shown);

  // The tab in the key shows that the audit row uses the display form, and the value is a word
  // that can be searched for in the row.
  const auto write = plan({{"op", "set"}, {"key", b64("a\tb")}, {"value", text("secret-value")}, {"ttl", "keep"}});
  const auto ok = write_audit_entry("arn:x", "orders", "app", write, {"success", std::nullopt}, "T");
  // Empty fields are written as null rather than left out. file_size is the size of the value, 12
  // bytes for secret-value, and the timestamp is the text passed in.
  EXPECT_EQ(codec::write(ok),
            (Json{{"id", nullptr}, {"timestamp", "T"}, {"connection_id", "valkey:arn:x"}, {"provider", "valkey"}, {"bucket_name", "orders as app"},
                  {"action_type", "valkey_set"}, {"object_path_before", "a\\x09b"}, {"object_path_after", nullptr},
                  {"status", "success"}, {"error_message", nullptr}, {"file_size", 12}, {"source", "valkey"}}));
  // An audit row may hold the size of a value but never its content.
  EXPECT_EQ(codec::write(ok).dump().find("secret"), std::string::npos);
  // A long error message is cut to 300 characters before it is stored.
  const auto failed = write_audit_entry("arn:x", "orders", "app", write, {"unknown", std::string(400, 'e')}, "T");
  EXPECT_EQ(*failed.error_message, std::string(300, 'e'));
  // 299 letters and one accented letter make 300 characters but 301 bytes. Cutting at 300 bytes
  // would split that letter and leave invalid UTF-8.
  const auto accents = write_audit_entry("arn:x", "orders", "app", write,
                                        {"failed", std::string(299, 'e') + "\xc3\xa9\xc3\xa9"}, "T");
  EXPECT_EQ(*accents.error_message, std::string(299, 'e') + "\xc3\xa9") << "characters, not bytes";
  // With true, advice naming the attempted command in lower case is added after the cache's own
  // text. With false, the text comes back unchanged.
  EXPECT_EQ(map_write_error_text(write, true, "The cache answered: NOPERM no"),
            "The cache answered: NOPERM no Connect as a user allowed to set on this key or channel, e.g. one marked Can write.");
  EXPECT_EQ(map_write_error_text(write, false, "x"), "x");
}

}  // namespace write_op_test
