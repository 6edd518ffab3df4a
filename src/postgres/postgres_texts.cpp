/*
 * Builds the console's sentences that carry a run-time value, while the fixed ones are constants
 * in the header. Each function joins its arguments unchanged into one finished string and keeps no
 * state, so any thread may call it. Callers pass the result on as it is, which means an argument
 * has to read well in the middle of the sentence.
 */
#include "postgres/postgres_texts.hpp"

namespace calderix::postgres::texts {

std::string aws_auth_failed(const std::string& profile, const std::string& region) {
  return "AWS authentication failed for profile '" + profile + "' in region '" + region +
         "'; check AWS SSO login and permissions";
}

}  // namespace calderix::postgres::texts

namespace calderix::postgres::texts {

std::string nothing_listening(std::uint16_t local_port) {
  return "Nothing is listening on local port " + std::to_string(local_port) +
         ". Start your own tunnel there, or choose a Calderix tunnel for this database";
}

// `cause` ends the sentence and no full stop is added after it, so its own punctuation is what the
// user sees.
std::string could_not_connect_on_local_port(std::uint16_t local_port, const std::string& cause) {
  return "Could not connect through local port " + std::to_string(local_port) + ": " + cause;
}

}  // namespace calderix::postgres::texts

namespace calderix::postgres::texts {

// A limit of 90 gives "Query cancelled after the 90 s time limit." followed by the hint on where
// to change it.
std::string query_cancelled(std::uint64_t limit_seconds) {
  return "Query cancelled after the " + std::to_string(limit_seconds) +
         " s time limit. Change it in Settings \u2192 Database queries (0 = no limit).";
}

}  // namespace calderix::postgres::texts

namespace calderix::postgres::texts {

std::string read_transaction_begin_not_first() {
  return "This is a read-only session, so BEGIN is not run after other statements of the text: the session "
         "already keeps them in a read-only transaction of its own. Put BEGIN first, or run it on its own.";
}

// `what` is the subject of "is not run here", so it must be a noun phrase such as COMMIT AND
// CHAIN.
std::string read_transaction_end_not_alone(const std::string& what) {
  return "This is a read-only session, so " + what +
         " is not run here: the session ends its read-only transaction only for a COMMIT, END or ROLLBACK run on "
         "its own, without AND CHAIN. Run it on its own.";
}

std::string read_body_builds_statements(const std::string& function) {
  return "This is a read-only session, so " + function +
         " is not run: it builds statements at run time (EXECUTE), which the session cannot check before sending. "
         "Connect in write mode to run it.";
}

}  // namespace calderix::postgres::texts
