/*
 * Decodes the record bytes of a Kafka fetch into KafkaRecord values. The bytes are first cut into
 * whole batches; decode_batch then checks each one's CRC-32C, decompresses its body into a
 * per-thread buffer if needed and reads the records. Checksums use the SSE4.2 instruction where
 * the processor has it, and lookup tables elsewhere. Malformed batches throw, while an incomplete
 * one at the end is left out without an error.
 */
#include "kafka/record_batch.hpp"

#include <array>
#include <climits>
#include <cstring>
#include <unordered_map>

#if defined(__x86_64__)
#include <nmmintrin.h>
#endif

#include "core/text/utf8.hpp"
#include "kafka/batch_decompress.hpp"
#include "kafka/kafka_codec.hpp"
#include "kafka/kafka_error.hpp"
#include "kafka/kafka_texts.hpp"

namespace calderix::kafka {

namespace {

// Slicing-by-8 tables for the reflected Castagnoli polynomial.
struct Crc32cTables {
  // t[0] is the usual byte-at-a-time table; t[s] gives the effect of a byte with s more bytes
  // after it.
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  Crc32cTables() {
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ ((c & 1) ? 0x82F63B78u : 0);
      t[0][i] = c;
    }
    // Each table is built from the one before it, so t[0] must be complete and s must rise.
    for (std::uint32_t i = 0; i < 256; ++i)
      for (int s = 1; s < 8; ++s) t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xff];
  }
};

const Crc32cTables& crc_tables() {
  static const Crc32cTables tables;
  return tables;
}

// The caller must make sure that four bytes exist at this place; nothing is checked here.
std::int32_t be32(std::string_view s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return static_cast<std::int32_t>(v);
}

std::int64_t be64(std::string_view s, std::size_t at) {
  // Going through 32-bit unsigned keeps a half with its top bit set from spreading ones over the
  // upper half.
  auto high = static_cast<std::uint64_t>(static_cast<std::uint32_t>(be32(s, at)));
  auto low = static_cast<std::uint64_t>(static_cast<std::uint32_t>(be32(s, at + 4)));
  return static_cast<std::int64_t>(high << 32 | low);
}

constexpr std::size_t kKeptExpansion = std::size_t{8} << 20;

[[noreturn]] void undecodable() { throw kafka_fatal_error(texts::kBatchNotDecoded); }

// A length of -1 is null, distinct from 0, which is an empty value. The view is valid only as long
// as the bytes being read.
std::optional<std::string_view> view_varbytes(Reader& r) {
  auto n = r.varint();
  if (n < -1) throw CodecError("bad length");
  if (n == -1) return std::nullopt;
  return r.take(static_cast<std::size_t>(n));
}

std::optional<std::string> varbytes(Reader& r) {
  auto bytes = view_varbytes(r);
  if (!bytes) return std::nullopt;
  return std::string(*bytes);
}

// base + delta, or the batch is refused: offsets and timestamps past the 64-bit range are not
// a batch any broker wrote.
std::int64_t checked_sum(std::int64_t base, std::int64_t delta) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(base, delta, &sum)) undecodable();
  return sum;
}

// An offset also needs the one after it (where a read resumes), so the largest value is refused too.
std::int64_t checked_offset(std::int64_t base, std::int64_t delta) {
  std::int64_t offset = checked_sum(base, delta);
  if (offset == INT64_MAX) undecodable();
  return offset;
}

// Producer sequences wrap from the largest 32-bit value to 0, as producers number them.
std::int32_t sequence_at(std::int32_t base, std::int32_t i) {
  // A negative base means the batch carries no sequences. From 2147483647, the record at i = 1
  // gets 0.
  if (base < 0) return -1;
  return static_cast<std::int32_t>((static_cast<std::int64_t>(base) + i) % (std::int64_t{INT32_MAX} + 1));
}

// expanded: where a compressed batch's records are written out; the records copy what they keep.
// Returns the batch's last offset delta.
std::int32_t decode_batch(std::string_view batch, std::size_t limit, std::string& expanded,
                          std::vector<KafkaRecord>& out) {
  Reader r(batch);
  std::int64_t base_offset = r.i64();
  r.i32();  // batchLength
  std::int32_t leader_epoch = r.i32();
  r.i8();   // magic
  std::uint32_t crc = r.u32();
  // The checksum covers the attributes and all that follows, from byte 8 + 4 + 4 + 1 + 4 = 21, so
  // the leader epoch is outside it.
  if (crc32c(batch.substr(21)) != crc) undecodable();
  std::int16_t attributes = r.i16();
  std::int32_t last_offset_delta = r.i32();
  std::int64_t base_timestamp = r.i64();
  r.i64();  // maxTimestamp
  std::int64_t producer_id = r.i64();
  std::int16_t producer_epoch = r.i16();
  std::int32_t base_sequence = r.i32();
  std::int32_t count = r.i32();
  if (count < 0) undecodable();

  // The low three bits name the compression, 0 for none. Only the records are compressed, never
  // the header read above.
  int codec = attributes & 0x7;
  std::string_view body = batch.substr(r.position());
  if (codec != 0) {
    if (!decompress_batch(codec, body, limit, expanded)) undecodable();
    body = expanded;
  }
  Reader records(body);
  std::unordered_map<std::string_view, std::size_t> places;
  for (std::int32_t i = 0; i < count; ++i) {
    auto length = records.varint();
    if (length < 0) undecodable();
    // A reader of its own holds each record to its stated length, so a bad field inside cannot run
    // into the next record.
    Reader one(records.take(static_cast<std::size_t>(length)));
    KafkaRecord record;
    one.i8();  // attributes
    record.timestamp = checked_sum(base_timestamp, one.varint());
    record.offset = checked_offset(base_offset, one.varint());
    record.key = varbytes(one);
    record.value = varbytes(one);
    auto headers = one.varint();
    if (headers < 0) undecodable();
    // A repeated name keeps its first place and takes the later value: the places of the names
    // seen so far, keyed by their bytes in the batch, so that many names stay linear.
    places.clear();
    for (std::int64_t h = 0; h < headers; ++h) {
      auto name = view_varbytes(one);
      if (!name || !is_valid_utf8(*name)) undecodable();
      auto value = varbytes(one);
      // Headers a=1, b=2, a=3 become a=3, b=2.
      auto [place, added] = places.try_emplace(*name, record.headers.size());
      if (added) record.headers.emplace_back(std::string(*name), std::move(value));
      else record.headers[place->second].second = std::move(value);
    }
    record.timestamp_type = (attributes & 0x8) ? TimestampType::LogAppend : TimestampType::Create;
    record.producer_id = producer_id;
    record.producer_epoch = producer_epoch;
    record.partition_leader_epoch = leader_epoch;
    record.sequence = sequence_at(base_sequence, i);
    record.transactional = (attributes & 0x10) != 0;
    record.control = (attributes & 0x20) != 0;
    out.push_back(std::move(record));
  }
  // Taken from the header, as compaction can remove the last records and leave their offsets
  // unused.
  return last_offset_delta;
}

}  // namespace

