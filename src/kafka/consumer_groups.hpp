// Consumer groups: every group of the cluster (ListGroups on each broker), described in
// chunks of 50 by the broker that listed them, with the topics of their members' assignments
// and, for the first 200 consumer groups by id, their total lag.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "kafka/kafka_client.hpp"

namespace calderix::kafka {

struct KafkaMemberAssignment {
  std::string topic;
  std::vector<std::int32_t> partitions;
  bool operator==(const KafkaMemberAssignment&) const = default;
};

struct KafkaGroupMember {
  std::string member_id, client_id, host;
  std::vector<KafkaMemberAssignment> assignments;
};

struct GroupDescription {
  std::string state, protocol_type, protocol;
  std::vector<KafkaGroupMember> members;
};

// The consumer protocol's assignment; never fails (short bytes give no topics).
std::vector<KafkaMemberAssignment> decode_consumer_assignment(std::string_view bytes);
std::int64_t group_total_lag(const std::vector<KafkaCommittedOffset>& committed, const OffsetsByPartition& latest);

Task<std::map<std::string, GroupDescription>> describe_groups(KafkaClusterPool& pool, std::int32_t broker,
                                                              std::vector<std::string> groups);
Task<Json> list_consumer_groups(KafkaClusterPool& pool);
// One group: its coordinator, members with their assignments, and per partition the
// committed offset, the latest offset and the lag.
Task<Json> describe_consumer_group(KafkaClusterPool& pool, std::string group_id);
Json group_member_json(const KafkaGroupMember& member);

}  // namespace calderix::kafka
