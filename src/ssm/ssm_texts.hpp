// Every sentence of the Session Manager data channel: the decoder's refusals, the start and
// resume failures with SSM's error-code table, the reasons a connection or a session ends,
// and the refusals of opening a stream.
#pragma once

#include "aws/call.hpp"

namespace calderix::ssm::texts {

// Agent message decoding.
extern const char kTruncated[], kBadHeader[], kShortPayload[], kBadDigest[];

// Starting, resuming and opening the data channel.
extern const char kNotAuthenticated[], kNoDataChannel[], kResumedWithoutChannel[], kBadStreamUrl[], kCannotSign[],
    kTlsSetup[], kChannelNetwork[], kChannelOpen[];
aws::CodeTable start_codes();
extern const aws::Action kStartAction, kTerminateAction;

// Ends of a connection or of the session.
extern const char kClosedByAgent[], kClosedByAgentWith[], kDropped[], kNotAcknowledging[], kHandshakeLate[],
    kStoppedResponding[], kTunnelClosed[], kUnreadableData[], kUnreadableHandshake[], kKmsUnsupported[],
    kUnsupportedAction[], kDestinationUnreachable[], kReaderBehind[];

// Opening a stream.
extern const char kReconnecting[], kNotResponding[], kHasClosed[];

}  // namespace calderix::ssm::texts
