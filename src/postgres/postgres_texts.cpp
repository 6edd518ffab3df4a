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

std::string could_not_connect_on_local_port(std::uint16_t local_port, const std::string& cause) {
  return "Could not connect through local port " + std::to_string(local_port) + ": " + cause;
}

}  // namespace calderix::postgres::texts

namespace calderix::postgres::texts {

std::string query_cancelled(std::uint64_t limit_seconds) {
  return "Query cancelled after the " + std::to_string(limit_seconds) +
         " s time limit. Change it in Settings \u2192 Database queries (0 = no limit).";
}

}  // namespace calderix::postgres::texts
