/*
 * Builds the detail record of one instance from a DescribeInstances answer and three further
 * lookups. find_instance picks the instance, the two id functions say what to look up next, and
 * instance_detail joins the results. A failed lookup does not fail the record: its sentence goes
 * into "issues" and that part falls back to what the instance itself tells. Much of the data is
 * handled as pointers into the answers, so these must outlive the calls made here.
 */
#include "ec2/ec2_detail.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "ec2/ec2_fields.hpp"
#include "ec2/ec2_instance.hpp"
#include "ec2/ec2_resources.hpp"
#include "ec2/ec2_status.hpp"

namespace calderix::ec2 {

std::optional<FoundInstance> find_instance(const Json& answer, std::string_view id) {
  for (const Json* reservation : items(answer, "reservationSet")) {
    for (const Json* instance : items(*reservation, "instancesSet")) {
      auto iid = text(*instance, "instanceId");
      // The pointer refers into answer, which the caller has to keep for as long as it uses the
      // result. A missing instanceId never matches. The owner is read from the reservation because
      // the instance entry does not hold it.
      if (iid && *iid == id) return FoundInstance{instance, text(*reservation, "ownerId")};
    }
  }
  return std::nullopt;
}

std::vector<std::string> lookup_group_ids(const Json& instance) {
  auto ids = records::instance_security_group_ids(instance);
  // The ids are sorted before the cut, so the same instance loses the same ids each time.
  // fallback_security_groups calls this function too and therefore lists exactly the groups that
  // were asked for.
  if (ids.size() > kMaxLookupIds) ids.resize(kMaxLookupIds);
  return ids;
}

std::vector<std::string> instance_volume_ids(const Json& instance) {
  std::vector<std::string> ids;
  for (const Json* mapping : items(instance, "blockDeviceMapping")) {
    const Json* ebs = child(*mapping, "ebs");
    if (!ebs) continue;
    if (auto id = text(*ebs, "volumeId")) ids.push_back(*id);
    // Equality is enough, as each round adds at most one id and the size cannot jump past the
    // limit.
    if (ids.size() == kMaxLookupIds) break;
  }
  return ids;
}

std::optional<std::string> instance_arn(std::string_view region, const std::optional<std::string>& owner,
                                        std::string_view id) {
  // Compares against '0' and '9' directly, so the locale has no say. An owner of 11 digits or with
  // a letter gives no ARN rather than a malformed one.
  if (!owner || owner->size() != 12 || !std::all_of(owner->begin(), owner->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::string_view partition = "aws";
  if (region.starts_with("cn-")) partition = "aws-cn";
  else if (region.starts_with("us-gov-")) partition = "aws-us-gov";
  // With region "cn-north-1", owner "123456789012" and id "i-0ab" this gives
  // "arn:aws-cn:ec2:cn-north-1:123456789012:instance/i-0ab".
  return fmt::format("arn:{}:ec2:{}:{}:instance/{}", partition, region, *owner, id);
}

namespace {

Json summary_status(const Json& entry, std::string_view key) {
  const Json* summary = child(entry, key);
  return summary ? or_null(text(*summary, "status")) : Json(nullptr);
}

Json summary_details(const Json& entry, std::string_view key) {
  const Json* summary = child(entry, key);
  // An entry without this summary still goes through status_check_details, with a null pointer in
  // place of the list.
  return records::status_check_details(summary ? child(*summary, "details") : nullptr);
}

Json tag_list(const Json& instance) {
  struct Tag {
    std::string key, lower, value;
  };
  std::vector<Tag> tags;
  for (const Json* t : items(instance, "tagSet")) {
    auto key = text(*t, "key");
    if (!key) continue;
    // The lower-case key is worked out once per tag and kept for the sort, not computed again in
    // each comparison. A tag without a value is shown with an empty one.
    tags.push_back({*key, unicode_lower(*key), text(*t, "value").value_or("")});
  }
  // Stable, so keys that differ only in case, such as "Env" and "env", stay in the order AWS sent
  // them.
  std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.lower < b.lower; });
  Json out = Json::array();
  for (auto& t : tags) out.push_back(Json{{"key", t.key}, {"value", t.value}});
  return out;
}

Json sorted_groups(Json groups) {
  std::vector<Json> list(groups.begin(), groups.end());
  std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
    // The const operator[] cannot add a missing member, so each group must carry "name", with null
    // when it has none.
    const bool an = a["name"].is_string(), bn = b["name"].is_string();
    if (an != bn) return !an;  // a group without name first
    // Two groups without a name count as equal. This also keeps get_ref below from being called on
    // a null, which would throw.
    if (!an) return false;
    // Compares bytes, not letters regardless of case: "Web" comes before "app".
    return a["name"].get_ref<const std::string&>() < b["name"].get_ref<const std::string&>();
  });
  Json out = Json::array();
  for (auto& g : list) out.push_back(std::move(g));
  return out;
}

