// The state change that StartInstances and StopInstances report for one instance.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix::ec2 {

struct Ec2StateChange {
  std::string instance_id;
  std::optional<std::string> previous_state;
  std::optional<std::string> current_state;
};

Json to_json(const Ec2StateChange& change);

// The entry of `changes` (instancesSet of the answer; may be null) for the id; null states when
// the answer has none.
Ec2StateChange state_change_entry(const Json* changes, const std::string& id);

}  // namespace calderix::ec2
