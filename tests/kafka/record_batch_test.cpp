/*
 * Checks the CRC-32C functions and the decoding of Kafka record batches against batches built byte
 * by byte. Fixture records are serialised, compressed and wrapped in a header by `batch`, then
 * decoded directly or through `failure`, which turns a refusal into its sentence for comparison.
 * The fixtures take their checksum from the same `crc32c` the tests cover, so the known check
 * values are what ties it to the standard. Where a header field has to be wrong, `patched`
 * rewrites the checksum too, so the batch is refused for the field and not for its CRC.
 */
#include <gtest/gtest.h>
#include <lz4frame.h>
#include <zlib.h>
#include <zstd.h>

#include <climits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "kafka/kafka_error.hpp"
#include "kafka/record_batch.hpp"

namespace record_batch_test {

using namespace calderix::kafka;

namespace {

// A small record batch writer for fixtures, written from the format's description.
struct Bytes {
  std::string out;
  // Writes the low `n` bytes of `v`, highest first, so be(0x0102, 2) gives 01 02. Higher bits are
  // dropped, which lets a negative number cast to unsigned be written at any width.
  void be(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  void varint(std::int64_t v) {
    // Zigzag coding keeps small negative numbers short: the right shift gives all ones for a
    // negative value, so -1 becomes 1, while 5 becomes 10.
    auto z = (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
    // Seven bits go out at a time, lowest first, with the high bit set while more follow. For
    // example, 64 is 128 after zigzag and is written as 80 01.
    while (z >= 0x80) {
      out += static_cast<char>((z & 0x7f) | 0x80);
      z >>= 7;
    }
    out += static_cast<char>(z);
  }
  // A length of -1 marks null, which keeps it distinct from an empty string with length 0.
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
  // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of its own.
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  // The spare 64 bytes hold the gzip wrapper and the overhead of bodies that barely shrink, so one
  // call with Z_FINISH can complete for the small bodies used here.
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

// An LZ4 frame, with or without the content size in its header.
std::string lz4_frame(const std::string& in, bool declare_size) {
  LZ4F_preferences_t prefs{};
  // LZ4 takes a content size of 0 as unknown and leaves the field out of the frame header.
  prefs.frameInfo.contentSize = declare_size ? in.size() : 0;
  std::string out(LZ4F_compressFrameBound(in.size(), &prefs), '\0');
  out.resize(LZ4F_compressFrame(out.data(), out.size(), in.data(), in.size(), &prefs));
  return out;
}

// A zstd frame, with or without the content size in its header.
std::string zstd_frame(const std::string& in, bool declare_size) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, declare_size ? 1 : 0);
  std::string out(ZSTD_compressBound(in.size()), '\0');
  if (declare_size) {
    out.resize(ZSTD_compress2(cctx, out.data(), out.size(), in.data(), in.size()));
  } else {
    // Streamed, so the size is not known when the header is written.
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    ZSTD_outBuffer output{out.data(), out.size(), 0};
    // A non-zero result means data is still waiting to be flushed, so the call repeats until the
    // frame is closed.
    while (ZSTD_compressStream2(cctx, &output, &input, ZSTD_e_end) != 0) {
    }
    out.resize(output.pos);
  }
  ZSTD_freeCCtx(cctx);
  return out;
}

using Compressor = std::string (*)(const std::string&);

// Codecs without a case return the body unchanged. That is how the codec 6 fixture gets a valid
// checksum and a readable body, leaving the codec number as its only fault.
std::string compressed(int codec, const std::string& body) {
  switch (codec) {
    case 1: return gzip(body);
    case 3: return lz4_frame(body, true);
    case 4: return zstd_frame(body, true);
    default: return body;
  }
}

// Builds one complete batch. The low three bits of `attributes` name the codec in the header and
// also choose the compression, unless `compressor` is given: then only the payload changes and the
// header still names the codec from `attributes`.
std::string batch(std::int64_t base_offset, const std::vector<FixtureRecord>& records, int attributes = 0,
                  int magic = 2, bool break_crc = false, std::int64_t base_timestamp = 1'700'000'000'000,
                  Compressor compressor = nullptr) {
  Bytes body;
  for (std::size_t i = 0; i < records.size(); ++i) {
    Bytes r;
    r.out += '\0';
    r.varint(records[i].timestamp_delta);
    // The offset delta is the index, so with a base offset of 40 the second record is at 41.
    r.varint(static_cast<std::int64_t>(i));
    r.varbytes(records[i].key);
    r.varbytes(records[i].value);
    r.varint(static_cast<std::int64_t>(records[i].headers.size()));
    for (const auto& [k, v] : records[i].headers) {
      r.varbytes(k);
      r.varbytes(v);
    }
    // The length comes before the record as a varint of varying size, so the record is built in
    // full first.
    body.varint(static_cast<std::int64_t>(r.out.size()));
    body.out += r.out;
  }
  std::string payload = compressor ? compressor(body.out) : compressed(attributes & 7, body.out);
  Bytes tail;  // from attributes to the end
  tail.be(static_cast<std::uint16_t>(attributes), 2);
  tail.be(records.empty() ? 0 : records.size() - 1, 4);
  tail.be(static_cast<std::uint64_t>(base_timestamp), 8);
  // The base and the maximum timestamp are written alike, even when a record has a delta of its
  // own.
  tail.be(static_cast<std::uint64_t>(base_timestamp), 8);
  tail.be(static_cast<std::uint64_t>(7), 8);   // producer id
  tail.be(0, 2);
  tail.be(0, 4);
  tail.be(records.size(), 4);
  tail.out += payload;
  Bytes b;
  b.be(static_cast<std::uint64_t>(base_offset), 8);
  // The length counts what follows it: 4 bytes of leader epoch, 1 of magic and 4 of CRC make the 9
  // added to the tail.
  b.be(tail.out.size() + 9, 4);
  b.be(0, 4);
  b.out += static_cast<char>(magic);
  // The checksum covers only the bytes from the attributes on. A changed magic or base offset
  // therefore leaves it valid, and flipping its lowest bit is enough to break it.
  b.be(crc32c(tail.out) ^ (break_crc ? 1u : 0u), 4);
  b.out += tail.out;
  return b.out;
}

// Returns the error's sentence, or "decoded" when nothing is thrown. Exceptions other than
// KafkaError pass through and fail the test.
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

// The published CRC-32C check values, through the table way and, where the processor has it,
// the instruction way.
TEST(RecordBatch, Crc32cBothWaysGiveTheKnownValues) {
  std::string rising, falling;
  for (int i = 0; i < 32; ++i) {
    rising += static_cast<char>(i);
    falling += static_cast<char>(31 - i);
  }
  const std::vector<std::pair<std::string, std::uint32_t>> cases{
      {"", 0u},
      {"123456789", 0xE3069283u},
      {std::string(32, '\0'), 0x8A9136AAu},
      {std::string(32, '\xff'), 0x62A8AB43u},
      {rising, 0x46DD794Eu},
      {falling, 0x113FDB5Cu},
  };
  for (const auto& [bytes, want] : cases) {
    EXPECT_EQ(crc32c_portable(bytes), want) << bytes.size();
    EXPECT_EQ(crc32c(bytes), want) << bytes.size();
    if (crc32c_has_hardware()) {
      EXPECT_EQ(crc32c_hardware(bytes), want) << bytes.size();
    }
  }
}

// Random buffers of every length up to a few words, at every alignment, and longer ones, split
// anywhere and continued: the instruction way agrees with the tables byte for byte.
TEST(RecordBatch, Crc32cInstructionAgreesWithTablesOnRandomBuffers) {
  if (!crc32c_has_hardware()) GTEST_SKIP() << "no CRC32 instruction on this processor";
  // The fixed seed gives the same buffers on every run, so a failure can be repeated.
  std::mt19937_64 random(7);
  std::string pool(70'000, '\0');
  for (auto& c : pool) c = static_cast<char>(random());
  // Eight consecutive starting points cover every alignment within an 8-byte word, wherever the
  // pool itself begins. Lengths up to 40 include the empty piece and every leftover after whole
  // words.
  for (std::size_t at = 0; at < 8; ++at)
    for (std::size_t n = 0; n <= 40; ++n) {
      std::string_view piece(pool.data() + at, n);
      ASSERT_EQ(crc32c_hardware(piece), crc32c_portable(piece)) << at << " " << n;
    }
  for (int round = 0; round < 200; ++round) {
    // The largest start and length, 999 and 64,999, end at 65,998, inside the pool of 70,000. An
    // empty piece gets a cut of 0, which avoids a modulo by zero.
    std::size_t at = random() % 1000, n = random() % 65'000, cut = n ? random() % n : 0;
    std::string_view piece(pool.data() + at, n);
    const auto whole = crc32c_portable(piece);
    ASSERT_EQ(crc32c_hardware(piece), whole) << at << " " << n;
    // The second argument is the checksum of the bytes before, so hashing the two parts in turn
    // must equal hashing the whole.
    ASSERT_EQ(crc32c_hardware(piece.substr(cut), crc32c_hardware(piece.substr(0, cut))), whole) << cut;
    ASSERT_EQ(crc32c_portable(piece.substr(cut), crc32c_portable(piece.substr(0, cut))), whole) << cut;
  }
}

TEST(RecordBatch, DecodesRecordsWithOffsetsTimestampsKeysAndHeaders) {
  auto bytes = batch(40, {{"k1", "v1", {{"a", "1"}, {"b", std::nullopt}, {"a", "2"}}, 0}, {std::nullopt, "v2", {}, 5}});
  // Attribute bit 0x8 marks log append time and codec 1 is gzip, so this one call covers two
  // batches with different codecs and timestamp types.
  bytes += batch(42, {{"k3", std::nullopt, {}, 0}}, 1 | 0x8);
  auto records = decode_record_batches(bytes);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].offset, 40);
  EXPECT_EQ(records[0].key, "k1");
  ASSERT_EQ(records[0].headers.size(), 2u);
  // The name "a" was written twice: it keeps its first place and takes the later value, leaving
  // two headers out of three. The extra parentheses stop the macro from splitting at the comma
  // inside the template arguments.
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
  // Eleven bytes are one short of the offset and length fields (8 + 4), so even the batch size is
  // unknown. The result is empty, not an error.
  EXPECT_EQ(decode_record_batches(good.substr(0, 11)).size(), 0u);

