/*
 * Runs two table-driven checks without a broker: one asks whether a hand-built record passes a
 * prepared filter, the other whether a JSON read request parses or is refused with an exact
 * sentence. In the first, a row's optional text filter and exact key go through
 * prepare_message_filter, and the result is handed to record_matches_filter together with the
 * record. In the second, each refusal row changes one field of a valid base request, so the
 * sentence can only come from that field. A failing row prints its name, or its field and value,
 * and the remaining rows still run.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "kafka/message_filter.hpp"
#include "kafka/read_messages.hpp"

namespace message_filter_test {

using namespace calderix;
using namespace calderix::kafka;

namespace {

// Key, value and header values are optional so that a row can tell an absent one (nullopt) from an
// empty string.
KafkaRecord record(std::optional<std::string> key, std::optional<std::string> value,
                   std::vector<std::pair<std::string, std::optional<std::string>>> headers = {}) {
  KafkaRecord r;
  r.key = std::move(key);
  r.value = std::move(value);
  r.headers = std::move(headers);
  return r;
}

}  // namespace

// Text filter and exact key must both hold: with text "x" and key "k1", the record k1/axb passes,
// k1/y fails on the text and k2/x fails on the key. An empty text or an empty key sets no
// condition, so even a record without key or value passes.
TEST(MessageFilter, RecordsMatchByScopeCaseAndExactKey) {
  struct Case {
    std::string name;
    std::optional<KafkaFilter> filter;
    std::optional<std::string> key;
    KafkaRecord record;
    bool matches;
  };
  // The two "\xff" rows guard bytes that are not valid UTF-8: a case-insensitive search must not
  // find "?" in place of such a byte, while a case-sensitive search compares the raw bytes and
  // finds "\xff" in "a\xff".
  const Case cases[] = {
      {"no filter", std::nullopt, std::nullopt, record(std::nullopt, std::nullopt), true},
      {"empty text is no filter", KafkaFilter{"", FilterScope::value, false}, std::nullopt, record(std::nullopt, "x"), true},
      {"case-insensitive value", KafkaFilter{"ABC", FilterScope::value, false}, std::nullopt, record("k", "xabcx"), true},
      {"case-insensitive header name", KafkaFilter{"ABC", FilterScope::headers, false}, std::nullopt,
       record("k", "v", {{"Abc", std::nullopt}}), true},
      {"case-sensitive misses", KafkaFilter{"ABC", FilterScope::any, true}, std::nullopt,
       record("k", "xabcx", {{"Abc", std::nullopt}}), false},
      {"scope key without key", KafkaFilter{"k", FilterScope::key, true}, std::nullopt, record(std::nullopt, "k"), false},
      {"replaced bytes never match ASCII", KafkaFilter{"?", FilterScope::value, false}, std::nullopt,
       record("k", "\xff"), false},
      {"raw bytes case-sensitive", KafkaFilter{"\xff", FilterScope::value, true}, std::nullopt, record("k", "a\xff"), true},
      {"exact key", std::nullopt, "k1", record("k1", "v"), true},
      {"exact key is case-sensitive", std::nullopt, "k1", record("K1", "v"), false},
      {"empty key is no key", std::nullopt, "", record(std::nullopt, "v"), true},
      {"text and key: value misses", KafkaFilter{"x", FilterScope::value, true}, "k1", record("k1", "y"), false},
      {"text and key: key misses", KafkaFilter{"x", FilterScope::value, true}, "k1", record("k2", "x"), false},
      {"text and key", KafkaFilter{"x", FilterScope::value, true}, "k1", record("k1", "axb"), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(record_matches_filter(prepare_message_filter(c.filter, c.key), c.record), c.matches) << c.name;
}

TEST(MessageFilter, ReadRequestsAreCheckedFieldByField) {
  // The smallest request that parses: partitions, filter, key and positions are left out, and zero
  // is accepted for both numbers.
  const Json base{{"topic", "orders"}, {"start", Json{{"kind", "latest"}}}, {"limit", 0}, {"previewBytes", 0},
                  {"isolation", "readUncommitted"}};
  auto minimal = parse_kafka_read_request(base);
  EXPECT_FALSE(minimal.partitions);
  EXPECT_FALSE(minimal.filter);
  // A preview size of 0 stands for the default of 64 KiB, and a larger wish is cut to 1 MiB:
  // 2,000,000 becomes 1,048,576.
  EXPECT_EQ(preview_limit(minimal.preview_bytes), 65'536u);
  EXPECT_EQ(preview_limit(2'000'000), 1'048'576u);

  // Gives a copy of base with one field changed. A discarded value means "leave the field out",
  // because null is itself an input under test: without isolation the refusal is a missing field,
  // with null it is a wrong type.
  auto with = [&](const char* key, Json value) {
    Json r = base;
    if (value.is_discarded()) r.erase(key);
    else r[key] = std::move(value);
    return r;
  };
  // A refused field is told in the record codec's words, as every other command's arguments are.
  auto refusal = [](const Json& r) -> std::string {
    // Only KafkaRequestRefusal is turned into text; an exception of another type escapes and fails
    // the test.
    try {
      parse_kafka_read_request(r);
    } catch (const KafkaRequestRefusal& e) {
      return e.what();
    }
    return "accepted";
  };
  struct Case {
    const char* key;
    Json value;
    std::string refusal;
  };
  // A whole number outside the range is an invalid value, while a fraction or a string is an
  // invalid type: -1 and 1.5 for limit get different sentences. 2147483648 is one more than an i32
  // can hold.
  for (const auto& c : std::vector<Case>{
           {"isolation", Json::value_t::discarded, "missing field `isolation`"},
           {"isolation", nullptr, "invalid type: null, expected string or map"},
           {"isolation", "ReadUncommitted", "unknown variant `ReadUncommitted`, expected `readUncommitted` or `readCommitted`"},
           {"limit", -1, "invalid value: integer `-1`, expected u64"},
           {"limit", 1.5, "invalid type: floating point `1.5`, expected u64"},
           {"limit", "5", "invalid type: string \"5\", expected u64"},
           {"previewBytes", Json::value_t::discarded, "missing field `previewBytes`"},
           {"partitions", Json::array({2147483648LL}), "invalid value: integer `2147483648`, expected i32"},
           {"partitions", 3, "invalid type: integer `3`, expected a sequence"},
           {"start", Json{{"kind", "offset"}}, "missing field `offset`"},
           {"start", Json{{"kind", "offset"}, {"offset", 1.5}}, "invalid type: floating point `1.5`, expected i64"},
           {"start", Json{{"kind", "newest"}}, "unknown variant `newest`, expected one of `latest`, `earliest`, `offset`, `timestamp`"},
           {"positions", Json::array({Json{{"partition", 0}, {"offset", -1.5}}}), "invalid type: floating point `-1.5`, expected i64"},
           {"filter", Json{{"text", "x"}, {"scope", "body"}, {"caseSensitive", true}}, "unknown variant `body`, expected one of `any`, `key`, `value`, `headers`"},
           {"filter", Json{{"text", "x"}, {"scope", "key"}, {"caseSensitive", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
       }) {
    EXPECT_EQ(refusal(with(c.key, c.value)), c.refusal) << c.key << " " << c.value.dump();
  }
  auto refused = [&](const Json& r) { return refusal(r) != "accepted"; };
  // An explicit null for partitions counts as leaving it out.
  EXPECT_FALSE(refused(with("partitions", nullptr)));
  // A negative timestamp is accepted and arrives in start.value unchanged.
  auto at = parse_kafka_read_request(with("start", Json{{"kind", "timestamp"}, {"timestampMs", -5}}));
  EXPECT_EQ(at.start.value, -5);
  // An offset that the chosen kind does not need neither refuses the request nor changes the kind.
  auto earliest = parse_kafka_read_request(with("start", Json{{"kind", "earliest"}, {"offset", 7}}));
  EXPECT_EQ(earliest.start.kind, KafkaStart::Kind::earliest);
}

}  // namespace message_filter_test
