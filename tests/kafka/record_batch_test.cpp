#include <gtest/gtest.h>
#include <zlib.h>

#include "kafka/kafka_error.hpp"
#include "kafka/record_batch.hpp"

using namespace calderix::kafka;

namespace {

// A small record batch writer for fixtures, written from the format's description.
struct Bytes {
  std::string out;
  void be(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  void varint(std::int64_t v) {
    auto z = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    while (z >= 0x80) {
      out += static_cast<char>((z & 0x7f) | 0x80);
      z >>= 7;
    }
    out += static_cast<char>(z);
  }
  void varbytes(const std::optional<std::string>& s) {
    if (!s) return varint(-1);
    varint(static_cast<std::int64_t>(s->size()));
    out += *s;
  }
};

struct FixtureRecord {
  std::optional<std::string> key, value;
  std::vector<std::pair<std::string, std::optional<std::string>>> headers;
  std::int64_t timestamp_delta = 0;
};

std::string gzip(const std::string& in) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(in.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string batch(std::int64_t base_offset, const std::vector<FixtureRecord>& records, int attributes = 0,
                  int magic = 2, bool break_crc = false, std::int64_t base_timestamp = 1'700'000'000'000) {
  Bytes body;
  for (std::size_t i = 0; i < records.size(); ++i) {
    Bytes r;
    r.out += '\0';
    r.varint(records[i].timestamp_delta);
    r.varint(static_cast<std::int64_t>(i));
    r.varbytes(records[i].key);
    r.varbytes(records[i].value);
    r.varint(static_cast<std::int64_t>(records[i].headers.size()));
    for (const auto& [k, v] : records[i].headers) {
      r.varbytes(k);
      r.varbytes(v);
    }
    body.varint(static_cast<std::int64_t>(r.out.size()));
    body.out += r.out;
  }
  std::string payload = (attributes & 7) == 1 ? gzip(body.out) : body.out;
  Bytes tail;  // from attributes to the end
  tail.be(static_cast<std::uint16_t>(attributes), 2);
  tail.be(records.empty() ? 0 : records.size() - 1, 4);
  tail.be(static_cast<std::uint64_t>(base_timestamp), 8);
  tail.be(static_cast<std::uint64_t>(base_timestamp), 8);
  tail.be(static_cast<std::uint64_t>(7), 8);   // producer id
  tail.be(0, 2);
  tail.be(0, 4);
  tail.be(records.size(), 4);
  tail.out += payload;
  Bytes b;
  b.be(static_cast<std::uint64_t>(base_offset), 8);
  b.be(tail.out.size() + 9, 4);
  b.be(0, 4);
  b.out += static_cast<char>(magic);
  b.be(crc32c(tail.out) ^ (break_crc ? 1u : 0u), 4);
  b.out += tail.out;
  return b.out;
}

std::string failure(const std::string& records, std::size_t limit = kBatchExpansionLimit) {
  try {
    decode_record_batches(records, limit);
  } catch (const KafkaError& e) {
    return e.message();
  }
  return "decoded";
}

const std::string kOld = "This topic uses an old message format (before Kafka 0.11) that Calderix cannot read.";
const std::string kCorrupt = "A record batch could not be decoded (unsupported compression or corrupt data).";

}  // namespace

TEST(RecordBatch, Crc32cMatchesTheCheckValue) { EXPECT_EQ(crc32c("123456789"), 0xE3069283u); }

TEST(RecordBatch, DecodesRecordsWithOffsetsTimestampsKeysAndHeaders) {
  auto bytes = batch(40, {{"k1", "v1", {{"a", "1"}, {"b", std::nullopt}, {"a", "2"}}, 0}, {std::nullopt, "v2", {}, 5}});
  bytes += batch(42, {{"k3", std::nullopt, {}, 0}}, 1 | 0x8);
  auto records = decode_record_batches(bytes);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].offset, 40);
  EXPECT_EQ(records[0].key, "k1");
  ASSERT_EQ(records[0].headers.size(), 2u);
  EXPECT_EQ(records[0].headers[0], (std::pair<std::string, std::optional<std::string>>{"a", "2"}));
  EXPECT_EQ(records[0].headers[1].second, std::nullopt);
  EXPECT_EQ(records[1].offset, 41);
  EXPECT_FALSE(records[1].key);
  EXPECT_EQ(records[1].timestamp, 1'700'000'000'005);
  EXPECT_EQ(records[2].offset, 42);
  EXPECT_FALSE(records[2].value);
  EXPECT_EQ(records[2].timestamp_type, TimestampType::LogAppend);
  EXPECT_EQ(records[2].producer_id, 7);
}

TEST(RecordBatch, PartialTailIsDroppedAndFaultsGiveTheirSentence) {
  auto good = batch(0, {{"k", "v", {}, 0}});
  EXPECT_EQ(decode_record_batches(good + good.substr(0, good.size() - 3)).size(), 1u);
  EXPECT_EQ(decode_record_batches(good.substr(0, 11)).size(), 0u);

  struct Case {
    std::string name, records, sentence;
  };
  const Case cases[] = {
      {"magic 1 after two good batches", good + good + batch(2, {{"k", "v", {}, 0}}, 0, 1), kOld},
      {"bad crc", batch(0, {{"k", "v", {}, 0}}, 0, 2, true), kCorrupt},
      {"codec 6", batch(0, {{"k", "v", {}, 0}}, 6), kCorrupt},
      {"header name not UTF-8", batch(0, {{"k", "v", {{"\xff", "1"}}, 0}}), kCorrupt},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.records), c.sentence) << c.name;
}

TEST(RecordBatch, ABatchThatExpandsPastTheLimitIsRefused) {
  auto big = batch(0, {{"k", std::string(4096, 'x'), {}, 0}}, 1);
  EXPECT_EQ(failure(big, 1024), kCorrupt);
  EXPECT_EQ(failure(big, 8192), "decoded");
}
