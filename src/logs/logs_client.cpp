/*
 * Loads a profile's configuration into a Logs client and runs operations on it. call is built on
 * try_call, so an AwsError is caught in one place; try_call hands it back, and call turns it into
 * a sentence for the page.
 */
#include "logs/logs_client.hpp"

#include "core/errors.hpp"
#include "core/text/white_space.hpp"

namespace calderix::logs {

Task<LogsClient> LogsClient::connect(std::string profile, std::string region, aws::ConfigLoader base) {
  auto loaded = co_await aws::load_profile_sdk_config(std::string(trim_whitespace(profile)),
                                                      std::string(trim_whitespace(region)), std::move(base));
  co_return LogsClient(aws::ServiceClient(std::move(loaded.config), aws::services::logs));
}

Task<LogsOutcome> LogsClient::try_call(std::string_view operation, Json params) const {
  try {
    // Only AwsError becomes an outcome; any other exception passes through try_call and call
    // unchanged.
    Json answer = co_await client_.call(operation, std::move(params));
    co_return LogsOutcome{std::move(answer), std::nullopt};
  } catch (const aws::AwsError& e) {
    co_return LogsOutcome{Json(nullptr), e};
  }
}

Task<Json> LogsClient::call(std::string_view operation, Json params, const LogsAction& action) const {
  LogsOutcome outcome = co_await try_call(operation, std::move(params));
  if (!outcome.ok()) throw UserError(logs_sdk_error_text(action, *outcome.error));
  co_return std::move(outcome.value);
}

}  // namespace calderix::logs
