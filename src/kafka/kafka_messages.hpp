// Request and response bodies of the twelve Kafka APIs the client speaks, with their encoding
// and decoding at every version up to ours. Field names are the protocol's. Each request type
// names its API key and first flexible version and pairs with one response type; fields a
// version does not carry are left out when encoding and left at their defaults when decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kafka/kafka_codec.hpp"

namespace calderix::kafka {

// ApiVersions (18): always sent at version 0, whose response header has no tagged fields.
struct ApiVersionsResponse {
  // One entry covers one API, and both ends of its range count. With 0 to 11 for an API that the
  // client knows up to 13, the highest usable version is 11.
  struct ApiKey {
    std::int16_t api_key = 0, min_version = 0, max_version = 0;
  };
  std::int16_t error_code = 0;
  std::vector<ApiKey> api_keys;
  static ApiVersionsResponse decode(Reader& r, std::int16_t version);
};
struct ApiVersionsRequest {
  // A version below kFirstFlexible takes the plain encoding, one at or above it the compact
  // encoding with tagged fields. At version 0, 0 < 3 gives the plain form.
  static constexpr std::int16_t kApiKey = 18, kFirstFlexible = 3;
  using Response = ApiVersionsResponse;
  void encode(Writer& w, std::int16_t version) const;
};

struct SaslHandshakeResponse {
  std::int16_t error_code = 0;
  std::vector<std::string> mechanisms;
  static SaslHandshakeResponse decode(Reader& r, std::int16_t version);
};
struct SaslHandshakeRequest {
  // 0x7fff is the largest int16, so every version below it counts as not flexible and the plain
  // encoding applies.
  static constexpr std::int16_t kApiKey = 17, kFirstFlexible = 0x7fff;
  using Response = SaslHandshakeResponse;
  std::string mechanism;
  void encode(Writer& w, std::int16_t version) const;
};

struct SaslAuthenticateResponse {
  std::int16_t error_code = 0;
  std::optional<std::string> error_message;
  // Raw bytes held in a string. They may contain zero bytes, so go by size() and not by a
  // terminator.
  std::string auth_bytes;
  std::int64_t session_lifetime_ms = 0;  // version 1 and later
  static SaslAuthenticateResponse decode(Reader& r, std::int16_t version);
};
struct SaslAuthenticateRequest {
  static constexpr std::int16_t kApiKey = 36, kFirstFlexible = 2;
  using Response = SaslAuthenticateResponse;
  std::string auth_bytes;
  void encode(Writer& w, std::int16_t version) const;
};

struct MetadataResponse {
  struct Broker {
    std::int32_t node_id = 0;
    std::string host;
    std::int32_t port = 0;
    std::optional<std::string> rack;
  };
  struct Partition {
    std::int16_t error_code = 0;
    // -1 stands for no known leader or epoch. Broker 0 and partition 0 are valid, so test for a
    // negative value and not for zero.
    std::int32_t partition_index = 0, leader_id = -1, leader_epoch = -1;
    std::vector<std::int32_t> replica_nodes, isr_nodes, offline_replicas;
  };
  struct Topic {
    std::int16_t error_code = 0;
    std::optional<std::string> name;
    bool is_internal = false;
    std::vector<Partition> partitions;
  };
  std::int32_t throttle_time_ms = 0;
  std::vector<Broker> brokers;
  std::optional<std::string> cluster_id;
  std::int32_t controller_id = -1;
  std::vector<Topic> topics;
  static MetadataResponse decode(Reader& r, std::int16_t version);
};
struct MetadataRequest {
  static constexpr std::int16_t kApiKey = 3, kFirstFlexible = 9;
  using Response = MetadataResponse;
  // A present but empty list differs from none: from version 1 on it asks for no topics and still
  // brings the brokers and the controller.
  std::optional<std::vector<std::string>> topics;  // none: every topic
  // With true, asking about a missing topic can create it on a broker that allows this, so a plain
  // lookup would have a side effect.
  bool allow_auto_topic_creation = false;
  bool include_cluster_authorized_operations = false;
  bool include_topic_authorized_operations = false;
  void encode(Writer& w, std::int16_t version) const;
};

struct ListOffsetsResponse {
  struct Partition {
    std::int32_t partition_index = 0;
    std::int16_t error_code = 0;
    // Both stay at -1 when nothing matches, as when the requested time is later than every record.
    // Offset 0 is a real answer.
    std::int64_t timestamp = -1, offset = -1;
    std::int32_t leader_epoch = -1;
  };
  struct Topic {
    std::string name;
    std::vector<Partition> partitions;
  };
  std::int32_t throttle_time_ms = 0;
  std::vector<Topic> topics;
  static ListOffsetsResponse decode(Reader& r, std::int16_t version);
};
struct ListOffsetsRequest {
  static constexpr std::int16_t kApiKey = 2, kFirstFlexible = 6;
  using Response = ListOffsetsResponse;
  struct Partition {
    std::int32_t partition_index = 0, current_leader_epoch = -1;
    // Milliseconds since the epoch, or a negative marker: -1 asks for the end of the partition and
    // -2 for its earliest offset. The default therefore asks for the end.
    std::int64_t timestamp = -1;
  };
  struct Topic {
    std::string name;
    std::vector<Partition> partitions;
  };
  std::int32_t replica_id = -1;
  std::int8_t isolation_level = 0;
  std::vector<Topic> topics;
  void encode(Writer& w, std::int16_t version) const;
};

struct FetchResponse {
  // Under read-committed isolation the broker still sends aborted records. The client has to drop
  // those of producer_id from first_offset up to that producer's abort marker.
  struct Aborted {
    std::int64_t producer_id = 0, first_offset = 0;
  };
  struct Partition {
    std::int32_t partition_index = 0;
    std::int16_t error_code = 0;
    std::int64_t high_watermark = -1, last_stable_offset = -1, log_start_offset = -1;
    std::optional<std::vector<Aborted>> aborted_transactions;
    std::int32_t preferred_read_replica = -1;
    // Record batches as raw bytes, not yet decoded. The last batch may be cut short by the size
    // limits, and the first may begin before the requested offset, so a reader has to skip lower
    // offsets.
    std::optional<std::string> records;
  };
  struct Topic {
    std::string topic;
    std::vector<Partition> partitions;
  };
  std::int32_t throttle_time_ms = 0;
  // Covers the whole request, while each partition carries its own code. Zero here does not show
  // that the partitions succeeded.
  std::int16_t error_code = 0;
  std::int32_t session_id = 0;
  std::vector<Topic> responses;
  static FetchResponse decode(Reader& r, std::int16_t version);
};
struct FetchRequest {
  static constexpr std::int16_t kApiKey = 1, kFirstFlexible = 12;
  using Response = FetchResponse;
  struct Partition {
    std::int32_t partition = 0, current_leader_epoch = -1;
    std::int64_t fetch_offset = 0, log_start_offset = -1;
    // Starts at 0, whereas max_bytes of the request starts at the int32 maximum, so the limit per
    // partition is the one a caller has to choose.
    std::int32_t partition_max_bytes = 0;
  };
  struct Topic {
    std::string topic;
    std::vector<Partition> partitions;
  };
  std::int32_t replica_id = -1, max_wait_ms = 500, min_bytes = 1, max_bytes = 0x7fffffff;
  std::int8_t isolation_level = 0;
  // The pair 0 and -1 asks for a full fetch outside any fetch session, so each request has to list
  // all the partitions it wants.
  std::int32_t session_id = 0, session_epoch = -1;
  std::vector<Topic> topics;
  std::string rack_id;
  void encode(Writer& w, std::int16_t version) const;
};

struct OffsetFetchResponse {
  struct Partition {
    std::int32_t partition_index = 0;
    std::int64_t committed_offset = -1;
    std::int32_t committed_leader_epoch = -1;
    std::optional<std::string> metadata;
    std::int16_t error_code = 0;
  };
  struct Topic {
    std::string name;
    std::vector<Partition> partitions;
  };
  struct Group {
    std::string group_id;
    std::vector<Topic> topics;
    std::int16_t error_code = 0;
  };
  std::int32_t throttle_time_ms = 0;
  std::vector<Topic> topics;   // versions 0 to 7
  std::int16_t error_code = 0;  // versions 2 to 7
  // A reader has to branch on the version: at version 8 the topics and error_code above stay at
  // their defaults, so an error_code of 0 there says nothing about the groups.
  std::vector<Group> groups;   // version 8
  static OffsetFetchResponse decode(Reader& r, std::int16_t version);
};
struct OffsetFetchRequest {
  static constexpr std::int16_t kApiKey = 9, kFirstFlexible = 6;
  using Response = OffsetFetchResponse;
  struct Topic {
    std::string name;
    std::vector<std::int32_t> partition_indexes;
  };
  struct Group {
    std::string group_id;
    std::optional<std::vector<Topic>> topics;  // none: every committed offset
  };
  std::string group_id;                      // versions 0 to 7
  std::optional<std::vector<Topic>> topics;  // versions 0 to 7
  std::vector<Group> groups;                 // version 8
  bool require_stable = false;
  void encode(Writer& w, std::int16_t version) const;
};

struct FindCoordinatorResponse {
  std::int32_t throttle_time_ms = 0;
  std::int16_t error_code = 0;
  std::optional<std::string> error_message;
  std::int32_t node_id = -1;
  std::string host;
  std::int32_t port = 0;
  static FindCoordinatorResponse decode(Reader& r, std::int16_t version);
};
struct FindCoordinatorRequest {
  static constexpr std::int16_t kApiKey = 10, kFirstFlexible = 3;
  using Response = FindCoordinatorResponse;
  std::string key;
  std::int8_t key_type = 0;
  void encode(Writer& w, std::int16_t version) const;
};

struct DescribeConfigsResponse {
  struct Config {
    std::string name;
    std::optional<std::string> value;
    bool read_only = false, is_default = false;
    // The wire carries is_default at version 0 and config_source from version 1 on. -1 here means
    // that no source was sent, not that the value is a default.
    std::int8_t config_source = -1;
    bool is_sensitive = false;
  };
  struct Result {
    std::int16_t error_code = 0;
    std::optional<std::string> error_message;
    std::int8_t resource_type = 0;
    std::string resource_name;
    std::vector<Config> configs;
  };
  std::int32_t throttle_time_ms = 0;
  std::vector<Result> results;
  static DescribeConfigsResponse decode(Reader& r, std::int16_t version);
};
struct DescribeConfigsRequest {
  static constexpr std::int16_t kApiKey = 32, kFirstFlexible = 4;
  using Response = DescribeConfigsResponse;
  struct Resource {
    std::int8_t resource_type = 0;
    std::string resource_name;
    std::optional<std::vector<std::string>> configuration_keys;
  };
  std::vector<Resource> resources;
  // Config has no field for synonyms or documentation, so what these two ask for would not show in
  // the decoded result.
  bool include_synonyms = false, include_documentation = false;
  void encode(Writer& w, std::int16_t version) const;
};

struct ListGroupsResponse {
  struct Group {
    std::string group_id, protocol_type, group_state;
  };
  std::int32_t throttle_time_ms = 0;
  std::int16_t error_code = 0;
  // A broker lists just the groups it coordinates, so a list for the whole cluster has to be
  // merged from every broker's answer.
  std::vector<Group> groups;
  static ListGroupsResponse decode(Reader& r, std::int16_t version);
};
struct ListGroupsRequest {
  static constexpr std::int16_t kApiKey = 16, kFirstFlexible = 3;
  using Response = ListGroupsResponse;
  std::vector<std::string> states_filter;
  void encode(Writer& w, std::int16_t version) const;
};

struct DescribeGroupsResponse {
  struct Member {
    std::string member_id;
    std::optional<std::string> group_instance_id;
    // member_metadata and member_assignment are binary, with a layout that depends on the group's
    // protocol_type, so they are not text to display.
    std::string client_id, client_host, member_metadata, member_assignment;
  };
  struct Group {
    std::int16_t error_code = 0;
    std::string group_id, group_state, protocol_type, protocol_data;
    std::vector<Member> members;
  };
  std::int32_t throttle_time_ms = 0;
  std::vector<Group> groups;
  static DescribeGroupsResponse decode(Reader& r, std::int16_t version);
};
struct DescribeGroupsRequest {
  static constexpr std::int16_t kApiKey = 15, kFirstFlexible = 5;
  using Response = DescribeGroupsResponse;
  std::vector<std::string> groups;
  bool include_authorized_operations = false;
  void encode(Writer& w, std::int16_t version) const;
};

struct DescribeLogDirsResponse {
  struct Partition {
    std::int32_t partition_index = 0;
    std::int64_t partition_size = 0, offset_lag = 0;
    // True for a copy that is being moved into this directory. While the move runs, one broker can
    // list the same partition twice, so sizes added without regard to this flag count both copies.
    bool is_future_key = false;
  };
  struct Topic {
    std::string name;
    std::vector<Partition> partitions;
  };
  struct Result {
    std::int16_t error_code = 0;
    std::string log_dir;
    std::vector<Topic> topics;
  };
  std::int32_t throttle_time_ms = 0;
  std::vector<Result> results;
  static DescribeLogDirsResponse decode(Reader& r, std::int16_t version);
};
struct DescribeLogDirsRequest {
  static constexpr std::int16_t kApiKey = 35, kFirstFlexible = 2;
  using Response = DescribeLogDirsResponse;
  struct Topic {
    std::string topic;
    std::vector<std::int32_t> partitions;
  };
  std::optional<std::vector<Topic>> topics;  // none: every partition
  void encode(Writer& w, std::int16_t version) const;
};

}  // namespace calderix::kafka
