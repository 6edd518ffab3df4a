/*
 * Tests the functions that turn EC2 answers, already converted from XML to JSON, into the instance
 * detail record and the state change record. Small helpers for ARNs, protocols, ports and rule
 * peers are checked first. Then a sample instance goes through `find_instance`, whose result is
 * given to `instance_detail` along with the three lookup results, once with all of them failed and
 * once with all answered. No request is sent; the lookups are built by hand.
 */
#include <gtest/gtest.h>

#include "ec2/ec2_detail.hpp"
#include "ec2/ec2_resources.hpp"
#include "ec2/ec2_state.hpp"
#include "ec2/ec2_status.hpp"

namespace ec2_detail_test {

using namespace calderix;
using namespace calderix::ec2;

TEST(Ec2Detail, InstanceArn) {
  // The partition follows from the region: "cn-north-1" gives aws-cn and "us-gov-west-1" gives
  // aws-us-gov.
  EXPECT_EQ(instance_arn("eu-west-1", "123456789012", "i-0123abcd"), "arn:aws:ec2:eu-west-1:123456789012:instance/i-0123abcd");
  EXPECT_EQ(instance_arn("cn-north-1", "123456789012", "i-0123abcd"), "arn:aws-cn:ec2:cn-north-1:123456789012:instance/i-0123abcd");
  EXPECT_EQ(instance_arn("us-gov-west-1", "123456789012", "i-0123abcd"),
            "arn:aws-us-gov:ec2:us-gov-west-1:123456789012:instance/i-0123abcd");
  // The owner must be exactly twelve digits. Eleven digits, a letter in twelfth place, empty text
  // and no owner all give no ARN rather than a malformed one.
  for (std::optional<std::string> owner : {std::optional<std::string>("12345678901"), std::optional<std::string>("12345678901a"),
                                           std::optional<std::string>(""), std::optional<std::string>()}) {
    EXPECT_FALSE(instance_arn("eu-west-1", owner, "i-0123abcd"));
  }
}

TEST(Ec2Detail, PortAndProtocolTexts) {
  struct Case {
    std::optional<std::string> proto;
    std::optional<int> from, to;
    std::string protocol, ports;
  };
  // Protocol "-1" or none means all traffic, so its ports are ignored. A missing end port shows
  // the start alone. For ICMP the two numbers are type and code, with -1 meaning any: 8 and -1
  // give "type 8", 3 and 4 give "type 3 code 4". A number without a known name, such as "50", is
  // shown as it is.
  for (const auto& c : std::vector<Case>{{"-1", 22, 22, "All", "All"},
                                         {std::nullopt, std::nullopt, std::nullopt, "All", "All"},
                                         {"tcp", 22, 22, "TCP", "22"},
                                         {"6", 1024, 2048, "TCP", "1024-2048"},
                                         {"tcp", 0, 65535, "TCP", "All"},
                                         {"udp", 0, 0, "UDP", "0"},
                                         {"udp", 0, std::nullopt, "UDP", "0"},
                                         {"17", 0, 53, "UDP", "0-53"},
                                         {"icmp", 8, -1, "ICMP", "type 8"},
                                         {"1", 3, 4, "ICMP", "type 3 code 4"},
                                         {"icmp", -1, -1, "ICMP", "All"},
                                         {"58", 128, std::nullopt, "ICMPv6", "type 128"},
                                         {"50", std::nullopt, std::nullopt, "50", "All"},
                                         {"sctp", 5, 5, "SCTP", "5"},
                                         {"ICMP", 8, -1, "ICMP", "8--1"},  // capitals are not the ICMP row: the ports rule
                                         {"TCP", 80, 80, "TCP", "80"},
                                         {"", 1, 2, "", "1-2"}}) {
    EXPECT_EQ(protocol_text(c.proto), c.protocol) << c.proto.value_or("(none)");
    EXPECT_EQ(port_text(c.proto, c.from, c.to), c.ports) << c.proto.value_or("(none)");
  }
}

TEST(Ec2Detail, RulePeersInOrder) {
  // The ports are strings because values read from XML arrive as text.
  Json perm = {{"ipProtocol", "tcp"}, {"fromPort", "443"}, {"toPort", "443"},
               {"ipRanges", Json::array({{{"cidrIp", "10.0.0.0/8"}, {"description", "office"}}, {{"cidrIp", "10.1.0.0/16"}}})},
               {"ipv6Ranges", Json::array({{{"cidrIpv6", "::/0"}, {"description", ""}}})},
               {"groups", Json::array({{{"userId", "111122223333"}, {"groupId", "sg-1"}},
                                       {{"userId", "111122223333"}, {"groupId", "sg-2"}, {"groupName", "web"}},
                                       {{"userId", "111122223333"}, {"groupId", "sg-3"}, {"groupName", "x"}, {"vpcPeeringConnectionId", "pcx-1"}},
                                       {{"groupName", "nobody"}}})}};
  Json rules = Json::array();
  // Appends to `rules`, one row for each peer: two IPv4 ranges, one IPv6 range and three groups
  // make six. The group entry without an id gives no row.
  permission_rules("inbound", {&perm}, rules);
  ASSERT_EQ(rules.size(), 6u);
  EXPECT_EQ(rules[0].dump(), R"({"direction":"inbound","protocol":"TCP","ports":"443","peer":"10.0.0.0/8","peerKind":"cidr","description":"office"})");
  EXPECT_EQ(rules[2]["peer"], "::/0");
  // An empty description is treated like a missing one.
  EXPECT_TRUE(rules[2]["description"].is_null());
  // A group without a name is shown as owner/id, and one with a name by its id alone. The third
  // has a name but is reached through a peering connection, so it keeps the owner:
  // "111122223333/sg-3".
  EXPECT_EQ(rules[3]["peer"], "111122223333/sg-1");
  EXPECT_EQ(rules[4]["peer"], "sg-2");
  EXPECT_EQ(rules[5]["peer"], "111122223333/sg-3");
  EXPECT_EQ(rules[5]["peerKind"], "securityGroup");
}

namespace {

// One instance with deliberate gaps: numbers and booleans as text, a tag without a value and one
// without a key, a group that only the network interface mentions, and a second address without
// the `primary` field.
Json sample_instance() {
  return Json::parse(R"({
    "instanceId": "i-0123456789abcdef0", "instanceState": {"code": "16", "name": "running"},
    "privateDnsName": null, "instanceType": "t3.micro", "rootDeviceName": "/dev/xvda",
    "placement": {"availabilityZone": "eu-west-1a", "tenancy": "default"},
    "hibernationOptions": {"configured": "false"},
    "tagSet": [{"key": "b", "value": "1"}, {"key": "A", "value": "2"}, {"key": "a"}, {"value": "no key"}],
    "groupSet": [{"groupId": "sg-b", "groupName": "web"}],
    "networkInterfaceSet": [{"networkInterfaceId": "eni-1", "groupSet": [{"groupId": "sg-a"}],
       "attachment": {"deviceIndex": "0", "deleteOnTermination": "true"},
       "privateIpAddressesSet": [{"privateIpAddress": "10.0.0.1", "primary": "true"}, {"privateIpAddress": "10.0.0.2"},
                                 {"privateIpAddress": "10.0.0.3", "primary": "false"}]}],
    "blockDeviceMapping": [{"deviceName": "/dev/xvda", "ebs": {"volumeId": "vol-1", "status": "attached"}},
                           {"deviceName": "/dev/sdb", "ebs": {"volumeId": "vol-2", "status": "attached"}}]
  })");
}

}  // namespace

