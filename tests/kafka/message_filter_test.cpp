#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "kafka/message_filter.hpp"
#include "kafka/read_messages.hpp"

namespace message_filter_test {

using namespace calderix;
using namespace calderix::kafka;

namespace {

KafkaRecord record(std::optional<std::string> key, std::optional<std::string> value,
                   std::vector<std::pair<std::string, std::optional<std::string>>> headers = {}) {
  KafkaRecord r;
  r.key = std::move(key);
  r.value = std::move(value);
  r.headers = std::move(headers);
  return r;
}

}  // namespace

TEST(MessageFilter, RecordsMatchByScopeCaseAndExactKey) {
  struct Case {
    std::string name;
    std::optional<KafkaFilter> filter;
    std::optional<std::string> key;
    KafkaRecord record;
    bool matches;
  };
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
  const Json base{{"topic", "orders"}, {"start", Json{{"kind", "latest"}}}, {"limit", 0}, {"previewBytes", 0},
                  {"isolation", "readUncommitted"}};
  auto minimal = parse_kafka_read_request(base);
  EXPECT_FALSE(minimal.partitions);
  EXPECT_FALSE(minimal.filter);
  EXPECT_EQ(preview_limit(minimal.preview_bytes), 65'536u);
  EXPECT_EQ(preview_limit(2'000'000), 1'048'576u);

  auto with = [&](const char* key, Json value) {
    Json r = base;
    if (value.is_discarded()) r.erase(key);
    else r[key] = std::move(value);
    return r;
  };
  auto refused = [](const Json& r) {
    try {
      parse_kafka_read_request(r);
    } catch (const UserError&) {
      return true;
    }
    return false;
  };
  EXPECT_TRUE(refused(with("isolation", Json::value_t::discarded)));
  EXPECT_TRUE(refused(with("isolation", nullptr)));
  EXPECT_TRUE(refused(with("isolation", "ReadUncommitted")));
  EXPECT_TRUE(refused(with("limit", -1)));
  EXPECT_TRUE(refused(with("limit", 1.5)));
  EXPECT_TRUE(refused(with("partitions", Json::array({2147483648LL}))));
  EXPECT_TRUE(refused(with("start", Json{{"kind", "offset"}})));
  EXPECT_FALSE(refused(with("partitions", nullptr)));
  auto at = parse_kafka_read_request(with("start", Json{{"kind", "timestamp"}, {"timestampMs", -5}}));
  EXPECT_EQ(at.start.value, -5);
  auto earliest = parse_kafka_read_request(with("start", Json{{"kind", "earliest"}, {"offset", 7}}));
  EXPECT_EQ(earliest.start.kind, KafkaStart::Kind::earliest);
}

}  // namespace message_filter_test
