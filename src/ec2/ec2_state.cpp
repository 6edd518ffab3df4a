/*
 * Finds one instance's entry in a state-change list and writes it as JSON; the requested id is
 * kept even when no entry matches.
 */
#include "ec2/ec2_state.hpp"

#include "ec2/ec2_fields.hpp"

namespace calderix::ec2 {

Json to_json(const Ec2StateChange& change) {
  Json j = Json::object();
  j["instanceId"] = change.instance_id;
  j["previousState"] = or_null(change.previous_state);
  j["currentState"] = or_null(change.current_state);
  return j;
}

Ec2StateChange state_change_entry(const Json* changes, const std::string& id) {
  Ec2StateChange out{id, std::nullopt, std::nullopt};
  for (const Json* entry : entries(changes)) {
    auto iid = text(*entry, "instanceId");
    // An entry without an id is skipped, and the first match ends the search, so later duplicates
    // have no effect.
    if (!iid || *iid != id) continue;
    if (const Json* prev = child(*entry, "previousState")) out.previous_state = text(*prev, "name");
    if (const Json* cur = child(*entry, "currentState")) out.current_state = text(*cur, "name");
    break;
  }
  return out;
}

}  // namespace calderix::ec2
