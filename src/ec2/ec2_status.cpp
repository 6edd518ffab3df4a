/*
 * Converts status checks, scheduled events and security-group memberships into plain lists for the
 * instance detail. The lists are read through entries and items, so an absent list gives an empty
 * result.
 */
#include "ec2/ec2_status.hpp"

#include <set>

#include "ec2/ec2_fields.hpp"

namespace calderix::records {

using ec2::entries;

Json status_check_details(const Json* details) {
  Json out = Json::array();
  for (const Json* d : entries(details)) {
    Json j = Json::object();
    // A missing name or status becomes an empty string, whereas a missing or unreadable time
    // becomes null.
    j["name"] = ec2::text(*d, "name").value_or("");
    j["status"] = ec2::text(*d, "status").value_or("");
    j["impairedSince"] = ec2::or_null(ec2::time_ms(*d, "impairedSince"));
    out.push_back(std::move(j));
  }
  return out;
}

Json instance_scheduled_events(const Json* events) {
  Json out = Json::array();
  for (const Json* e : entries(events)) {
    Json j = Json::object();
    j["id"] = ec2::or_null(ec2::nonempty_text(*e, "instanceEventId"));
    j["code"] = ec2::text(*e, "code").value_or("");
    j["description"] = ec2::or_null(ec2::nonempty_text(*e, "description"));
    j["notBefore"] = ec2::or_null(ec2::time_ms(*e, "notBefore"));
    j["notAfter"] = ec2::or_null(ec2::time_ms(*e, "notAfter"));
    out.push_back(std::move(j));
  }
  return out;
}

std::vector<std::string> instance_security_group_ids(const Json& instance) {
  // The set both removes duplicates and sorts, so a group attached to the instance and to one of
  // its interfaces appears once.
  std::set<std::string> ids;
  auto take = [&](const Json& holder) {
    for (const Json* g : ec2::items(holder, "groupSet")) {
      if (auto id = ec2::text(*g, "groupId")) ids.insert(*id);
    }
  };
  take(instance);
  for (const Json* nic : ec2::items(instance, "networkInterfaceSet")) take(*nic);
  return {ids.begin(), ids.end()};
}

}  // namespace calderix::records
