// The PostgreSQL console's sentences, in one place.
#pragma once

#include <cstdint>
#include <string>

namespace calderix::postgres::texts {

// Being `inline`, these constants have one definition shared by all source files that include the
// header. They are plain C strings with static storage, so a pointer to one stays valid for the
// whole run.
inline constexpr const char* kInvalidCaCertificate = "Invalid CA certificate";
inline constexpr const char* kTlsConfigurationFailed = "TLS configuration failed";
// Names the app's PATH because a desktop app can be started with a different PATH from the one a
// terminal shell has.
inline constexpr const char* kAwsCliNotFound = "AWS CLI was not found; add aws to the desktop app PATH";
inline constexpr const char* kInvalidToken = "IAM authentication token is invalid";
inline constexpr const char* kStartTunnelFirst = "Start the tunnel first (Tunnels page).";
inline constexpr const char* kConnectionTimedOut = "Connection timed out";
inline constexpr const char* kConnectionCheckFailed = "Connection check failed";
inline constexpr const char* kConnectionCheckTimedOut = "Connection check timed out";
// Thrown by `PostgresState::get` for an identifier that is not in the table, whether the session
// was closed or never existed.
inline constexpr const char* kSessionClosed = "Session closed";
inline constexpr const char* kCancellationFailed = "Cancellation failed";
inline constexpr const char* kCancellationTimedOut = "Cancellation timed out";

inline constexpr const char* kConnectionLost = "The database connection was lost. Disconnect and connect again.";
// After an error inside a transaction block PostgreSQL refuses further statements until the block
// is rolled back, hence the hint.
inline constexpr const char* kQueryFailed = "Query failed; transaction state may require rollback";
inline constexpr const char* kTooManyResultSets = "Too many result sets; session closed";
inline constexpr const char* kSqlEmptyOrLarge = "SQL is empty or exceeds 1 MiB";
inline constexpr const char* kQueryAlreadyRunning = "A query is already running";
// This and the next three sentences cover two questions: whether the time limit or the user asked
// for the stop, and whether the cancel request was answered. All four say the write outcome is
// unknown, because the server may have finished the work before the connection closed.
inline constexpr const char* kQueryDidNotStop =
    "Query timed out and did not stop; session closed and write outcome is unknown";
inline constexpr const char* kCancelGotNoAnswer =
    "Query timed out and the cancel request got no answer; session closed and write outcome is unknown";
inline constexpr const char* kCancelledQueryDidNotStop =
    "Query was cancelled and did not stop; session closed and write outcome is unknown";
// Matches `UserCancel::NoAnswer`, where the session is closed without the grace that a delivered
// cancel gets.
inline constexpr const char* kUserCancelGotNoAnswer =
    "The cancel request got no answer; session closed and write outcome is unknown";
// Such statements could lift the read-only state that a read session depends on, so the sentence
// refuses the text and does not report a server error.
inline constexpr const char* kReadModeRefusal =
    "This is a read-only session, so statements that ask for a read-write transaction or change "
    "transaction_read_only or default_transaction_read_only are not run. Connect in write mode to change data.";
// Reaching the depth limit leaves the text unjudged, and the sentence treats that as a refusal:
// what could not be checked is not sent.
inline constexpr const char* kReadCheckTooDeep =
    "This is a read-only session, and the text reaches views and functions nested deeper than the session "
    "checks before sending, so it is not run. Connect in write mode to run it.";
inline constexpr const char* kReadOnlyLost =
    "This read-only session found its transaction no longer read-only after the statement, so it was ended "
    "and nothing it ran was kept. Connect again.";
// Thrown by `postgres_transaction` for a write session whose state was "failed" before the COMMIT.
// PostgreSQL answers that COMMIT without an error, so the user would otherwise take it for a
// success.
inline constexpr const char* kFailedTransactionRolledBack =
    "A statement had failed in the transaction, so PostgreSQL rolled it back: nothing was committed.";
// Takes precedence over the previous sentence in `postgres_transaction`: a read session gets this
// one even when its transaction had already failed.
inline constexpr const char* kReadSessionCommitRolledBack =
    "This is a read-only session, so its transaction was rolled back: nothing was committed.";
// The wire protocol ends strings with a NUL byte, so one inside the text would cut the statement
// short.
inline constexpr const char* kSqlHasNul =
    "The SQL contains a NUL character, which PostgreSQL cannot receive; remove it and run again.";

inline constexpr const char* kStorageUnavailable = "Connection storage unavailable";
inline constexpr const char* kInMemoryMetadataUnavailable = "in-memory PostgreSQL metadata unavailable";
inline constexpr const char* kSavingOff =
    "Saving is off for this run: the local store could not be opened, so connections, drafts and history are kept "
    "in memory and lost when Calderix quits. The application log says why.";
inline constexpr const char* kConnectionNotSaved = "Connection could not be saved";
inline constexpr const char* kSavedConnectionsUnavailable = "Saved connections unavailable";
inline constexpr const char* kDeleteFailed = "Delete failed";
inline constexpr const char* kDraftUnavailable = "Draft unavailable";
inline constexpr const char* kDraftTooLarge = "Console text exceeds 1 MiB and was not saved";
inline constexpr const char* kDraftNotSaved = "Draft could not be saved";
inline constexpr const char* kHistoryUnavailable = "History unavailable";
inline constexpr const char* kIntrospectionNotSaved = "Introspection could not be saved";
inline constexpr const char* kSavedIntrospectionUnavailable = "Saved introspection unavailable";

// The "0 = no limit" in this sentence has to agree with `limit_of` in the query commands, where
// zero seconds yields no limit at all.
std::string query_cancelled(std::uint64_t limit_seconds);
// Transaction control a read session does not run where it stands.
std::string read_transaction_begin_not_first();
std::string read_transaction_end_not_alone(const std::string& what);
// A function body a read session cannot judge before sending.
std::string read_body_builds_statements(const std::string& function);
std::string aws_auth_failed(const std::string& profile, const std::string& region);
std::string nothing_listening(std::uint16_t local_port);
// A failure below the server's own answers (TCP, TLS, the start-up exchange) on a connection
// made to a local port rather than through a Calderix tunnel.
std::string could_not_connect_on_local_port(std::uint16_t local_port, const std::string& cause);

}  // namespace calderix::postgres::texts
