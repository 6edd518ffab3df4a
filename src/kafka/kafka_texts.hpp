// The Kafka client's sentences for the user, kept in one place.
#pragma once

#include "aws/error_text.hpp"

namespace calderix::kafka::texts {

// The arrays are declared without a size, so a file that includes this header cannot take sizeof
// of a text, and a sentence can change its length without a change here.
extern const char kCouldNotEncode[];
extern const char kConnectionLost[];
extern const char kResponseTooLarge[];
extern const char kUnreadableResponse[];
extern const char kOutOfOrder[];
extern const char kConnectionClosed[];
extern const char kNoAnswerInTime[];
extern const char kOpeningTimedOut[];
extern const char kBrokerLacksRequest[];
extern const char kBrokerNeedsNewer[];
extern const char kHostNotValid[];
extern const char kTlsHandshakeFailed[];
// A reference to the AWS text and not a copy: both names give the same array, and this name needs
// no definition in the source file.
inline constexpr const auto& kNotAuthenticated = aws::kNotAuthenticatedText;
extern const char kCouldNotSign[];
extern const char kNoIamMechanism[];
extern const char kCredentialsRejected[];
extern const char kStartTunnel[];
extern const char kNoBrokerForwards[];
extern const char kBrokerNotInMetadata[];    // {} broker id
extern const char kNoForwardForBroker[];     // {} broker host
extern const char kTopicMissing[];           // {} topic name
extern const char kBadTopicName[];
extern const char kNoConfiguration[];
extern const char kOldMessageFormat[];
extern const char kBatchNotDecoded[];
// Swapping the two places still formats without an error but gives a wrong sentence, so keep the
// order in step with start_kafka_tail.
extern const char kNoSuchPartition[];  // {} topic, {} partition
extern const char kNoLeader[];
extern const char kOffsetGone[];
extern const char kMessageGone[];
extern const char kTooManyTails[];

}  // namespace calderix::kafka::texts
