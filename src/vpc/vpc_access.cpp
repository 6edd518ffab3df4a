/*
 * Wraps AWS calls for the VPC commands, the wrappers differing in what a failure becomes.
 * flow_call turns it into a UserError worded for the action, try_call hands it back as data, and
 * quiet_call builds on try_call and drops the failure. flow_access loads the configuration for a
 * trimmed profile and region.
 */
#include "vpc/vpc_access.hpp"

#include "core/errors.hpp"
#include "core/text/white_space.hpp"
#include "vpc/vpc_texts.hpp"

namespace calderix::vpc {

Task<aws::LoadedConfig> flow_access(std::string profile, std::string region, aws::ConfigLoader base) {
  co_return co_await aws::load_profile_sdk_config(std::string(trim_whitespace(profile)),
                                                  std::string(trim_whitespace(region)), std::move(base));
}

Task<Json> flow_call(const aws::ServiceClient& client, std::string_view operation, Json params,
                     std::string_view action) {
  // Kept past the handler, so the UserError is thrown once handling of the AWS exception has
  // ended.
  std::exception_ptr failure;
  try {
    co_return co_await client.call(operation, std::move(params));
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(flow_log_failure_text(action, failure));
}

Task<CallOutcome> try_call(const aws::ServiceClient& client, std::string_view operation, Json params) {
  CallOutcome out;
  try {
    out.value = co_await client.call(operation, std::move(params));
  } catch (...) {
    out.failure = std::current_exception();
  }
  co_return out;
}

Task<std::optional<Json>> quiet_call(const aws::ServiceClient& client, std::string_view operation, Json params) {
  CallOutcome out = co_await try_call(client, operation, std::move(params));
  if (!out.ok()) co_return std::nullopt;
  co_return std::move(out.value);
}

// Several values stay in one filter: two values give an array of one object whose list holds both,
// and no values still give one filter.
Json ec2_filter(std::string_view name, const std::vector<std::string>& values) {
  Json v = Json::array();
  for (const auto& value : values) v.push_back(value);
  Json filter = Json::object();
  filter["Name"] = std::string(name);
  filter["Value"] = std::move(v);
  return Json::array({std::move(filter)});
}

}  // namespace calderix::vpc
