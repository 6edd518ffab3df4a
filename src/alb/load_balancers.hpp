// The Elastic Load Balancing (version 2) load balancers of a profile and region, at most 1,000,
// each with its access-log settings, sorted by name for the access-log workspace.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "aws/loaders.hpp"
#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"

namespace calderix::alb {

struct AccessLogSettings {
  bool enabled = false;
  std::optional<std::string> bucket;
  std::optional<std::string> prefix;  // without "/" at either end
};

// The settings in an attribute list (Key/Value pairs; the first of each key counts).
AccessLogSettings access_logs_from_attributes(const Json& attributes);

// The attribute list of a DescribeLoadBalancerAttributes answer (an absent list is empty).
Json attribute_list(const Json& answer);

// {region, loadBalancers, truncated}; throws UserError with the page's sentence.
Task<Json> list_load_balancers(std::string profile, std::string region, aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::alb
