// Which partition a key lands in. Kafka does not record the hash a producer placed keys with,
// so the client samples the keys of a topic's newest records, finds which of murmur2, CRC-32
// and FNV-1a explains every sample, keeps that outcome for ten minutes per tunnel, topic and
// partition count, and applies it to the key asked about.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"

namespace calderix::kafka {

enum class KafkaPartitioner : std::uint8_t { murmur2, crc32, fnv1a };
enum class KafkaPartitionerReason : std::uint8_t { empty, tooFewKeys, noMatch, ambiguous };

std::string_view partitioner_name(KafkaPartitioner p);
std::string_view reason_name(KafkaPartitionerReason r);

struct KeySample {
  std::int32_t partition = 0;
  std::string key;
};

struct PartitionerDetection {
  std::uint64_t sampled = 0;
  std::uint64_t matched = 0;
  std::optional<KafkaPartitionerReason> reason;
  std::optional<KafkaPartitioner> partitioner;
  bool operator==(const PartitionerDetection&) const = default;
};

// count must be positive.
std::int32_t partition_for_key(KafkaPartitioner partitioner, std::string_view key, std::int32_t count);
PartitionerDetection detect_partitioner(const std::vector<KeySample>& samples, std::uint64_t partitions);

// The process-wide cache; entries count for 599 whole seconds after they were stored.
std::optional<PartitionerDetection> cached_partitioner(const std::string& tunnel_id, const std::string& topic,
                                                       std::uint64_t partitions, const Clock& clock = system_clock());
void store_partitioner(const std::string& tunnel_id, const std::string& topic, std::uint64_t partitions,
                       const PartitionerDetection& detection, const Clock& clock = system_clock());

}  // namespace calderix::kafka
