// Kafka record batches (magic 2) as a Fetch answer carries them: split, checked with their
// CRC-32C, decompressed (none, gzip, snappy raw or framed, LZ4 frame, zstd; at most 256 MiB a
// batch) and turned into records. A partial last batch, which a broker sends when a size
// limit cuts through one, is dropped without error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calderix::kafka {

enum class TimestampType : std::uint8_t { Create, LogAppend };

struct KafkaRecord {
  std::int64_t offset = 0;
  std::int64_t timestamp = 0;
  TimestampType timestamp_type = TimestampType::Create;
  std::optional<std::string> key, value;
  // Insertion order; a repeated name keeps its first place and takes the later value.
  std::vector<std::pair<std::string, std::optional<std::string>>> headers;
  std::int64_t producer_id = -1;
  std::int16_t producer_epoch = -1;
  std::int32_t partition_leader_epoch = -1;
  std::int32_t sequence = -1;
  bool transactional = false;
  bool control = false;
};

inline constexpr std::size_t kBatchExpansionLimit = std::size_t{256} << 20;

// One batch of a Fetch answer, decoded: the offsets it covers (a compacted batch covers offsets
// it no longer holds records for), its size in the answer and its records.
struct DecodedBatch {
  std::int64_t base_offset = 0;
  std::int64_t last_offset = 0;
  std::size_t wire_bytes = 0;
  std::vector<KafkaRecord> records;
};

// Every complete batch, each with its records, or the errors of decode_record_batches.
std::vector<DecodedBatch> decode_record_batch_list(std::string_view records,
                                                   std::size_t expansion_limit = kBatchExpansionLimit);

// The records of every complete batch, or a Fatal KafkaError with the old-format or
// could-not-be-decoded sentence. expansion_limit bounds one batch's decompressed records.
std::vector<KafkaRecord> decode_record_batches(std::string_view records,
                                               std::size_t expansion_limit = kBatchExpansionLimit);

// CRC-32C (Castagnoli) of the bytes, continuing from crc: with the processor's CRC32
// instruction where it has one (x86-64 with SSE4.2), else from tables.
std::uint32_t crc32c(std::string_view bytes, std::uint32_t crc = 0);
// Both ways, each on its own (the hardware one only where crc32c_has_hardware() says so).
std::uint32_t crc32c_portable(std::string_view bytes, std::uint32_t crc = 0);
std::uint32_t crc32c_hardware(std::string_view bytes, std::uint32_t crc = 0);
bool crc32c_has_hardware();

}  // namespace calderix::kafka
