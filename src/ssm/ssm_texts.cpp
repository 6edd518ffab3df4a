/*
 * Holds the wording that the session code shows, logs or sends to the agent, as constant arrays
 * that the header declares extern. Sentences with {} are format strings: the session loop and the
 * handshake answer pass theirs through fmt::runtime, so the compiler does not check the arguments
 * against them. Changing the number or order of placeholders therefore means changing the callers
 * too; a placeholder left without an argument throws when the sentence is formatted.
 */
#include "ssm/ssm_texts.hpp"

namespace calderix::ssm::texts {

const char kChooseInstance[] = "Choose an EC2 instance to tunnel through.";
const char kBadHost[] = "The tunnel destination must be a host name or IPv4 address.";
const char kBadDocumentName[] = "The session document name is not valid.";
const char kNeedsPort[] = "The tunnel destination needs a port.";
const char kDocumentNotJson[] = "The session document is not valid JSON.";
const char kFixedHost[] = "This session document always forwards to {}, not {}.";
// Placeholders in order: the document, the host asked for, the patterns it allows.
const char kHostRefused[] = "The session document '{}' does not accept the host {}. It only allows hosts matching {}.";
const char kPortRefused[] = "The session document '{}' does not accept port {}.";
// The document's own port comes before the one asked for.
const char kFixedPort[] = "The session document '{}' always forwards to port {}, not {}.";
const char kNoLocalPort[] = "Could not choose a local port the session document '{}' accepts.";
const char kNeedsParameter[] =
    "The session document '{}' needs a '{}' parameter, which Calderix does not know how to fill.";

const char kTruncated[] = "SSM sent a truncated message.";
const char kBadHeader[] = "SSM sent a message with an unexpected header.";
const char kShortPayload[] = "SSM sent a message shorter than its payload length.";
const char kBadDigest[] = "SSM sent a message whose payload digest does not match.";

const char kNoDataChannel[] = "SSM started a session without a data channel. Try again.";
const char kResumedWithoutChannel[] = "SSM resumed the session without a data channel.";
const char kBadStreamUrl[] = "SSM returned a data channel address Calderix could not use.";
const char kCannotSign[] = "Could not sign the SSM connection.";
const char kTlsSetup[] = "Could not set up TLS for the SSM connection.";
const char kChannelNetwork[] = "Could not open the SSM data channel. Check your network connection.";
const char kChannelOpen[] = "Could not open the SSM data channel.";
// The pieces join into one sentence, so each but the last ends with its own space.
const char kChannelCertificate[] =
    "Could not open the SSM data channel: the server's TLS certificate could not be verified. If your network "
    "inspects TLS through a proxy, point AWS_CA_BUNDLE (or ca_bundle in the profile) at the proxy's CA bundle (PEM), "
    "then try again.";
// A phrase without capital or full stop, because it is set into the middle of a sentence.
const char kChannelAction[] = "open the SSM data channel";

namespace {
// Two codes share one sentence, so a change to its wording belongs in both rows.
const aws::CodeText kCodes[] = {
    aws::exact("InvalidDocument", "This account does not allow port forwarding to a remote host through SSM."),
    aws::exact("InvalidDocumentOperation", "This account does not allow port forwarding to a remote host through SSM."),
    aws::exact("TargetNotConnected",
               "SSM cannot reach that instance. Check that it is running and its SSM agent is online."),
    aws::exact("AccessDeniedException",
               "This AWS profile lacks permission to start an SSM session on that instance. Grant ssm:StartSession "
               "for the instance and the session document."),
};
}  // namespace

// The table is local to this file; other code reaches it only through this call.
aws::CodeTable start_codes() { return kCodes; }
// The words for a sentence, then the IAM permission the call needs.
const aws::Action kStartAction{"start an SSM session", "ssm:StartSession"};
const aws::Action kTerminateAction{"end the SSM session", "ssm:TerminateSession"};

const char kClosedByAgent[] = "SSM closed the tunnel.";
const char kClosedByAgentWith[] = "SSM closed the tunnel: {}";
const char kDropped[] = "The SSM connection dropped.";
const char kNotAcknowledging[] = "The bastion stopped acknowledging data.";
const char kHandshakeLate[] = "The bastion did not finish the SSM handshake in time.";
const char kStoppedResponding[] = "The tunnel stopped responding.";
const char kTunnelClosed[] = "The tunnel was closed.";
// Used when a smux frame has a version other than 1 or 2; the payload that brought it is taken
// back out of the buffer.
const char kUnreadableData[] = "The bastion sent data Calderix could not read.";
const char kUnreadableHandshake[] = "The bastion sent a handshake Calderix could not read.";
// Goes to the agent as the refused action's error, and also ends up as the handshake's failure
// when it is the first error in the answer.
const char kKmsUnsupported[] = "Calderix does not support KMS-encrypted Session Manager sessions yet.";
// Takes the action's type as the agent sent it: a SessionType action that is not for a port gives
// "Unsupported action SessionType", and a missing type leaves the end empty.
const char kUnsupportedAction[] = "Unsupported action {}";
// Returned after the streams that had received nothing are cut, since the agent's flag does not
// say which one failed.
const char kDestinationUnreachable[] =
    "The bastion could not connect to the destination. Check the security groups between them.";
const char kReconnectingBecause[] = "Reconnecting: {}";
const char kDataGap[] = "The bastion skipped part of the data and did not send it again.";
const char kDataGapKept[] = "The bastion kept skipping part of the data after reconnecting; the tunnel was closed.";
// Both amounts arrive as text with their units: a stall limit of 120,000 ms reads "2 minutes", and
// 9,000,000 bytes read "9.0 MB".
const char kStoppedReading[] =
    "At {} a connection on port {} was closed: its program had read nothing for {} while {} waited for it.";
// The amount is what already waited, without the frame that would have passed the limit.
const char kFellTooFarBehind[] =
    "At {} a connection on port {} was closed: {} waited for its program, more than the tunnel keeps for one connection.";
const char kCannotKeep[] =
    "A connection was closed: what its program had not read yet could not be kept in a temporary file.";
// The unit is part of the sentence, so the placeholder takes a bare number.
const char kNothingFromBastion[] = "Nothing has come from the bastion for {} seconds; the tunnel is waiting for its answer.";
// The port is the stream's own, or the session's destination port when the stream has 0; the bytes
// are those accepted for the local reader.
const char kDestinationClosed[] = "The destination closed a connection on port {} after {} bytes.";

const char kReconnecting[] = "The tunnel is reconnecting. Try again in a moment.";
const char kNotResponding[] = "The tunnel is not responding. Calderix is reconnecting it.";
const char kHasClosed[] = "The tunnel has closed.";

}  // namespace calderix::ssm::texts