Json fallback_security_groups(const Json& instance) {
  Json out = Json::array();
  for (const auto& id : lookup_group_ids(instance)) {
    // Stays null for a group that only a network interface lists, as groupSet holds the names of
    // the instance's own groups.
    Json name = nullptr;
    for (const Json* g : items(instance, "groupSet")) {
      if (text(*g, "groupId") == id) {
        name = or_null(nonempty_text(*g, "groupName"));
        break;
      }
    }
    Json j = Json::object();
    j["id"] = id;
    j["name"] = std::move(name);
    j["description"] = nullptr;
    j["vpcId"] = nullptr;
    j["arn"] = nullptr;
    j["rules"] = Json::array();
    out.push_back(std::move(j));
  }
  return out;
}

std::vector<const Json*> list_of(const Json& value) { return entries(&value); }

}  // namespace

Json status_checks(const Json& entry) {
  Json j = Json::object();
  j["systemStatus"] = summary_status(entry, "systemStatus");
  j["systemDetails"] = summary_details(entry, "systemStatus");
  j["instanceStatus"] = summary_status(entry, "instanceStatus");
  j["instanceDetails"] = summary_details(entry, "instanceStatus");
  j["ebsStatus"] = summary_status(entry, "attachedEbsStatus");
  j["ebsDetails"] = summary_details(entry, "attachedEbsStatus");
  j["events"] = records::instance_scheduled_events(child(entry, "eventsSet"));
  return j;
}

