// How the VPC commands reach AWS: the profile's configuration for one call, clients built on
// it, calls whose failure ends the command with a sentence and lookups whose failure only
// leaves a detail out. Vector results of concurrent lookups come back in input order.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aws/client.hpp"
#include "aws/loaders.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::vpc {

// Trims the profile and the region and loads the profile's configuration; its sentences throw
// as UserError unchanged.
Task<aws::LoadedConfig> flow_access(std::string profile, std::string region, aws::ConfigLoader base);

// The answer, or a UserError with the flow-log sentence for the action.
Task<Json> flow_call(const aws::ServiceClient& client, std::string_view operation, Json params,
                     std::string_view action);

// The answer, or the failure.
struct CallOutcome {
  Json value;
  std::exception_ptr failure;
  bool ok() const { return !failure; }
};
Task<CallOutcome> try_call(const aws::ServiceClient& client, std::string_view operation, Json params);

// The answer, or none on any failure.
Task<std::optional<Json>> quiet_call(const aws::ServiceClient& client, std::string_view operation, Json params);

// Runs every task at once on this executor and gives their results in input order.
template <class T>
Task<std::vector<T>> all_in_order(std::vector<std::function<Task<T>()>> jobs);

// An EC2 filter list of one filter.
Json ec2_filter(std::string_view name, const std::vector<std::string>& values);

}  // namespace calderix::vpc

#include "vpc/detail/all_in_order.hpp"
