// The client operations the Kafka commands are built from: cluster and topic metadata,
// partition offsets, the latest offsets of many partitions, a topic's or broker's
// configuration, and consumer groups' committed offsets. Each takes its connection from the
// pool (or works on one the caller holds) and fails with a KafkaError.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kafka/cluster_pool.hpp"
#include "kafka/kafka_messages.hpp"

namespace calderix::kafka {

struct KafkaPartitionMetadata {
  std::int32_t partition = 0;
  std::int32_t leader = -1;
  std::vector<std::int32_t> replicas, isr;
};

struct KafkaTopicMetadata {
  std::string name;
  std::vector<KafkaPartitionMetadata> partitions;  // ascending partition
  bool internal = false;
};

struct KafkaCommittedOffset {
  std::string topic;
  std::int32_t partition = 0;
  std::int64_t committed_offset = -1;
  std::optional<std::string> metadata;
};

struct KafkaConfigEntry {
  std::string name;
  std::optional<std::string> value;
  std::string source;
  bool is_default = false;
  bool sensitive = false;
  bool read_only = false;
};

struct PartitionKey {
  std::string topic;
  std::int32_t partition = 0;
  bool operator==(const PartitionKey&) const = default;
};
struct PartitionKeyHash {
  std::size_t operator()(const PartitionKey& k) const {
    return std::hash<std::string>()(k.topic) ^ (std::hash<std::int32_t>()(k.partition) * 31);
  }
};
using OffsetsByPartition = std::unordered_map<PartitionKey, std::int64_t, PartitionKeyHash>;
using OffsetRanges = std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>>;  // earliest, latest
using GroupOffsets = std::unordered_map<std::string, std::vector<KafkaCommittedOffset>>;

inline constexpr std::int16_t kMetadataMax = 9;
inline constexpr std::int16_t kListOffsetsMax = 6;
inline constexpr std::int16_t kDescribeConfigsMax = 4;
inline constexpr std::int16_t kOffsetFetchGroupsMax = 8;
inline constexpr std::int16_t kOffsetFetchSingleMax = 6;
inline constexpr std::int16_t kFetchMax = 11;
inline constexpr std::int16_t kFindCoordinatorMax = 3;
inline constexpr std::int16_t kListGroupsMax = 4;
inline constexpr std::int16_t kDescribeGroupsMax = 5;
inline constexpr std::int16_t kDescribeLogDirsMax = 2;

Task<MetadataResponse> fetch_cluster_metadata(KafkaClusterPool& pool, std::optional<std::vector<std::string>> topics);
std::vector<KafkaTopicMetadata> topics_of_metadata(const std::vector<MetadataResponse::Topic>& topics);
Task<KafkaTopicMetadata> find_topic_metadata(KafkaClusterPool& pool, std::string topic);

using TopicPartitions = std::vector<std::pair<KafkaTopicMetadata, std::vector<std::int32_t>>>;
Task<OffsetsByPartition> list_partition_offsets(KafkaClusterPool& pool, TopicPartitions requested,
                                                std::int64_t timestamp, std::int8_t isolation);
Task<OffsetRanges> fetch_partition_offsets(KafkaClusterPool& pool, KafkaTopicMetadata topic,
                                           std::vector<std::int32_t> partitions, std::int8_t isolation);
Task<OffsetsByPartition> fetch_latest_offsets(KafkaClusterPool& pool,
                                              std::map<std::string, std::set<std::int32_t>> wanted);

KafkaConfigEntry to_config_entry(const DescribeConfigsResponse::Config& config);
Task<std::vector<KafkaConfigEntry>> describe_kafka_configs(KafkaClusterPool& pool, HeldSlot& held,
                                                           std::string resource_name, std::int8_t resource_type);
Task<GroupOffsets> fetch_group_offsets(KafkaClusterPool& pool, HeldSlot& held, std::vector<std::string> groups);

// Byte-wise name order with a prefix first, as every name list of the client sorts.
void sort_topics_by_name(std::vector<KafkaTopicMetadata>& topics);

}  // namespace calderix::kafka