Json instance_detail(const std::string& id, const std::string& region, const FoundInstance& found,
                     const Ec2InstanceLookups& lookups) {
  const Json& in = *found.instance;
  Json issues = Json::array();

  Json groups;
  // The three failures are added in a fixed order, groups, volumes, status, whichever lookup ended
  // first.
  if (lookups.security_groups.failure) {
    issues.push_back(*lookups.security_groups.failure);
    groups = fallback_security_groups(in);
  } else {
    groups = sorted_groups(security_group_entries(list_of(lookups.security_groups.value)));
  }

  std::vector<const Json*> found_volumes;
  // On failure found_volumes stays empty, but the mappings below are still walked, so volumes can
  // be listed from what the instance says about them.
  if (lookups.volumes.failure) {
    issues.push_back(*lookups.volumes.failure);
  } else {
    found_volumes = list_of(lookups.volumes.value);
  }
  const auto root_device = text(in, "rootDeviceName");
  Json volumes = Json::array();
  for (const Json* mapping : items(in, "blockDeviceMapping")) {
    // A mapping for which volume_entry yields nothing is left out; the others keep the order of
    // the mappings.
    if (auto v = volume_entry(*mapping, found_volumes, root_device)) volumes.push_back(std::move(*v));
  }

  // Null both when the lookup failed and when EC2 had no entry; only the failure leaves a sentence
  // in issues.
  Json status = nullptr;
  if (lookups.status.failure) {
    issues.push_back(*lookups.status.failure);
  } else if (lookups.status.value.is_object()) {
    status = status_checks(lookups.status.value);
  }

  Json nics = Json::array();
  for (const Json* nic : items(in, "networkInterfaceSet")) {
    if (auto n = network_interface_entry(*nic)) nics.push_back(std::move(*n));
  }

  // Each of these nested objects may be absent, and the pointer is then null; the members read
  // from it below test it first and become null themselves.
  const Json* placement = child(in, "placement");
  const Json* cpu = child(in, "cpuOptions");
  const Json* imds = child(in, "metadataOptions");
  const Json* reason = child(in, "stateReason");
  const Json* profile = child(in, "iamInstanceProfile");
  const Json* monitoring = child(in, "monitoring");
  const Json* hibernation = child(in, "hibernationOptions");

  Json j = Json::object();
  j["id"] = id;
  j["arn"] = or_null(instance_arn(region, found.owner_id, id));
  // Less strict than the ARN: an owner such as "abc" is shown here as sent while "arn" is null.
  // Only an empty one is turned into null.
  j["ownerId"] = or_null(found.owner_id && !found.owner_id->empty() ? found.owner_id : std::nullopt);
  j["name"] = or_null(name_tag(in));
  j["state"] = instance_state_name(child(in, "instanceState"));
  j["stateReason"] = reason ? or_null(nonempty_text(*reason, "message")) : Json(nullptr);
  j["stateTransitionReason"] = or_null(nonempty_text(in, "reason"));
  j["instanceType"] = or_null(text(in, "instanceType"));
  j["availabilityZone"] = placement ? or_null(nonempty_text(*placement, "availabilityZone")) : Json(nullptr);
  j["tenancy"] = placement ? or_null(text(*placement, "tenancy")) : Json(nullptr);
  j["privateIp"] = or_null(nonempty_text(in, "privateIpAddress"));
  j["privateDns"] = or_null(nonempty_text(in, "privateDnsName"));
  j["publicIp"] = or_null(nonempty_text(in, "ipAddress"));
  j["publicDns"] = or_null(nonempty_text(in, "dnsName"));
  j["ipv6Address"] = or_null(nonempty_text(in, "ipv6Address"));
  j["launchTime"] = or_null(time_ms(in, "launchTime"));
  j["platform"] = or_null(nonempty_text(in, "platformDetails"));
  j["architecture"] = or_null(text(in, "architecture"));
  j["imageId"] = or_null(nonempty_text(in, "imageId"));
  j["keyName"] = or_null(nonempty_text(in, "keyName"));
  j["vpcId"] = or_null(nonempty_text(in, "vpcId"));
  j["subnetId"] = or_null(nonempty_text(in, "subnetId"));
  j["iamInstanceProfile"] = profile ? or_null(nonempty_text(*profile, "arn")) : Json(nullptr);
  j["monitoring"] = monitoring ? or_null(text(*monitoring, "state")) : Json(nullptr);
  j["lifecycle"] = or_null(text(in, "instanceLifecycle"));
  j["ebsOptimized"] = or_null(boolean(in, "ebsOptimized"));
  j["enaSupport"] = or_null(boolean(in, "enaSupport"));
  j["sourceDestCheck"] = or_null(boolean(in, "sourceDestCheck"));
  j["rootDeviceName"] = or_null(root_device && !root_device->empty() ? root_device : std::nullopt);
  j["rootDeviceType"] = or_null(text(in, "rootDeviceType"));
  j["virtualizationType"] = or_null(text(in, "virtualizationType"));
  j["bootMode"] = or_null(text(in, "currentInstanceBootMode"));
  j["cpuCores"] = cpu ? or_null(int32(*cpu, "coreCount")) : Json(nullptr);
  j["threadsPerCore"] = cpu ? or_null(int32(*cpu, "threadsPerCore")) : Json(nullptr);
  j["imdsTokens"] = imds ? or_null(text(*imds, "httpTokens")) : Json(nullptr);
  j["imdsHopLimit"] = imds ? or_null(int32(*imds, "httpPutResponseHopLimit")) : Json(nullptr);
  // Compares an optional with true, so a missing object or flag counts as false; unlike the values
  // around it this one is never null.
  j["hibernationConfigured"] = hibernation && boolean(*hibernation, "configured") == true;
  j["tags"] = tag_list(in);
  j["networkInterfaces"] = std::move(nics);
  j["securityGroups"] = std::move(groups);
  j["volumes"] = std::move(volumes);
  j["status"] = std::move(status);
  j["issues"] = std::move(issues);
  return j;
}

}  // namespace calderix::ec2
