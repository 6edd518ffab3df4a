// Every sentence of the Valkey client that more than one file uses or tests name.
#pragma once

namespace calderix::valkey::texts {

// Reader limits.
inline constexpr char kReplyTooLarge[] = "A reply from the cache was larger than Calderix reads (64 MiB).";
inline constexpr char kValueTooLarge[] = "A value from the cache was larger than Calderix reads (64 MiB).";
inline constexpr char kTooManyItems[] = "The cache sent more items than Calderix reads at once.";
inline constexpr char kTooDeep[] = "The cache sent a reply nested deeper than Calderix reads.";
inline constexpr char kLineTooLong[] = "The cache sent a line longer than Calderix reads.";
inline constexpr char kMalformedLength[] = "The cache sent a malformed length.";
inline constexpr char kNotResp2[] = "The cache sent something that is not RESP2.";

// Guards.
inline constexpr char kReadOnlyRefusal[] = "Calderix only sends read commands";

// Connection.
inline constexpr char kClosed[] = "The cache closed the connection.";
inline constexpr char kLost[] = "The connection to the cache was lost.";
inline constexpr char kReplyTimeout[] = "The cache did not answer in 15 seconds.";
inline constexpr char kOpenTimeout[] =
    "The cache did not answer in 25 seconds. Check that the tunnel is connected and the cache's security group "
    "allows the bastion.";
inline constexpr char kNoReply[] = "The cache sent no reply.";
inline constexpr char kBadHost[] = "The cache host name is not valid.";
inline constexpr char kNotAuthenticated[] =
    "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";
inline constexpr char kSigningFailed[] = "Could not sign the ElastiCache IAM authentication request.";
inline constexpr char kCertificateUntrusted[] =
    "TLS certificate not trusted: the cache's certificate does not chain to a public root Calderix trusts.";
inline constexpr char kHandshakeFailed[] =
    "The TLS handshake with the cache failed. ElastiCache needs in-transit encryption turned on for Calderix to "
    "connect.";
inline constexpr char kIamRejected[] =
    "ElastiCache rejected IAM authentication for user {}. Check that your role allows elasticache:Connect on this "
    "cache and user, and that the user is in the cache's user group.";
inline constexpr char kCacheAnswered[] = "The cache answered: {}";

// Sessions and keys.
inline constexpr char kTooManySessions[] = "Too many cache sessions are open. Close one first.";
inline constexpr char kSessionEnded[] = "The cache session ended. Connect again.";
inline constexpr char kBadKey[] = "The key is not valid.";
inline constexpr char kTunnelNotRunning[] = "The tunnel is not running. Start it on the Tunnels page.";

// Connect.
inline constexpr char kDifferentCache[] = "This tunnel reaches a different cache. Choose the tunnel for this cache.";
inline constexpr char kChooseUser[] = "Choose an ElastiCache user.";
inline constexpr char kBadTunnelCache[] = "The tunnel's cache is not valid.";
inline constexpr char kStartTunnel[] = "Start the tunnel first (Tunnels page).";

// Write switch.
inline constexpr char kWritesOff[] = "Writes are off for this connection. Turn on Allow writes to write.";
inline constexpr char kWritesTimedOut[] =
    "Writes are off for this connection: they turned off after 15 minutes without a write. Turn on Allow writes "
    "again to write.";
inline constexpr char kAllowWritesTitle[] = "Allow writes?";
inline constexpr char kAllowWritesText[] =
    "Allow writes to {} as {} until you disconnect?\n\nEvery write still asks for confirmation, is sent once and is "
    "recorded in the local activity log without its value. Writes turn off after 15 minutes without a write, or when "
    "the connection or tunnel is lost.";
inline constexpr char kAllowWritesButton[] = "Allow writes";
inline constexpr char kCancelButton[] = "Cancel";

}  // namespace calderix::valkey::texts