TEST(Ec2Detail, AllLookupsRefusedStillAnswersTheInstance) {
  // The owner is stored on the reservation, not on the instance. The first reservation holds
  // another instance with another owner, so taking the wrong one would show up in the ARN.
  Json answer = {{"reservationSet", Json::array({{{"ownerId", "999999999999"}, {"instancesSet", Json::array({{{"instanceId", "i-00000000"}}})}},
                                                 {{"ownerId", "123456789012"}, {"instancesSet", Json::array({sample_instance()})}}})}};
  auto found = find_instance(answer, "i-0123456789abcdef0");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->owner_id, "123456789012");
  // The ids to look up combine the groups of the instance and of its interfaces, in sorted order.
  EXPECT_EQ(lookup_group_ids(*found->instance), (std::vector<std::string>{"sg-a", "sg-b"}));
  EXPECT_EQ(instance_volume_ids(*found->instance), (std::vector<std::string>{"vol-1", "vol-2"}));

  // A failed lookup is a null value with a sentence. The detail must still be complete, built from
  // the instance alone, with the sentences collected in `issues`.
  Ec2InstanceLookups lookups{{nullptr, "groups sentence"}, {nullptr, "volumes sentence"}, {nullptr, "status sentence"}};
  Json d = instance_detail("i-0123456789abcdef0", "eu-west-1", *found, lookups);
  EXPECT_EQ(d["arn"], "arn:aws:ec2:eu-west-1:123456789012:instance/i-0123456789abcdef0");
  EXPECT_EQ(d["issues"], Json::array({"groups sentence", "volumes sentence", "status sentence"}));
  EXPECT_TRUE(d["status"].is_null());
  EXPECT_TRUE(d["privateDns"].is_null());
  EXPECT_FALSE(d["hibernationConfigured"].get<bool>());
  // The tag without a key is dropped, and a missing value becomes empty text.
  EXPECT_EQ(d["tags"].dump(), R"([{"key":"A","value":"2"},{"key":"a","value":""},{"key":"b","value":"1"}])");
  // "sg-b" has its name from the instance record. "sg-a" was seen only on the interface, without a
  // name, so everything but its id is null.
  EXPECT_EQ(d["securityGroups"].dump(),
            R"([{"id":"sg-a","name":null,"description":null,"vpcId":null,"arn":null,"rules":[]},)"
            R"({"id":"sg-b","name":"web","description":null,"vpcId":null,"arn":null,"rules":[]}])");
  ASSERT_EQ(d["volumes"].size(), 2u);
  // The root volume is found by comparing device names: "/dev/xvda" is also the `rootDeviceName`.
  // This works without the volume lookup, but the size does not.
  EXPECT_TRUE(d["volumes"][0]["root"].get<bool>());
  EXPECT_TRUE(d["volumes"][0]["sizeGib"].is_null());
  // An address counts as secondary unless it is marked primary, so the one without the field is
  // included.
  EXPECT_EQ(d["networkInterfaces"][0]["secondaryPrivateIps"], Json::array({"10.0.0.2", "10.0.0.3"}));
  EXPECT_EQ(d["networkInterfaces"][0]["deviceIndex"], 0);
  std::vector<std::string> keys;
  for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
  // Fixes the number of fields and the two ends of their order. Adding a field to the record means
  // changing this count.
  EXPECT_EQ(keys.size(), 43u);
  EXPECT_EQ(keys.front(), "id");
  EXPECT_EQ(keys.back(), "issues");
}

