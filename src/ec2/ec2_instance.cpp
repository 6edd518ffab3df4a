/*
 * Turns DescribeInstances pages into a capped, sorted list and writes it as JSON. InstanceGatherer
 * walks reservations and their instances, converts each with instance_row and collects the rows
 * until the pages or the room run out. Call add_page until it returns false, then finish once,
 * which moves the rows out. The cap is applied in arrival order and the sort comes afterwards, so
 * a truncated list holds the first rows AWS sent, not the first by name.
 */
#include "ec2/ec2_instance.hpp"

#include <algorithm>

#include "ec2/ec2_fields.hpp"
#include "ec2/ec2_texts.hpp"
#include "core/errors.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::ec2 {

Json to_json(const Ec2InstanceRow& row) {
  Json j = Json::object();
  j["id"] = row.id;
  j["name"] = or_null(row.name);
  j["state"] = row.state;
  j["instanceType"] = or_null(row.instance_type);
  j["availabilityZone"] = or_null(row.availability_zone);
  j["privateIp"] = or_null(row.private_ip);
  j["publicIp"] = or_null(row.public_ip);
  j["launchTime"] = or_null(row.launch_time);
  j["platform"] = or_null(row.platform);
  j["vpcId"] = or_null(row.vpc_id);
  j["subnetId"] = or_null(row.subnet_id);
  return j;
}

Json to_json(const Ec2InstanceList& list) {
  Json rows = Json::array();
  for (const auto& r : list.instances) rows.push_back(to_json(r));
  Json j = Json::object();
  j["region"] = list.region;
  j["instances"] = std::move(rows);
  j["truncated"] = list.truncated;
  return j;
}

std::string parse_instance_id(std::string_view input) {
  const std::string_view t = trim_whitespace(input);
  // The lengths count the "i-" prefix: 2 + 8 = 10 and 2 + 17 = 19. Upper-case digits fail the
  // check.
  const bool shape = t.size() >= 2 && t.substr(0, 2) == "i-" && (t.size() == 10 || t.size() == 19) &&
                     std::all_of(t.begin() + 2, t.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (!shape) throw UserError(kInvalidInstanceId);
  return std::string(t);
}

std::string instance_state_name(const Json* state) {
  if (!state) return "unknown";
  auto name = text(*state, "name");
  return name ? *name : std::string("unknown");
}

std::optional<std::string> name_tag(const Json& instance) {
  for (const Json* tag : items(instance, "tagSet")) {
    auto key = text(*tag, "key");
    if (!key || *key != "Name") continue;
    // The first "Name" tag settles the result even when its value is empty; later tags are not
    // tried.
    return nonempty_text(*tag, "value");
  }
  return std::nullopt;
}

std::optional<Ec2InstanceRow> instance_row(const Json& instance) {
  auto id = text(instance, "instanceId");
  if (!id) return std::nullopt;
  Ec2InstanceRow row;
  row.id = *id;
  row.name = name_tag(instance);
  row.state = instance_state_name(child(instance, "instanceState"));
  // The type is read with text, so an empty element shows as an empty string, while the
  // neighbouring optional texts turn empty into null.
  row.instance_type = text(instance, "instanceType");
  if (const Json* placement = child(instance, "placement")) row.availability_zone = nonempty_text(*placement, "availabilityZone");
  row.private_ip = nonempty_text(instance, "privateIpAddress");
  row.public_ip = nonempty_text(instance, "ipAddress");
  row.launch_time = time_ms(instance, "launchTime");
  row.platform = nonempty_text(instance, "platformDetails");
  row.vpc_id = nonempty_text(instance, "vpcId");
  row.subnet_id = nonempty_text(instance, "subnetId");
  return row;
}

// This order is written out a second time in the sort of finish, so a change to one must be made
// in both. Names such as "Web" and "web" tie once lower-cased, and the id then decides.
bool compare_instance_rows(const Ec2InstanceRow& a, const Ec2InstanceRow& b) {
  if (a.name.has_value() != b.name.has_value()) return a.name.has_value();
  if (a.name) {
    const std::string la = unicode_lower(*a.name);
    const std::string lb = unicode_lower(*b.name);
    if (la != lb) return la < lb;  // std::string compares bytes as unsigned char
  }
  return a.id < b.id;
}

bool InstanceGatherer::add_page(const Json& page) {
  for (const Json* reservation : items(page, "reservationSet")) {
    for (const Json* instance : items(*reservation, "instancesSet")) {
      if (auto row = instance_row(*instance)) rows_.push_back(std::move(*row));
    }
  }
  token_ = nonempty_text(page, "nextToken");
  // With 990 rows held, a page of 20 makes 1,010: the last 10 are cut and the list is marked
  // truncated. Exactly 1,000 rows count as truncated only if a token shows that more pages follow.
  // Either way the result is false, which ends the paging even when a token exists.
  if (rows_.size() >= kMaxListedInstances) {
    truncated_ = token_.has_value() || rows_.size() > kMaxListedInstances;
    rows_.resize(kMaxListedInstances);
    return false;
  }
  return token_.has_value();
}

Ec2InstanceList InstanceGatherer::finish(std::string region) {
  Ec2InstanceList list;
  list.region = std::move(region);
  list.truncated = truncated_;
  list.instances = std::move(rows_);
  rows_.clear();
  // Compare lower-cased names once per row rather than once per comparison.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(list.instances.size());
  for (std::size_t i = 0; i < list.instances.size(); ++i) {
    const auto& r = list.instances[i];
    // An unnamed row gets an empty key only to keep keys and rows at the same index; the
    // comparison tests for a name before it reads a key.
    keys.emplace_back(r.name ? unicode_lower(*r.name) : std::string(), i);
  }
  std::vector<std::size_t> order(list.instances.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Indexes are sorted instead of rows, so that keys[x] still belongs to instances[x] throughout
  // the sort.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    const auto& a = list.instances[x];
    const auto& b = list.instances[y];
    if (a.name.has_value() != b.name.has_value()) return a.name.has_value();
    if (a.name && keys[x].first != keys[y].first) return keys[x].first < keys[y].first;
    return a.id < b.id;
  });
  std::vector<Ec2InstanceRow> sorted;
  sorted.reserve(order.size());
  // The order holds each index once, so no row is moved from twice.
  for (auto i : order) sorted.push_back(std::move(list.instances[i]));
  list.instances = std::move(sorted);
  return list;
}

}  // namespace calderix::ec2
