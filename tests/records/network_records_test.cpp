/*
 * Checks how AWS network descriptions in JSON become typed records: cache endpoints and
 * replication members, the far side of a VPC peering, and a VPC joined with its flow logs. Each
 * test builds small JSON values, passes them to a reader and compares the fields that come back. A
 * record that lacks its identifying field yields no entry, while a missing lesser field leaves an
 * empty value. The VPC reader also takes a map of flow logs, which it changes, so the order of
 * calls on one map matters.
 */
#include <gtest/gtest.h>

#include "records/network_records.hpp"

namespace network_records_test {

using namespace calderix;

TEST(NetworkRecords, EndpointsAndMembers) {
  struct Case {
    Json endpoint;
    std::optional<std::string> host;
    int port;
  };
  // Ports may be text or numbers from 0 to 65535, and hosts come back in lower case. An empty
  // address with port 0 still counts as an endpoint; a missing half does not. The 0 in the refused
  // rows is never compared.
  for (const auto& c : std::vector<Case>{{{{"Address", "Main.Cache.AMAZONAWS.com"}, {"Port", "6379"}}, "main.cache.amazonaws.com", 6379},
                                         {{{"Address", ""}, {"Port", 0}}, "", 0},
                                         {{{"Address", "a"}, {"Port", "65536"}}, std::nullopt, 0},
                                         {{{"Address", "a"}, {"Port", "-1"}}, std::nullopt, 0},
                                         {{{"Address", "a"}}, std::nullopt, 0},
                                         {{{"Port", "1"}}, std::nullopt, 0},
                                         {nullptr, std::nullopt, 0}}) {
    auto got = endpoint_host_port(&c.endpoint);
    EXPECT_EQ(got ? std::optional<std::string>(got->host) : std::nullopt, c.host) << c.endpoint.dump();
    if (got) {
      EXPECT_EQ(got->port, c.port);
    }
  }
  // A null pointer is a separate case from the JSON null in the last row above.
  EXPECT_EQ(endpoint_host_port(nullptr), std::nullopt);

  auto member = replication_member_entry({{"CacheClusterId", "r-001"}, {"CurrentRole", "primary"}, {"ReadEndpoint", {{"Address", "R.X"}}}});
  ASSERT_TRUE(member);
  EXPECT_EQ(member->role, "primary");
  // The endpoint has no port, so it is dropped, yet the member itself is kept.
  EXPECT_FALSE(member->endpoint);
  EXPECT_FALSE(replication_member_entry({{"CurrentRole", "replica"}}));

  const std::map<std::string, std::string, std::less<>> users = {{"u1", "iam"}};
  EXPECT_EQ(user_auth_lookup(users, "u1"), "iam");
  EXPECT_EQ(user_auth_lookup(users, "u2"), std::nullopt);
  EXPECT_EQ(user_auth_lookup({}, "u1"), std::nullopt);
}

TEST(NetworkRecords, PeeringFarSide) {
  const Json connection = {
      {"vpcPeeringConnectionId", "pcx-1"},
      {"requesterVpcInfo", {{"vpcId", "vpc-a"}, {"cidrBlock", "10.0.0.0/16"}, {"ownerId", "111"}}},
      {"accepterVpcInfo", {{"vpcId", "vpc-b"}, {"cidrBlock", "10.1.0.0/16"}, {"cidrBlockSet", Json::array({{{"cidrBlock", "10.1.0.0/16"}}, {{"cidrBlock", "10.2.0.0/16"}}})}}}};
  // Seen from vpc-a the far side is the accepter. Its cidrBlock appears again in cidrBlockSet but
  // is listed once.
  auto from_a = peer_vpc_entry(connection, "vpc-a");
  ASSERT_TRUE(from_a);
  EXPECT_EQ(from_a->vpc_id, "vpc-b");
  EXPECT_EQ(from_a->cidr_blocks, (std::vector<std::string>{"10.1.0.0/16", "10.2.0.0/16"}));
  EXPECT_EQ(from_a->owner, std::nullopt);
  EXPECT_EQ(from_a->label, "");
  auto from_b = peer_vpc_entry(connection, "vpc-b");
  ASSERT_TRUE(from_b);
  // The requester has no cidrBlockSet, so its single cidrBlock is used.
  EXPECT_EQ(from_b->cidr_blocks, (std::vector<std::string>{"10.0.0.0/16"}));
  EXPECT_EQ(from_b->owner, "111");
  EXPECT_FALSE(peer_vpc_entry(connection, "vpc-c"));
  // The near side matches, but there is no far side to describe.
  EXPECT_FALSE(peer_vpc_entry({{"requesterVpcInfo", {{"vpcId", "vpc-a"}}}}, "vpc-a"));
}

namespace {
// vpc_entry accepts this type although it is local to the test, so it must be a template that
// relies on the members it reads.
struct Flow {
  std::string id;
  std::string resource_type;
  std::optional<std::string> unqueryable_reason;
};
}  // namespace

TEST(NetworkRecords, VpcWithItsFlowLogs) {
  std::map<std::string, std::vector<Flow>, std::less<>> flows = {
      {"vpc-1", {{"fl-c", "vpc", std::nullopt}, {"fl-a", "subnet", std::nullopt}, {"fl-b", "vpc", "not in CloudWatch Logs"},
                 {"fl-ab", "vpc", std::nullopt}}}};
  const Json vpc = {{"vpcId", "vpc-1"},
                    {"cidrBlock", "10.9.0.0/16"},
                    {"cidrBlockAssociationSet", Json::array({{{"cidrBlock", "10.0.0.0/16"}}, {{"cidrBlock", "10.1.0.0/16"}}})},
                    {"ipv6CidrBlockAssociationSet", Json::array({{{"ipv6CidrBlock", "2600::/56"}}})},
                    {"tagSet", Json::array({{{"key", "Name"}}, {{"key", "Name"}, {"value", "later"}}})},
                    {"isDefault", "true"}};
  auto entry = vpc_entry(vpc, flows);
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->cidr_blocks, (std::vector<std::string>{"10.0.0.0/16", "10.1.0.0/16", "2600::/56"}));
  EXPECT_EQ(entry->state, "");
  // The first Name tag decides even though it has no value; "later" is not used.
  EXPECT_EQ(entry->name, std::nullopt);
  EXPECT_TRUE(entry->is_default);
  std::vector<std::string> ids;
  for (const auto& f : entry->flow_logs) ids.push_back(f.id);
  // Logs that can be queried come first, among them those of the VPC before the subnet's, then by
  // id. So fl-b is last despite covering the VPC.
  EXPECT_EQ(ids, (std::vector<std::string>{"fl-ab", "fl-c", "fl-a", "fl-b"}));
  auto again = vpc_entry(vpc, flows);
  ASSERT_TRUE(again);
  // The first call moved the logs out of the map, so a second one for the same VPC finds none.
  EXPECT_TRUE(again->flow_logs.empty());
  EXPECT_FALSE(vpc_entry(Json{{"state", "available"}}, flows));
  auto plain = vpc_entry(Json{{"vpcId", "vpc-2"}, {"cidrBlock", "10.5.0.0/16"}, {"state", "pending"}}, flows);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->cidr_blocks, (std::vector<std::string>{"10.5.0.0/16"}));
  EXPECT_EQ(plain->state, "pending");
}

}  // namespace network_records_test
