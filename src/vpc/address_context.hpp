// What names addresses outside a VPC: the VPCs joined to it by active peering connections
// (with the owner account and the local profile that signs in to it) and the address ranges of
// Amazon S3 and DynamoDB in the region. Neither lookup fails its caller: what AWS refuses is
// simply missing from the lists.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aws/client.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "s3/mappings/profile_accounts.hpp"

namespace calderix::vpc {

struct PeeredVpc {
  std::string connection_id;
  std::optional<std::string> account_id;
  std::optional<std::string> vpc_id;
  std::vector<std::string> cidrs;
  std::optional<std::string> profile;
  std::string label;
};

struct ServiceRange {
  std::string label;  // "Amazon S3 (eu-west-1)"
  std::string cidr;
};

using AccountIndex = s3::mappings::ProfileAccountCache;

// The profile to show for an account: skip "default" and names holding the account id, take the
// shortest of the rest (the earliest of equal length); when all were skipped the first name.
std::optional<std::string> pick_account_profile(std::string_view account, const std::vector<std::string>& names);

// The peered side of each active peering of `vpc_id`, in answer order.
std::vector<PeeredVpc> peered_vpcs_of(const Json& answer, std::string_view vpc_id,
                                      const s3::mappings::AccountProfiles& index);

Task<std::vector<PeeredVpc>> lookup_peered_vpcs(const aws::ServiceClient& ec2, std::string vpc_id,
                                                AccountIndex& accounts);
Task<std::vector<ServiceRange>> lookup_service_ranges(const aws::ServiceClient& ec2);

struct AddressContext {
  std::vector<ServiceRange> ranges;
  std::vector<PeeredVpc> peerings;
};
Task<AddressContext> vpc_address_context(const aws::ServiceClient& ec2, std::string vpc_id, AccountIndex& accounts);

Json peered_vpc_json(const PeeredVpc& p);

}  // namespace calderix::vpc
