// EC2 results shared by the instance detail: status-check details, scheduled events and the
// security-group ids of an instance. Plain conversions of one answer list each.
#pragma once

#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::records {

// One {name, status, impairedSince} per entry of a status summary's `details`, in order.
Json status_check_details(const Json* details);

// One {id, code, description, notBefore, notAfter} per entry of a status entry's `eventsSet`.
Json instance_scheduled_events(const Json* events);

// The distinct group ids of the instance's own `groupSet` and of every network interface's
// `groupSet`, in ascending byte order; entries without an id are passed over.
std::vector<std::string> instance_security_group_ids(const Json& instance);

}  // namespace calderix::records
