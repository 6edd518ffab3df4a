/*
 * Pins down how Kafka error codes become the sentence and kind a user sees, and how a version is
 * negotiated from the ranges a broker announces. Messages are compared whole, so a change of
 * wording has to be made here too. Both parts run without a broker.
 */
#include <gtest/gtest.h>

#include "kafka/kafka_error.hpp"

namespace kafka_error_test {

using namespace calderix::kafka;

namespace {

// The subject goes into the sentence as given, article included; some codes, such as 31 and 35,
// have a sentence that leaves it out.
struct ErrorCase {
  std::int16_t code;
  std::string subject;
  KafkaErrorKind kind;
  std::string message;
};

}  // namespace

TEST(KafkaErrorText, CodesGiveTheirSentenceAndKind) {
  // Code -1 has a name of its own, while -2 and 400 lie outside the known codes and must still
  // give a readable message with the number in it.
  const ErrorCase cases[] = {
      {6, "the topic orders", KafkaErrorKind::Retriable, "The cluster is changing leaders for the topic orders. Try again."},
      {3, "the topic orders", KafkaErrorKind::Retriable, "the topic orders does not exist, or its partitions moved."},
      {1, "the topic a", KafkaErrorKind::Fatal, "The offset is outside the retained range of the topic a."},
      {16, "the group g", KafkaErrorKind::Retriable, "The cluster is changing leaders for the group g. Try again."},
      {31, "the topic a", KafkaErrorKind::Fatal,
       "This profile is not allowed to read cluster information (kafka-cluster:DescribeCluster)."},
      {35, "the cluster", KafkaErrorKind::Fatal, "The broker does not support a protocol version Calderix needs."},
      {-1, "the cluster", KafkaErrorKind::Fatal, "Kafka reported an error for the cluster: UnknownServerError."},
      {38, "x", KafkaErrorKind::Fatal, "Kafka reported an error for x: InvalidReplicationFactor."},
      {48, "x", KafkaErrorKind::Fatal, "Kafka reported an error for x: InvalidTxnState."},
      {69, "x", KafkaErrorKind::Fatal, "Kafka reported an error for x: GroupIdNotFound."},
      {133, "x", KafkaErrorKind::Fatal, "Kafka reported an error for x: ShareSessionLimitReached."},
      {400, "consumer groups", KafkaErrorKind::Fatal,
       "Kafka reported an error for consumer groups: Unknown error code: 400."},
      {-2, "x", KafkaErrorKind::Fatal, "Kafka reported an error for x: Unknown error code: -2."},
  };
  for (const auto& c : cases) {
    auto e = kafka_error_text(c.code, c.subject);
    EXPECT_EQ(e.message(), c.message) << c.code;
    EXPECT_EQ(e.kind(), c.kind) << c.code;
  }
}

TEST(KafkaErrorText, NegotiationTakesTheSmallerMaximumAndRefusesWhatCannotWork) {
  // Maps an API key to the broker's lowest and highest version. With our maximum of 9, key 3 gives
  // min(12, 9) = 9, then min(7, 9) = 7.
  ApiVersionTable table{{3, {0, 12}}, {1, {10, 12}}};
  EXPECT_EQ(negotiate_api_version(table, 3, 9), 9);
  table[3] = {0, 7};
  EXPECT_EQ(negotiate_api_version(table, 3, 9), 7);
  try {
    // The broker starts at 10 and we stop at 9, so the ranges do not meet. FAIL() catches the case
    // where nothing is thrown.
    negotiate_api_version(table, 1, 9);
    FAIL();
  } catch (const KafkaError& e) {
    EXPECT_EQ(e.message(), "The broker requires a newer protocol version than Calderix supports.");
    EXPECT_EQ(e.kind(), KafkaErrorKind::Fatal);
  }
  try {
    // Key 16 is absent from the table, which is a different refusal from ranges that do not meet.
    negotiate_api_version(table, 16, 4);
    FAIL();
  } catch (const KafkaError& e) {
    EXPECT_EQ(e.message(), "The broker does not support a request Calderix needs.");
  }
}

}  // namespace kafka_error_test
