// The CloudWatch Logs client of one command call: built from the profile's configuration
// (load_profile_sdk_config, whose sentences reach the page unchanged), with calls whose
// failures are worded by logs_sdk_error_text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "aws/loaders.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "logs/logs_texts.hpp"

namespace calderix::logs {

// The answer of a call, or the error it failed with.
struct LogsOutcome {
  Json value;
  std::optional<aws::AwsError> error;
  bool ok() const { return !error; }
};

class LogsClient {
 public:
  explicit LogsClient(aws::ServiceClient client) : client_(std::move(client)) {}

  // Trims the profile and the region; a refused name or region throws its UserError.
  static Task<LogsClient> connect(std::string profile, std::string region, aws::ConfigLoader base);

  // A failure throws UserError with the action's sentence.
  Task<Json> call(std::string_view operation, Json params, const LogsAction& action) const;
  // A failure comes back as the outcome's error, for callers that read its code first.
  Task<LogsOutcome> try_call(std::string_view operation, Json params) const;

  const aws::ServiceClient& client() const { return client_; }

 private:
  aws::ServiceClient client_;
};

}  // namespace calderix::logs
