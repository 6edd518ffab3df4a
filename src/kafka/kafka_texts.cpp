/*
 * Defines the sentences the Kafka client shows to the user, one array per text. A const object at
 * namespace scope is private to its source file by default, so the header with the extern
 * declarations has to be included here for the other files to link to these names. Texts with {}
 * are format strings: the caller fills the places by position, so their number and order must
 * match the arguments at each call.
 */
#include "kafka/kafka_texts.hpp"

namespace calderix::kafka::texts {

const char kCouldNotEncode[] = "Could not encode a Kafka request.";
const char kConnectionLost[] = "The connection to the broker was lost.";
const char kResponseTooLarge[] = "The broker sent a response that is too large.";
const char kUnreadableResponse[] = "The broker sent a response Calderix could not read.";
const char kOutOfOrder[] = "The broker answered out of order.";
const char kConnectionClosed[] = "The broker connection is closed.";
const char kNoAnswerInTime[] = "The broker did not answer in time.";
const char kOpeningTimedOut[] = "The broker did not answer in time. Is the tunnel healthy?";
const char kBrokerLacksRequest[] = "The broker does not support a request Calderix needs.";
const char kBrokerNeedsNewer[] = "The broker requires a newer protocol version than Calderix supports.";
const char kHostNotValid[] = "The broker host name is not valid.";
const char kTlsHandshakeFailed[] = "The TLS handshake with the broker failed.";
const char kCouldNotSign[] = "Could not sign the MSK IAM authentication request.";
const char kNoIamMechanism[] =
    "The broker does not offer AWS_MSK_IAM authentication. Is this an IAM-enabled MSK cluster on port 9098?";
// Two adjacent literals become one sentence; the space before the first closing quote keeps
// "cluster" and the bracket apart.
const char kCredentialsRejected[] =
    "The broker rejected the AWS credentials. Check that the profile may connect to the cluster "
    "(kafka-cluster:Connect) and that its credentials are current.";
const char kStartTunnel[] = "Start the tunnel first (Tunnels page).";
const char kNoBrokerForwards[] = "The tunnel has no broker forwards.";
const char kBrokerNotInMetadata[] = "Broker {} is not in the cluster's metadata.";
const char kNoForwardForBroker[] =
    "The tunnel has no forward for broker {}; restart the tunnel to rebuild its broker list.";
const char kTopicMissing[] = "The topic {} does not exist.";
// check_topic_name throws this text, so the MSK topic commands show it as well.
const char kBadTopicName[] = "That is not a valid Kafka topic name.";
const char kNoConfiguration[] = "The broker returned no configuration.";
const char kOldMessageFormat[] =
    "This topic uses an old message format (before Kafka 0.11) that Calderix cannot read.";
const char kBatchNotDecoded[] = "A record batch could not be decoded (unsupported compression or corrupt data).";

// start_kafka_tail passes the topic and then the partition: "orders" and 3 give "The topic orders
// has no partition 3." It formats through fmt::runtime, so a wrong placeholder shows up only when
// the text is used.
const char kNoSuchPartition[] = "The topic {} has no partition {}.";
const char kNoLeader[] = "The partition has no leader right now.";
const char kOffsetGone[] = "That offset is no longer in the topic (it was deleted by retention, or does not exist yet).";
const char kMessageGone[] = "That message is no longer in the topic (deleted by retention or compaction).";
const char kTooManyTails[] = "Too many live tails are open. Stop one first.";

}  // namespace calderix::kafka::texts
