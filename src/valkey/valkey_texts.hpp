// Every sentence of the Valkey client that more than one file uses or tests name.
#pragma once

#include "aws/error_text.hpp"

namespace calderix::valkey::texts {

// Reader limits.
inline constexpr char kReplyTooLarge[] = "A reply from the cache was larger than Calderix reads (64 MiB).";
// Speaks of a single value, where the text above speaks of the whole reply.
inline constexpr char kValueTooLarge[] = "A value from the cache was larger than Calderix reads (64 MiB).";
inline constexpr char kTooManyItems[] = "The cache sent more items than Calderix reads at once.";
inline constexpr char kTooDeep[] = "The cache sent a reply nested deeper than Calderix reads.";
// RESP2 ends its lines with CRLF, and lengths, integers and errors all travel as such lines.
inline constexpr char kLineTooLong[] = "The cache sent a line longer than Calderix reads.";
// RESP2 announces a string or an array by its length: "$5" comes before the five bytes of "hello".
inline constexpr char kMalformedLength[] = "The cache sent a malformed length.";
inline constexpr char kNotResp2[] = "The cache sent something that is not RESP2.";

// Guards.
inline constexpr char kReadOnlyRefusal[] = "Calderix only sends read commands";

// Connection.
inline constexpr char kClosed[] = "The cache closed the connection.";
inline constexpr char kLost[] = "The connection to the cache was lost.";
// The seconds are part of the literal, so a change to the timeout has to be repeated here.
inline constexpr char kReplyTimeout[] = "The cache did not answer in 15 seconds.";
// Adjacent literals join without a separator, so each part but the last must keep its trailing
// space.
inline constexpr char kOpenTimeout[] =
    "The cache did not answer in 25 seconds. Check that the tunnel is connected and the cache's security group "
    "allows the bastion.";
inline constexpr char kNoReply[] = "The cache sent no reply.";
inline constexpr char kBadHost[] = "The cache host name is not valid.";
inline constexpr char kSigningFailed[] = "Could not sign the ElastiCache IAM authentication request.";
inline constexpr char kCertificateUntrusted[] =
    "TLS certificate not trusted: the cache's certificate does not chain to a public root Calderix trusts.";
// ElastiCache accepts IAM authentication only over TLS, which is why the text points at in-transit
// encryption.
inline constexpr char kHandshakeFailed[] =
    "The TLS handshake with the cache failed. ElastiCache needs in-transit encryption turned on for Calderix to "
    "connect.";
// For failures before TLS begins; the two texts above cover a certificate and a handshake that
// went wrong.
inline constexpr char kCacheUnreachable[] =
    "Could not reach the cache: the connection was refused or closed before TLS started. Check that the cache is "
    "available and that the tunnel forwards to its endpoint and port.";
// The placeholder takes the user. The permission and the user group are both named because
// ElastiCache requires both.
inline constexpr char kIamRejected[] =
    "ElastiCache rejected IAM authentication for user {}. Check that your role allows elasticache:Connect on this "
    "cache and user, and that the user is in the cache's user group.";
inline constexpr char kCacheAnswered[] = "The cache answered: {}";

// Sessions and keys.
inline constexpr char kTooManySessions[] = "Too many cache sessions are open. Close one first.";
// Thrown by ValkeyState::get for an id not in the table, whether it was closed or never existed.
inline constexpr char kSessionEnded[] = "The cache session ended. Connect again.";
// One text for every refusal of decode_key_argument: bad Base64, no bytes or more than 65,536.
inline constexpr char kBadKey[] = "The key is not valid.";
inline constexpr char kTunnelNotRunning[] = "The tunnel is not running. Start it on the Tunnels page.";

// Connect.
inline constexpr char kDifferentCache[] = "This tunnel reaches a different cache. Choose the tunnel for this cache.";
// Covers an empty user id as well as one that is too long or has a character outside the allowed
// set.
inline constexpr char kChooseUser[] = "Choose an ElastiCache user.";
inline constexpr char kBadTunnelCache[] = "The tunnel's cache is not valid.";
inline constexpr char kStartTunnel[] = "Start the tunnel first (Tunnels page).";

// Write switch.
inline constexpr char kWritesOff[] = "Writes are off for this connection. Turn on Allow writes to write.";
inline constexpr char kWritesTimedOut[] =
    "Writes are off for this connection: they turned off after 15 minutes without a write. Turn on Allow writes "
    "again to write.";
inline constexpr char kAllowWritesTitle[] = "Allow writes?";
// The placeholders are filled in order, the cache first and the user second; rewording must keep
// that order.
inline constexpr char kAllowWritesText[] =
    "Allow writes to {} as {} until you disconnect?\n\nEvery write still asks for confirmation, is sent once and is "
    "recorded in the local activity log without its value. Writes turn off after 15 minutes without a write, or when "
    "the connection or tunnel is lost.";
inline constexpr char kAllowWritesButton[] = "Allow writes";
inline constexpr char kCancelButton[] = "Cancel";

// Key browsing.
inline constexpr char kBadScanCursor[] = "The scan position is not valid. Start the scan again.";
inline constexpr char kPatternTooLong[] = "The key pattern is too long.";
inline constexpr char kChooseKeyType[] = "Choose a key type from the list.";
// A SCAN reply is an array of two parts, the next cursor and the list of keys.
inline constexpr char kUnexpectedScanReply[] = "The cache sent an unexpected SCAN reply.";
inline constexpr char kBadPagePosition[] = "The page position is not valid. Reload the key.";
inline constexpr char kBadStreamPosition[] = "The stream position is not valid. Reload the key.";
inline constexpr char kMemoryHidden[] = "Memory is hidden: this user may not run MEMORY USAGE.";
// Starts with a space because it is added to the end of another sentence.
inline constexpr char kKeyPermissionHint[] =
    " This ElastiCache user may not read this key; its access string limits which keys and commands it can use.";

// Typed writes.
inline constexpr char kTextOrBase64[] = "Each value is either text or base64.";
inline constexpr char kValueTooLargeForWrite[] = "Each value can be at most 1 MiB.";
inline constexpr char kValueNotBase64[] = "A value is not valid base64.";
inline constexpr char kAddOneItem[] = "Add at least one field, member or value.";
inline constexpr char kTooManyItemsInWrite[] = "Write at most {} fields, members or values at once.";
// Valkey itself accepts infinite sorted-set scores, so this rule is stricter than the server's.
inline constexpr char kScoresFinite[] = "Scores must be finite numbers.";
inline constexpr char kBadChannelName[] = "Enter a channel name of at most 1 KiB.";
// The server deletes a key whose expiry is set to zero or less, hence the pointer to Delete.
inline constexpr char kExpireTtlRange[] = "Set a TTL of at least 1 ms. To delete the key, use Delete.";
// Applies to the write as a whole: nine values of 1 MiB each meet the limit per value but not this
// one.
inline constexpr char kWriteTooLarge[] = "One write can carry at most 8 MiB.";
// A plain SET clears an existing TTL, so keeping it has to be a choice of its own.
inline constexpr char kSetTtlZero[] = "Set a TTL of at least 1 ms, or keep or clear it.";
inline constexpr char kTtlTooLong[] = "That TTL is too long.";
inline constexpr char kTypedWritesOnly[] = "Calderix only sends the typed writes it builds itself.";
inline constexpr char kTunnelStoppedWritesOff[] =
    "The tunnel is not running, so writes were turned off. Start it on the Tunnels page.";
// Once a write is sent, a lost reply does not show whether it ran. Repeating a list push, for
// example, could add the value twice.
inline constexpr char kWriteUncertain[] =
    "The connection failed after the write was sent. The write may have been applied. Check before retrying.";
inline constexpr char kNoSuchStream[] =
    "That stream doesn't exist, so nothing was added. Create it with New key \u2192 Stream.";
inline constexpr char kKeyExistsNotWritten[] = "The key already exists, so nothing was written.";
inline constexpr char kNoKeyNotWritten[] = "The key doesn't exist, so nothing was written.";
inline constexpr char kNoKeyNotDeleted[] = "The key doesn't exist, so nothing was deleted.";
inline constexpr char kNoKeyNoTtl[] = "The key doesn't exist, so no TTL was set.";
// PERSIST answers 0 both for a missing key and for a key without a TTL, so the text has to name
// both.
inline constexpr char kNoTtlNothingChanged[] = "The key has no TTL (or doesn't exist), so nothing changed.";

// Live views.
inline constexpr char kTooManyLiveViews[] = "Too many live views are open. Stop one first.";
// The first placeholder is the limit, the second the plural noun for what is limited.
inline constexpr char kTooManyNames[] = "Subscribe to at most {} {} at once.";
inline constexpr char kBadChannelNameInList[] = "One of the {} is empty or not valid.";
inline constexpr char kAddChannel[] = "Add a channel or a pattern to subscribe to.";
inline constexpr char kNotConfirmed[] = "The cache did not confirm {} in 15 seconds.";
// The server disconnects a subscriber whose pending output grows past its buffer limit, so a fast
// channel can look like a plain disconnect.
inline constexpr char kSubscriptionClosed[] =
    "The cache closed the subscription, usually because messages arrived faster than Calderix could read them over "
    "the tunnel. Subscribe to fewer channels or a narrower pattern.";
inline constexpr char kTunnelStoppedSubscription[] = "The tunnel stopped, so the subscription ended.";
// Pub/sub keeps no messages for absent subscribers, so a gap cannot be filled. A stream's entries
// have ids, which is why the tail's text below can promise to continue.
inline constexpr char kReconnected[] = "Reconnected; messages during the gap may be missed.";
inline constexpr char kChooseStreams[] = "Choose between 1 and {} streams to tail.";
// An entry id is a time in milliseconds, a hyphen and a sequence number.
inline constexpr char kBadStreamStart[] = "Start from \"latest\" or an entry id like 1700000000000-0.";
inline constexpr char kTunnelStoppedTail[] = "The tunnel stopped, so the stream tail ended.";
inline constexpr char kTailReconnected[] = "Reconnected to the cache; the tail continues from the last entry it showed.";
inline constexpr char kListenSeconds[] = "Listen for 5 to 30 seconds.";
// For PSUBSCRIBE the pattern must equal a channel rule: a user with the rule news.* may listen to
// news.* but not to news.sport.*, although the rule would cover it.
inline constexpr char kListenWithRule[] =
    "Listen with one of this user's channel rules, exactly as written: {}. ElastiCache compares PSUBSCRIBE patterns "
    "literally.";
inline constexpr char kListeningStopped[] = "Listening stopped.";
inline constexpr char kTunnelStoppedListening[] = "The tunnel stopped, so listening ended early.";
inline constexpr char kChannelPatternTooLong[] = "The channel pattern is too long.";
// The placeholder takes the PUBSUB subcommand, in the ACL form command|subcommand, such as
// +pubsub|channels.
inline constexpr char kCannotListChannels[] =
    "This user can't list channels (it needs +pubsub|{}); type a channel or pattern instead.";

}  // namespace calderix::valkey::texts
