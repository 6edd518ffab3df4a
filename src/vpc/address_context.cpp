/*
 * Gathers two lists that put names to addresses outside a VPC. vpc_address_context runs both
 * lookups at the same time and returns their results together. The peering side in turn reads the
 * active peerings and the account-to-profile index side by side, then hands both to
 * peered_vpcs_of, which makes no calls of its own. A lookup without an answer gives an empty list,
 * so one half can be empty while the other is filled.
 */
#include "vpc/address_context.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <fmt/format.h>

#include "core/with_timeout.hpp"
#include "ec2/ec2_fields.hpp"
#include "vpc/vpc_access.hpp"

namespace calderix::vpc {

namespace {

Task<std::optional<Json>> active_peerings(const aws::ServiceClient& ec2) {
  Json params = Json::object();
  params["Filter"] = ec2_filter("status-code", {"active"});
  co_return co_await quiet_call(ec2, "DescribeVpcPeeringConnections", std::move(params));
}

// Any failure becomes an empty index: the peerings are then still listed, with no profile and
// "unknown" in their labels.
Task<s3::mappings::AccountProfiles> account_index(AccountIndex& accounts) {
  try {
    co_return co_await accounts.resolve(false);
  } catch (...) {
  }
  co_return s3::mappings::AccountProfiles{};
}

}  // namespace

// For account 123456789012 and the names default, dev-123456789012, sandbox and prod, the first
// two are skipped and prod (4 bytes) beats sandbox (7).
std::optional<std::string> pick_account_profile(std::string_view account, const std::vector<std::string>& names) {
  const std::string* best = nullptr;
  for (const std::string& name : names) {
    // An empty account must not reach find: an empty string is found in every name, so all of them
    // would be skipped.
    if (name == "default" || (!account.empty() && name.find(account) != std::string::npos)) continue;
    // The strict comparison keeps the earlier of two names of equal length.
    if (!best || name.size() < best->size()) best = &name;
  }
  if (best) return *best;
  if (names.empty()) return std::nullopt;
  return names.front();
}

std::vector<PeeredVpc> peered_vpcs_of(const Json& answer, std::string_view vpc_id,
                                      const s3::mappings::AccountProfiles& index) {
  std::vector<PeeredVpc> out;
  for (const Json* c : ec2::items(answer, "vpcPeeringConnectionSet")) {
    const Json* requester = ec2::child(*c, "requesterVpcInfo");
    const Json* accepter = ec2::child(*c, "accepterVpcInfo");
    if (!requester || !accepter || !requester->is_object() || !accepter->is_object()) continue;
    const Json* other = nullptr;
    // The VPC may have asked for the peering or accepted it, so both sides are compared and the
    // opposite one is kept. A connection that names it on neither side is dropped.
    if (ec2::text(*requester, "vpcId") == vpc_id) other = accepter;
    else if (ec2::text(*accepter, "vpcId") == vpc_id) other = requester;
    if (!other) continue;
    PeeredVpc p;
    p.connection_id = ec2::text(*c, "vpcPeeringConnectionId").value_or("");
    p.account_id = ec2::text(*other, "ownerId");
    p.vpc_id = ec2::text(*other, "vpcId");
    for (const Json* b : ec2::items(*other, "cidrBlockSet")) {
      if (auto cidr = ec2::text(*b, "cidrBlock")) p.cidrs.push_back(*cidr);
    }
    // The single cidrBlock is read only when the set gave nothing, so a range present in both
    // places is not listed twice.
    if (p.cidrs.empty()) {
      if (auto cidr = ec2::text(*other, "cidrBlock")) p.cidrs.push_back(*cidr);
    }
    if (p.account_id) {
      if (auto it = index.find(*p.account_id); it != index.end()) p.profile = pick_account_profile(*p.account_id, it->second);
    }
    // The label uses the first of account, VPC and connection id that is present, for example
    // "Peered VPC 123456789012 (prod)".
    const std::string first = p.account_id ? *p.account_id : p.vpc_id ? *p.vpc_id : p.connection_id;
    p.label = fmt::format("Peered VPC {} ({})", first, p.profile.value_or("unknown"));
    out.push_back(std::move(p));
  }
  return out;
}

Task<std::vector<PeeredVpc>> lookup_peered_vpcs(const aws::ServiceClient& ec2, std::string vpc_id,
                                                AccountIndex& accounts) {
  using namespace asio::experimental::awaitable_operators;
  auto [answer, index] = co_await (active_peerings(ec2) && account_index(accounts));
  if (!answer) co_return std::vector<PeeredVpc>{};
  co_return peered_vpcs_of(*answer, vpc_id, index);
}

Task<std::vector<ServiceRange>> lookup_service_ranges(const aws::ServiceClient& ec2) {
  const std::string region = ec2.region();
  // These names serve twice: as the filter of the request and, below, to find the label of each
  // list that comes back.
  const std::pair<std::string, std::string> table[] = {
      {fmt::format("com.amazonaws.{}.s3", region), "Amazon S3"},
      {fmt::format("com.amazonaws.{}.dynamodb", region), "Amazon DynamoDB"}};
  Json params = Json::object();
  params["Filter"] = ec2_filter("prefix-list-name", {table[0].first, table[1].first});
  auto lists = co_await quiet_call(ec2, "DescribeManagedPrefixLists", std::move(params));
  std::vector<ServiceRange> out;
  if (!lists) co_return out;
  for (const Json* list : ec2::items(*lists, "prefixListSet")) {
    auto id = ec2::text(*list, "prefixListId");
    auto name = ec2::text(*list, "prefixListName");
    if (!id || !name) continue;
    std::string label = "AWS service";
    for (const auto& [entry_name, entry_label] : table) {
      if (entry_name == *name) label = entry_label;
    }
    Json entries_params = Json::object();
    entries_params["PrefixListId"] = *id;
    auto entries = co_await quiet_call(ec2, "GetManagedPrefixListEntries", std::move(entries_params));
    // A list whose entries cannot be read is left out; the ranges gathered from the others stay.
    if (!entries) continue;
    for (const Json* e : ec2::items(*entries, "entrySet")) {
      if (auto cidr = ec2::text(*e, "cidr")) out.push_back({fmt::format("{} ({})", label, region), *cidr});
    }
  }
  co_return out;
}

Task<AddressContext> vpc_address_context(const aws::ServiceClient& ec2, std::string vpc_id, AccountIndex& accounts) {
  using namespace asio::experimental::awaitable_operators;
  // The peerings lookup is a group of its own; on a strand its ends cannot overtake its start-up.
  auto [ranges, peerings] = co_await run_on(co_await asio::this_coro::executor,
                                            lookup_service_ranges(ec2) && lookup_peered_vpcs(ec2, std::move(vpc_id), accounts));
  co_return AddressContext{std::move(ranges), std::move(peerings)};
}

// An absent account, VPC or profile is written as null, so the keys are the same for every
// peering.
Json peered_vpc_json(const PeeredVpc& p) {
  Json cidrs = Json::array();
  for (const auto& c : p.cidrs) cidrs.push_back(c);
  Json j = Json::object();
  j["connectionId"] = p.connection_id;
  j["accountId"] = ec2::or_null(p.account_id);
  j["vpcId"] = ec2::or_null(p.vpc_id);
  j["cidrs"] = std::move(cidrs);
  j["profile"] = ec2::or_null(p.profile);
  j["label"] = p.label;
  return j;
}

}  // namespace calderix::vpc
