/*
 * Builds the errors the Kafka client reports and picks the version a request goes out at. A broker
 * code with its own case gets a fitting sentence and kind; the others fall through to a generic
 * Fatal sentence that quotes the protocol name from the table. The error builders return by value
 * and leave the throw to the caller, while version negotiation throws by itself. No state is kept,
 * so calls may come in any order.
 */
#include "kafka/kafka_error.hpp"

#include <fmt/format.h>

#include <array>

#include "kafka/kafka_texts.hpp"

namespace calderix::kafka {

namespace {

// Error codes -1 to 133 by their protocol names.
constexpr std::array<std::string_view, 135> kErrorNames = {
    "UNKNOWN_SERVER_ERROR", "NONE", "OFFSET_OUT_OF_RANGE", "CORRUPT_MESSAGE", "UNKNOWN_TOPIC_OR_PARTITION",
    "INVALID_FETCH_SIZE", "LEADER_NOT_AVAILABLE", "NOT_LEADER_OR_FOLLOWER", "REQUEST_TIMED_OUT",
    "BROKER_NOT_AVAILABLE", "REPLICA_NOT_AVAILABLE", "MESSAGE_TOO_LARGE", "STALE_CONTROLLER_EPOCH",
    "OFFSET_METADATA_TOO_LARGE", "NETWORK_EXCEPTION", "COORDINATOR_LOAD_IN_PROGRESS", "COORDINATOR_NOT_AVAILABLE",
    "NOT_COORDINATOR", "INVALID_TOPIC_EXCEPTION", "RECORD_LIST_TOO_LARGE", "NOT_ENOUGH_REPLICAS",
    "NOT_ENOUGH_REPLICAS_AFTER_APPEND", "INVALID_REQUIRED_ACKS", "ILLEGAL_GENERATION", "INCONSISTENT_GROUP_PROTOCOL",
    "INVALID_GROUP_ID", "UNKNOWN_MEMBER_ID", "INVALID_SESSION_TIMEOUT", "REBALANCE_IN_PROGRESS",
    "INVALID_COMMIT_OFFSET_SIZE", "TOPIC_AUTHORIZATION_FAILED", "GROUP_AUTHORIZATION_FAILED",
    "CLUSTER_AUTHORIZATION_FAILED", "INVALID_TIMESTAMP", "UNSUPPORTED_SASL_MECHANISM", "ILLEGAL_SASL_STATE",
    "UNSUPPORTED_VERSION", "TOPIC_ALREADY_EXISTS", "INVALID_PARTITIONS", "INVALID_REPLICATION_FACTOR",
    "INVALID_REPLICA_ASSIGNMENT", "INVALID_CONFIG", "NOT_CONTROLLER", "INVALID_REQUEST",
    "UNSUPPORTED_FOR_MESSAGE_FORMAT", "POLICY_VIOLATION", "OUT_OF_ORDER_SEQUENCE_NUMBER", "DUPLICATE_SEQUENCE_NUMBER",
    "INVALID_PRODUCER_EPOCH", "INVALID_TXN_STATE", "INVALID_PRODUCER_ID_MAPPING", "INVALID_TRANSACTION_TIMEOUT",
    "CONCURRENT_TRANSACTIONS", "TRANSACTION_COORDINATOR_FENCED", "TRANSACTIONAL_ID_AUTHORIZATION_FAILED",
    "SECURITY_DISABLED", "OPERATION_NOT_ATTEMPTED", "KAFKA_STORAGE_ERROR", "LOG_DIR_NOT_FOUND",
    "SASL_AUTHENTICATION_FAILED", "UNKNOWN_PRODUCER_ID", "REASSIGNMENT_IN_PROGRESS", "DELEGATION_TOKEN_AUTH_DISABLED",
    "DELEGATION_TOKEN_NOT_FOUND", "DELEGATION_TOKEN_OWNER_MISMATCH", "DELEGATION_TOKEN_REQUEST_NOT_ALLOWED",
    "DELEGATION_TOKEN_AUTHORIZATION_FAILED", "DELEGATION_TOKEN_EXPIRED", "INVALID_PRINCIPAL_TYPE", "NON_EMPTY_GROUP",
    "GROUP_ID_NOT_FOUND", "FETCH_SESSION_ID_NOT_FOUND", "INVALID_FETCH_SESSION_EPOCH", "LISTENER_NOT_FOUND",
    "TOPIC_DELETION_DISABLED", "FENCED_LEADER_EPOCH", "UNKNOWN_LEADER_EPOCH", "UNSUPPORTED_COMPRESSION_TYPE",
    "STALE_BROKER_EPOCH", "OFFSET_NOT_AVAILABLE", "MEMBER_ID_REQUIRED", "PREFERRED_LEADER_NOT_AVAILABLE",
    "GROUP_MAX_SIZE_REACHED", "FENCED_INSTANCE_ID", "ELIGIBLE_LEADERS_NOT_AVAILABLE", "ELECTION_NOT_NEEDED",
    "NO_REASSIGNMENT_IN_PROGRESS", "GROUP_SUBSCRIBED_TO_TOPIC", "INVALID_RECORD", "UNSTABLE_OFFSET_COMMIT",
    "THROTTLING_QUOTA_EXCEEDED", "PRODUCER_FENCED", "RESOURCE_NOT_FOUND", "DUPLICATE_RESOURCE",
    "UNACCEPTABLE_CREDENTIAL", "INCONSISTENT_VOTER_SET", "INVALID_UPDATE_VERSION", "FEATURE_UPDATE_FAILED",
    "PRINCIPAL_DESERIALIZATION_FAILURE", "SNAPSHOT_NOT_FOUND", "POSITION_OUT_OF_RANGE", "UNKNOWN_TOPIC_ID",
    "DUPLICATE_BROKER_REGISTRATION", "BROKER_ID_NOT_REGISTERED", "INCONSISTENT_TOPIC_ID", "INCONSISTENT_CLUSTER_ID",
    "TRANSACTIONAL_ID_NOT_FOUND", "FETCH_SESSION_TOPIC_ID_ERROR", "INELIGIBLE_REPLICA", "NEW_LEADER_ELECTED",
    "OFFSET_MOVED_TO_TIERED_STORAGE", "FENCED_MEMBER_EPOCH", "UNRELEASED_INSTANCE_ID", "UNSUPPORTED_ASSIGNOR",
    "STALE_MEMBER_EPOCH", "MISMATCHED_ENDPOINT_TYPE", "UNSUPPORTED_ENDPOINT_TYPE", "UNKNOWN_CONTROLLER_ID",
    "UNKNOWN_SUBSCRIPTION_ID", "TELEMETRY_TOO_LARGE", "INVALID_REGISTRATION", "TRANSACTION_ABORTABLE",
    "INVALID_RECORD_STATE", "SHARE_SESSION_NOT_FOUND", "INVALID_SHARE_SESSION_EPOCH", "FENCED_STATE_EPOCH",
    "INVALID_VOTER_KEY", "DUPLICATE_VOTER", "VOTER_NOT_FOUND", "INVALID_REGULAR_EXPRESSION", "REBOOTSTRAP_REQUIRED",
    "STREAMS_INVALID_TOPOLOGY", "STREAMS_INVALID_TOPOLOGY_EPOCH", "STREAMS_TOPOLOGY_FENCED",
    "SHARE_SESSION_LIMIT_REACHED",
};

// Drops each underscore and keeps the letter after it as it is, while other capitals are lowered:
// OFFSET_OUT_OF_RANGE becomes OffsetOutOfRange. Digits and lower-case letters pass through
// unchanged.
std::string camel(std::string_view name) {
  std::string out;
  bool start = true;
  for (char c : name) {
    if (c == '_') {
      start = true;
      continue;
    }
    out += start ? c : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    start = false;
  }
  return out;
}

// The pattern arrives as a pointer, so fmt can't check it while compiling; a malformed one, or one
// with a second placeholder, throws fmt::format_error at run time. The subject is an argument and
// not part of the pattern, so braces in a topic name are printed as they stand.
std::string fill(const char* pattern, std::string_view subject) {
  return fmt::format(fmt::runtime(pattern), subject);
}

}  // namespace

KafkaError kafka_connection_error(std::string text) { return {KafkaErrorKind::Connection, std::move(text)}; }
KafkaError kafka_fatal_error(std::string text) { return {KafkaErrorKind::Fatal, std::move(text)}; }
KafkaError kafka_retriable_error(std::string text) { return {KafkaErrorKind::Retriable, std::move(text)}; }

std::string kafka_error_name(std::int16_t code) {
  // This test keeps the index below within the table: -1 maps to the first entry and 133 to entry
  // 134, the last of 135. Adding names means raising this bound and the array size together.
  if (code < -1 || code > 133) return fmt::format("Unknown error code: {}", code);
  // The lookup is by position, so the table must list the codes in order without gaps. Code 3
  // reads entry 4 and gives UnknownTopicOrPartition; a name inserted in the middle would shift the
  // ones after it.
  return camel(kErrorNames[static_cast<std::size_t>(code + 1)]);
}

// The kind chosen here decides whether a whole command gets another attempt, so moving a code
// between cases changes behaviour and not just wording. Callers test for 0 first, as the header
// asks: 0 has no case of its own and would come out as a Fatal error.
KafkaError kafka_error_text(std::int16_t code, std::string_view subject) {
  constexpr char kLeaders[] = "The cluster is changing leaders for {}. Try again.";
  switch (code) {
    case 1: return kafka_fatal_error(fill("The offset is outside the retained range of {}.", subject));
    // Retriable because a moved partition gives the same code as a missing topic, and the code
    // alone can't tell them apart.
    case 3: return kafka_retriable_error(fill("{} does not exist, or its partitions moved.", subject));
    // Codes 5, 6, 8 and 9 concern partition leaders, brokers and replicas; 14 to 16 concern a
    // group's coordinator. Both kinds of move pass with time, so they share one sentence.
    case 5: case 6: case 8: case 9: case 14: case 15: case 16:
      return kafka_retriable_error(fill(kLeaders, subject));
    case 10: return kafka_fatal_error(fill("A message in {} is larger than Calderix can read.", subject));
    case 29:
      return kafka_fatal_error(
          fill("This profile is not allowed to read {} (kafka-cluster:DescribeTopic / ReadData).", subject));
    case 30: return kafka_fatal_error(fill("This profile is not allowed to read {} (kafka-cluster:DescribeGroup).", subject));
    case 31:
      // Cluster access isn't tied to a topic or group, so the subject is left out of this
      // sentence.
      return kafka_fatal_error(
          "This profile is not allowed to read cluster information (kafka-cluster:DescribeCluster).");
    case 35: return kafka_fatal_error("The broker does not support a protocol version Calderix needs.");
    default:
      // Keeps the protocol name in the text so that a code without its own case can still be
      // looked up: code 25 for "consumer groups" ends in "consumer groups: UnknownMemberId."
      return kafka_fatal_error(fmt::format("Kafka reported an error for {}: {}.", subject, kafka_error_name(code)));
  }
}

// With our maximum at 9, a broker range of 0 to 7 gives 7, 0 to 12 gives 9, and 10 to 12 is
// refused because 9 lies below its minimum. No minimum of our own applies, so a message's encode
// and decode can meet an old version.
std::int16_t negotiate_api_version(const ApiVersionTable& table, std::int16_t api_key, std::int16_t program_max) {
  auto it = table.find(api_key);
  if (it == table.end()) throw kafka_fatal_error(texts::kBrokerLacksRequest);
  auto [broker_min, broker_max] = it->second;
  std::int16_t candidate = std::min(broker_max, program_max);
  if (candidate < broker_min) throw kafka_fatal_error(texts::kBrokerNeedsNewer);
  return candidate;
}

}  // namespace calderix::kafka