TEST(Ec2Detail, FoundGroupsSortedByNameUnnamedFirstAndStatus) {
  // This reservation has no owner, so the ARN below is null.
  Json answer = {{"reservationSet", Json::array({{{"instancesSet", Json::array({sample_instance()})}}})}};
  auto found = find_instance(answer, "i-0123456789abcdef0");
  // With a group lookup that answered, the list is built from its result, so "sg-3" appears
  // although the instance does not mention it. The entry without an id is dropped, leaving three:
  // the unnamed one first, then "db" and "web".
  Json groups = Json::array({{{"groupId", "sg-1"}, {"groupName", "web"}}, {{"groupId", "sg-2"}, {"groupName", "db"}},
                             {{"groupId", "sg-3"}, {"groupDescription", ""}}, {{"groupName", "no id"}}});
  // Only "vol-2" is answered. "vol-1" stays in the list from the device mapping with a null size,
  // and the unknown type "gp9" is passed through unchanged.
  Json volumes = Json::array({{{"volumeId", "vol-2"}, {"size", "8"}, {"volumeType", "gp9"}, {"status", "in-use"}}});
  Json status = Json::parse(R"({"systemStatus": {"status": "ok"},
     "instanceStatus": {"status": "impaired", "details": [{"name": "reachability", "status": "failed", "impairedSince": "2024-01-01T00:00:00Z"}]},
     "eventsSet": [{"instanceEventId": "", "description": "retire", "notBefore": "2024-02-01T00:00:00.000Z"}, {"code": "system-reboot"}]})");
  Json d = instance_detail("i-0123456789abcdef0", "eu-west-1", *found, {{groups, {}}, {volumes, {}}, {status, {}}});
  EXPECT_EQ(d["issues"], Json::array());
  EXPECT_TRUE(d["arn"].is_null());
  ASSERT_EQ(d["securityGroups"].size(), 3u);
  EXPECT_EQ(d["securityGroups"][0]["id"], "sg-3");
  EXPECT_TRUE(d["securityGroups"][0]["description"].is_null());
  EXPECT_EQ(d["securityGroups"][1]["name"], "db");
  EXPECT_EQ(d["volumes"][1]["sizeGib"], 8);
  EXPECT_EQ(d["volumes"][1]["volumeType"], "gp9");
  EXPECT_TRUE(d["volumes"][0]["sizeGib"].is_null());
  // Times become milliseconds with or without a fraction in the text: 2024-01-01 is 1704067200000.
  // An empty event id becomes null, but a missing code becomes empty text. The absent EBS status
  // gives null with an empty detail list.
  EXPECT_EQ(d["status"].dump(),
            R"({"systemStatus":"ok","systemDetails":[],"instanceStatus":"impaired","instanceDetails":[{"name":"reachability","status":"failed","impairedSince":1704067200000}],)"
            R"("ebsStatus":null,"ebsDetails":[],"events":[{"id":null,"code":"","description":"retire","notBefore":1706745600000,"notAfter":null},)"
            R"({"id":null,"code":"system-reboot","description":null,"notBefore":null,"notAfter":null}]})");
}

TEST(Ec2State, StateChangeEntry) {
  // The first entry has no id and must not be taken for the wanted one. A state name is passed on
  // even if unknown, such as "warming", and a previous state with only a code stays null because
  // the code is not translated.
  Json changes = Json::array({{{"currentState", {{"name", "pending"}}}},
                              {{"instanceId", "i-0123abcd"}, {"currentState", {{"name", "warming"}}}, {"previousState", {{"code", "80"}}}}});
  EXPECT_EQ(to_json(state_change_entry(&changes, "i-0123abcd")).dump(),
            R"({"instanceId":"i-0123abcd","previousState":null,"currentState":"warming"})");
  // With no list of changes at all, the record still carries the requested id, with both states
  // null.
  EXPECT_EQ(to_json(state_change_entry(nullptr, "i-0123abcd")).dump(),
            R"({"instanceId":"i-0123abcd","previousState":null,"currentState":null})");
}

}  // namespace ec2_detail_test