  struct Case {
    std::string name, records, sentence;
  };
  // The old-format case shows that a fault in a later batch fails the whole call, and the two good
  // batches before it are not returned.
  const Case cases[] = {
      {"magic 1 after two good batches", good + good + batch(2, {{"k", "v", {}, 0}}, 0, 1), kOld},
      {"bad crc", batch(0, {{"k", "v", {}, 0}}, 0, 2, true), kCorrupt},
      {"codec 6", batch(0, {{"k", "v", {}, 0}}, 6), kCorrupt},
      {"header name not UTF-8", batch(0, {{"k", "v", {{"\xff", "1"}}, 0}}), kCorrupt},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.records), c.sentence) << c.name;
}

TEST(RecordBatch, ABatchThatExpandsPastTheLimitIsRefused) {
  // Repeated characters compress to far less than 1024 bytes, so the limit has to apply to the
  // expanded size.
  auto big = batch(0, {{"k", std::string(4096, 'x'), {}, 0}}, 1);
  EXPECT_EQ(failure(big, 1024), kCorrupt);
  EXPECT_EQ(failure(big, 8192), "decoded");
}

// LZ4 and zstd frames with and without their content size, at and past the limit, truncated,
// and a good batch after a corrupt one on the same thread (the decoders are reused).
TEST(RecordBatch, Lz4AndZstdFramesDecodeWithinTheLimit) {
  // At 5000 bytes the value alone exceeds the 4096 limit used below, while the whole body still
  // fits in 8192.
  const std::string value(5000, 'v');
  const std::vector<FixtureRecord> records{{"k1", value, {{"h", "1"}}, 0}, {"k2", std::nullopt, {}, 3}};
  struct Case {
    const char* name;
    int codec;
    Compressor whole, cut;  // cut: the frame cut short inside a batch whose checksum still holds
  };
  const Case cases[] = {
      {"lz4 with size", 3, [](const std::string& b) { return lz4_frame(b, true); },
       [](const std::string& b) { return lz4_frame(b, true).substr(0, 40); }},
      {"lz4 without size", 3, [](const std::string& b) { return lz4_frame(b, false); },
       [](const std::string& b) { return lz4_frame(b, false).substr(0, 40); }},
      {"zstd with size", 4, [](const std::string& b) { return zstd_frame(b, true); },
       [](const std::string& b) { return zstd_frame(b, true).substr(0, 30); }},
      {"zstd without size", 4, [](const std::string& b) { return zstd_frame(b, false); },
       [](const std::string& b) { return zstd_frame(b, false).substr(0, 30); }},
  };
  for (const auto& c : cases) {
    auto bytes = batch(10, records, c.codec, 2, false, 1'700'000'000'000, c.whole);
    auto decoded = decode_record_batches(bytes);
    ASSERT_EQ(decoded.size(), 2u) << c.name;
    EXPECT_EQ(decoded[0].value, value) << c.name;
    EXPECT_EQ(decoded[0].headers.size(), 1u) << c.name;
    EXPECT_EQ(decoded[1].offset, 11) << c.name;
    EXPECT_FALSE(decoded[1].value) << c.name;
    EXPECT_EQ(failure(bytes, 4096), kCorrupt) << c.name;
    EXPECT_EQ(failure(bytes, 8192), "decoded") << c.name;
    // The payload is cut before the header is built, so the length and checksum match the
    // shortened bytes and only the decompressor can notice the fault.
    auto cut = batch(10, records, c.codec, 2, false, 1'700'000'000'000, c.cut);
    EXPECT_EQ(failure(cut), kCorrupt) << c.name;
    EXPECT_EQ(decode_record_batches(bytes).size(), 2u) << c.name << " after a corrupt frame";
  }
}

namespace {

// The batch with an n-byte big-endian field at `at` set to `value`, its checksum written again.
std::string patched(std::string b, std::size_t at, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>((value >> (8 * (n - 1 - i))) & 0xff);
  // The checksum sits at 17 (8 + 4 + 4 + 1) and covers everything from 21. It must be computed
  // after the field is written, or the batch would be refused for its CRC instead.
  const auto crc = crc32c(std::string_view(b).substr(21));
  for (int i = 0; i < 4; ++i) b[17 + i] = static_cast<char>((crc >> (8 * (3 - i))) & 0xff);
  return b;
}

// The checksummed part starts at 21: two bytes of attributes lead to 23. The last offset delta
// (4), two timestamps (16), producer id (8) and epoch (2) then lead to 53.
constexpr std::size_t kLastOffsetDeltaAt = 23, kBaseSequenceAt = 53;

}  // namespace

// One record of many distinct header names, each then repeated with a new value: one header per
// name, in first-seen order, with the later value. This many names took the old name search
// seconds; the answer is what is checked.
TEST(RecordBatch, ManyRepeatedHeaderNamesKeepTheirFirstPlaceAndTheLaterValue) {
  constexpr int kNames = 50'000;
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
  // Writes `i` as three base-64 digits, lowest first, so 65 gives "bba". Three digits allow
  // 262,144 names, so all 50,000 differ.
  auto name = [&](int i) {
    return std::string{alphabet[i % 64], alphabet[(i / 64) % 64], alphabet[(i / 4096) % 64]};
  };
  FixtureRecord record{"k", "v", {}, 0};
  for (int i = 0; i < kNames; ++i) record.headers.emplace_back(name(i), "1");
  // The repeats run backwards, so a decoder that ordered headers by last appearance would return
  // them reversed. Odd names repeat with null, which must replace the earlier "1" like any other
  // value.
  for (int i = kNames - 1; i >= 0; --i)
    record.headers.emplace_back(name(i), i % 2 ? std::optional<std::string>() : std::optional<std::string>("2"));
  auto records = decode_record_batches(batch(0, {record}));
  ASSERT_EQ(records.size(), 1u);
  const auto& headers = records[0].headers;
  ASSERT_EQ(headers.size(), static_cast<std::size_t>(kNames));
  for (int i = 0; i < kNames; ++i) {
    ASSERT_EQ(headers[i].first, name(i)) << i;
    ASSERT_EQ(headers[i].second, i % 2 ? std::nullopt : std::optional<std::string>("2")) << i;
  }
}

// Offsets and timestamps that leave the 64-bit range, or an offset with no next one, refuse the
// batch; producer sequences wrap to 0 as producers number them.
TEST(RecordBatch, OffsetsAndTimestampsPastTheRangeRefuseTheBatch) {
  const std::vector<FixtureRecord> two{{"k", "v", {}, 0}, {"k", "v", {}, 0}};
  const std::vector<FixtureRecord> one{{"k", "v", {}, 0}};
  struct Case {
    const char* name;
    std::string records;
    std::string sentence;
  };
  // Two records from INT64_MAX - 2 end at INT64_MAX - 1, which still has a next offset; starting
  // one higher puts the second at INT64_MAX, which has none. A timestamp needs no successor, so
  // INT64_MAX itself is accepted. The patched delta is refused although the single record's own
  // offset is in range.
  const Case cases[] = {
      {"last two offsets", batch(INT64_MAX - 2, two), "decoded"},
      {"record offset past the range", batch(INT64_MAX - 1, two), kCorrupt},
      {"record at the largest offset", batch(INT64_MAX, one), kCorrupt},
      {"last offset delta past the range", patched(batch(INT64_MAX - 10, one), kLastOffsetDeltaAt, INT32_MAX, 4),
       kCorrupt},
      {"timestamp past the range", batch(0, {{"k", "v", {}, 5}}, 0, 2, false, INT64_MAX), kCorrupt},
      {"timestamp below the range", batch(0, {{"k", "v", {}, -1}}, 0, 2, false, INT64_MIN), kCorrupt},
      {"largest timestamp", batch(0, {{"k", "v", {}, 0}}, 0, 2, false, INT64_MAX), "decoded"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.records), c.sentence) << c.name;

  auto wrapped = decode_record_batches(patched(batch(0, {one[0], one[0], one[0]}), kBaseSequenceAt, INT32_MAX - 1, 4));
  ASSERT_EQ(wrapped.size(), 3u);
  EXPECT_EQ(wrapped[0].sequence, INT32_MAX - 1);
  EXPECT_EQ(wrapped[1].sequence, INT32_MAX);
  EXPECT_EQ(wrapped[2].sequence, 0);
  // A base sequence of -1 means the batch has no sequences, so it is not counted up: the second
  // record also has -1, not 0.
  auto none = decode_record_batches(patched(batch(0, two), kBaseSequenceAt, static_cast<std::uint32_t>(-1), 4));
  EXPECT_EQ(none[1].sequence, -1);
}

}  // namespace record_batch_test
