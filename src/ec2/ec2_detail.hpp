// The instance detail: the instance's own fields, tags, interfaces, security groups, volumes
// and status checks, with the sentences of the lookups that failed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::ec2 {

inline constexpr std::size_t kMaxLookupIds = 200;

// One further lookup: its value (a list of AWS entries, or the status entry or null), or
// the sentence of its failure.
struct LookupOutcome {
  Json value;
  std::optional<std::string> failure;
};

struct Ec2InstanceLookups {
  LookupOutcome security_groups;  // array of DescribeSecurityGroups entries
  LookupOutcome volumes;          // array of DescribeVolumes entries
  LookupOutcome status;           // the first instanceStatusSet entry, or null
};

struct FoundInstance {
  const Json* instance = nullptr;
  std::optional<std::string> owner_id;  // of the reservation holding it, as sent
};

// The first instance of the answer whose id equals `id`, with its reservation's owner.
std::optional<FoundInstance> find_instance(const Json& answer, std::string_view id);

// The distinct security-group ids of the instance and its interfaces, sorted, at most 200.
std::vector<std::string> lookup_group_ids(const Json& instance);
// The EBS volume ids of the block-device mappings in order (duplicates kept), at most 200.
std::vector<std::string> instance_volume_ids(const Json& instance);

// "arn:{partition}:ec2:{region}:{owner}:instance/{id}" when the owner is 12 ASCII digits.
std::optional<std::string> instance_arn(std::string_view region, const std::optional<std::string>& owner,
                                        std::string_view id);

// The status object of one DescribeInstanceStatus entry.
Json status_checks(const Json& entry);

// The whole Ec2InstanceDetail record.
Json instance_detail(const std::string& id, const std::string& region, const FoundInstance& found,
                     const Ec2InstanceLookups& lookups);

}  // namespace calderix::ec2
