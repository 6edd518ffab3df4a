// Every sentence of the Session Manager data channel: the checks of a forward request and its
// session document, the decoder's refusals, the start and
// resume failures with SSM's error-code table, the reasons a connection or a session ends,
// and the refusals of opening a stream.
#pragma once

#include "aws/call.hpp"
#include "aws/error_text.hpp"

namespace calderix::ssm::texts {

// Forward requests and session documents.
extern const char kChooseInstance[], kBadHost[], kBadDocumentName[], kNeedsPort[], kDocumentNotJson[], kFixedHost[],
    kHostRefused[], kPortRefused[], kFixedPort[], kNoLocalPort[], kNeedsParameter[];

// Agent message decoding.
extern const char kTruncated[], kBadHeader[], kShortPayload[], kBadDigest[];

// Starting, resuming and opening the data channel.
inline constexpr const auto& kNotAuthenticated = aws::kNotAuthenticatedText;
extern const char kNoDataChannel[], kResumedWithoutChannel[], kBadStreamUrl[], kCannotSign[],
    kTlsSetup[], kChannelNetwork[], kChannelOpen[], kChannelCertificate[];
// The action's words in the shared sentences of a proxy that stood in the way or a certificate
// not trusted ("Could not open the SSM data channel. The proxy ...").
extern const char kChannelAction[];
aws::CodeTable start_codes();
extern const aws::Action kStartAction, kTerminateAction;

// Ends of a connection or of the session.
extern const char kClosedByAgent[], kClosedByAgentWith[], kDropped[], kNotAcknowledging[], kHandshakeLate[],
    kStoppedResponding[], kTunnelClosed[], kUnreadableData[], kUnreadableHandshake[], kKmsUnsupported[],
    kUnsupportedAction[], kDestinationUnreachable[];
// The status while a connection is mended: the sentence of why it ended.
extern const char kReconnectingBecause[];
// A gap in the agent's sequence that a resume did not fill, and the same gap after the resumes.
extern const char kDataGap[], kDataGapKept[];
// One stream: cut because its program read nothing for long while much waited for it (the time,
// the port, how long, the bytes), or because more waited for it than is kept (the time, the
// port, the bytes); closed by the destination.
extern const char kStoppedReading[], kFellTooFarBehind[], kDestinationClosed[];
// A stream cut because the bytes waiting for it could not go to its temporary file.
extern const char kCannotKeep[];
// The status of a session that has heard nothing for a while (the seconds).
extern const char kNothingFromBastion[];

// Opening a stream.
extern const char kReconnecting[], kNotResponding[], kHasClosed[];

}  // namespace calderix::ssm::texts