// The inversion at both ends lets a finished checksum be passed back in as crc to continue over
// the bytes that follow.
std::uint32_t crc32c_portable(std::string_view bytes, std::uint32_t crc) {
  const auto& t = crc_tables().t;
  crc = ~crc;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n >= 8) {
    // The first four bytes are mixed with the running value. Each byte then uses the table for the
    // number of bytes after it in the group: p[0] has seven, so t[7]. An input of 11 bytes takes
    // one such step and three single ones.
    std::uint32_t lo = crc ^ (p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    crc = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
          t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    n -= 8;
  }
  while (n--) crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xff];
  return ~crc;
}

#if defined(__x86_64__)
bool crc32c_has_hardware() {
  static const bool has = __builtin_cpu_supports("sse4.2");
  return has;
}

// Call only when crc32c_has_hardware is true: the attribute allows the instruction in this
// function, but a processor without it cannot run it. The result equals that of crc32c_portable.
__attribute__((target("sse4.2"))) std::uint32_t crc32c_hardware(std::string_view bytes, std::uint32_t crc) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::uint64_t c = ~crc;
  while (n >= 8) {
    std::uint64_t word;
    // memcpy, because the bytes need not be aligned for a 64-bit load.
    std::memcpy(&word, p, 8);
    c = _mm_crc32_u64(c, word);
    p += 8;
    n -= 8;
  }
  auto c32 = static_cast<std::uint32_t>(c);
  while (n--) c32 = _mm_crc32_u8(c32, *p++);
  return ~c32;
}
#else
bool crc32c_has_hardware() { return false; }
std::uint32_t crc32c_hardware(std::string_view bytes, std::uint32_t crc) { return crc32c_portable(bytes, crc); }
#endif

std::uint32_t crc32c(std::string_view bytes, std::uint32_t crc) {
  return crc32c_has_hardware() ? crc32c_hardware(bytes, crc) : crc32c_portable(bytes, crc);
}

std::vector<DecodedBatch> decode_record_batch_list(std::string_view records, std::size_t expansion_limit) {
  std::vector<std::string_view> batches;
  while (records.size() >= 12) {
    std::int32_t length = be32(records, 8);
    // The length counts what follows the first 12 bytes, so 100 means a batch of 112. Brokers may
    // cut the last batch at the fetch size, which ends the loop quietly.
    if (length < 0 || records.size() - 12 < static_cast<std::size_t>(length)) break;
    batches.push_back(records.substr(0, static_cast<std::size_t>(length) + 12));
    records.remove_prefix(static_cast<std::size_t>(length) + 12);
  }
  // One buffer per thread for the decompressed records, so that batch after batch reuses the
  // same memory; one grown past a few MiB by a large batch is given back.
  thread_local std::string expanded;
  // A destructor, so that the memory is given back when decoding throws as well.
  struct GiveBack {
    ~GiveBack() {
      if (expanded.capacity() > kKeptExpansion) std::string().swap(expanded);
    }
  } give_back;
  std::vector<DecodedBatch> out;
  out.reserve(batches.size());
  for (auto batch : batches) {
    // Byte 16 is the format version, after the offset, length and leader epoch (8 + 4 + 4). Older
    // formats are laid out differently and must be refused before decode_batch reads them.
    if (batch.size() < 17 || batch[16] != 2) throw kafka_fatal_error(texts::kOldMessageFormat);
    DecodedBatch decoded;
    decoded.base_offset = be64(batch, 0);
    decoded.wire_bytes = batch.size();
    try {
      decoded.last_offset =
          checked_offset(decoded.base_offset, decode_batch(batch, expansion_limit, expanded, decoded.records));
    } catch (const CodecError&) {
      undecodable();
    }
    out.push_back(std::move(decoded));
  }
  return out;
}

std::vector<KafkaRecord> decode_record_batches(std::string_view records, std::size_t expansion_limit) {
  auto batches = decode_record_batch_list(records, expansion_limit);
  // A single batch hands over its vector whole, without moving record by record.
  if (batches.size() == 1) return std::move(batches.front().records);
  std::size_t n = 0;
  for (const auto& b : batches) n += b.records.size();
  std::vector<KafkaRecord> out;
  out.reserve(n);
  for (auto& b : batches)
    for (auto& r : b.records) out.push_back(std::move(r));
  return out;
}

}  // namespace calderix::kafka
