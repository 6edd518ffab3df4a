// The network map's pure parts: interface classification, peer naming, port names, address
// classes, the direction queries and the folding of their rows, and the records' JSON.
#include <gtest/gtest.h>

#include "vpc/interface_inventory.hpp"
#include "vpc/map_rows.hpp"
#include "vpc/network_interface.hpp"
#include "vpc/network_map.hpp"

namespace map_rows_test {

using namespace calderix;
using namespace calderix::vpc;

namespace {

// Cells left out of the list are absent from the Row, which is how the tests below stand for a
// query answer without that column.
Row row(std::initializer_list<std::pair<const std::string, std::string>> cells) { return Row(cells); }

}  // namespace

TEST(NetworkInterfaceKind, RowsInOrder) {
  struct Case {
    const char* type;
    std::string description;
    std::optional<std::string> requester;
    std::optional<std::string> instance;
    const char* kind;
    std::string label;
  };
  // A hyphen and a UUID-shaped tail, which the label drops, leaving "Lambda resize". The name
  // "short" has no such tail and stays whole.
  const std::string lambda_id = "-3f2a1b4c-5d6e-7f80-9a1b-2c3d4e5f6a7b";
  // Longer than the 60 characters a fallback label keeps. The case with an accented letter in
  // front keeps 59 x's after it: the cut counts characters, not the 61 bytes they take in UTF-8.
  const std::string eighty(80, 'x');
  // The order of the rules shows where two could match: the amazon-ecs requester beats an
  // ElastiCache description, and a transit gateway type beats an instance id. A trailing space
  // loses the NAT gateway's id but not its kind, a prefix one letter short gives "other", and
  // amazon-rds-x does not pass for amazon-rds. An ELB name starting with net, app or gwy gives
  // NLB, ALB or GWLB, and one without slashes gives CLB.
  const Case cases[] = {
      {"natGateway", "Interface for NAT Gateway nat-0abc", {}, {}, "nat-gateway", "NAT gateway nat-0abc"},
      {"natGateway", "", {}, {}, "nat-gateway", "NAT gateway"},
      {"interface", "Interface for NAT Gateway nat-0abc ", {}, {}, "nat-gateway", "NAT gateway"},
      {"interface", "Interface for NAT Gatewa", {}, {}, "other", "Interface for NAT Gatewa"},
      {"interface", "ELB net/orders-nlb/1a2b3c", {}, {}, "load-balancer", "NLB orders-nlb"},
      {"interface", "ELB gwy/inspect/1a2b", {}, {}, "load-balancer", "GWLB inspect"},
      {"interface", "ELB app/orders-alb", {}, {}, "load-balancer", "ALB orders-alb"},
      {"interface", "ELB xyz/a/b", {}, {}, "load-balancer", "Load balancer xyz/a/b"},
      {"interface", "ELB orders-web", {}, {}, "load-balancer", "CLB orders-web"},
      {"lambda", "AWS Lambda VPC ENI-resize" + lambda_id, {}, {}, "lambda", "Lambda resize"},
      {"interface", "AWS Lambda VPC ENI-short", {}, {}, "lambda", "Lambda short"},
      {"interface", "AWS Lambda VPC ENI", {}, {}, "lambda", "Lambda"},
      {"lambda", "anything", {}, {}, "lambda", "Lambda"},
      {"vpc_endpoint", "VPC Endpoint Interface vpce-0a1b", {}, {}, "vpc-endpoint", "VPC endpoint vpce-0a1b"},
      {"gateway_load_balancer_endpoint", "", {}, {}, "vpc-endpoint", "VPC endpoint"},
      {"interface", "arn:aws:ecs:eu-west-1:1:attachment/x", {}, {}, "ecs-task", "ECS task"},
      {"interface", "ElastiCache orders-001", std::string("amazon-ecs"), {}, "ecs-task", "ECS task"},
      {"interface", "RDSNetworkInterface", {}, {}, "rds", "RDS database"},
      {"interface", "", std::string("amazon-rds"), {}, "rds", "RDS database"},
      {"interface", "", std::string("amazon-rds-x"), {}, "other", "Unattached interface"},
      {"interface", "ElastiCache orders-001", {}, {}, "elasticache", "ElastiCache orders-001"},
      {"interface", "EFS mount target for fs-0123 (fsmt-4567)", {}, {}, "efs", "EFS fs-0123"},
      {"transit_gateway", "", {}, std::string("i-1"), "transit-gateway", "Transit gateway attachment"},
      {"interface", "aws-K8S-i-0abc", {}, std::string("i-0abc"), "eks-node", "EKS node i-0abc"},
      {"interface", "aws-K8S-i-0abc", {}, {}, "other", "aws-K8S-i-0abc"},
      {"interface", "primary", {}, std::string("i-0abc"), "ec2", "EC2 i-0abc"},
      {"interface", eighty, {}, {}, "other", std::string(60, 'x')},
      {"interface", "\u00e9" + eighty, {}, {}, "other", "\u00e9" + std::string(59, 'x')},
      {"interface", "", {}, {}, "other", "Unattached interface"},
  };
  for (const Case& c : cases) {
    auto [kind, label] = classify_network_interface(c.type, c.description, c.requester, c.instance);
    EXPECT_EQ(kind, c.kind) << c.description;
    EXPECT_EQ(label, c.label) << c.description;
  }
}

TEST(NetworkPeerNaming, PortsCidrsAndAddressClasses) {
  // QUIC needs the exact spelling "UDP", so "udp" falls back to HTTPS. NTP needs UDP, 22 has no
  // name under UDP, and 53 is DNS under both "UDP" and "6". 65536 + 443 is 65979, whose low 16
  // bits are 443, hence HTTPS.
  const std::tuple<std::uint32_t, const char*, std::optional<std::string>> ports[] = {
      {443, "UDP", "QUIC"}, {443, "TCP", "HTTPS"}, {443, "udp", "HTTPS"}, {123, "TCP", std::nullopt},
      {123, "UDP", "NTP"},  {22, "UDP", std::nullopt}, {53, "UDP", "DNS"}, {53, "6", "DNS"},
      {65536 + 443, "TCP", "HTTPS"}, {8443, "TCP", std::nullopt}};
  for (const auto& [port, protocol, name] : ports) EXPECT_EQ(well_known_port_name(port, protocol), name) << port;

  const std::tuple<const char*, const char*, bool> cidrs[] = {
      {"10.0.0.7/24", "10.0.0.200", true}, {"0.0.0.0/0", "8.8.8.8", true},   {"10.0.0.0/8", "11.0.0.1", false},
      {"10.0.0.0", "10.0.0.1", false},     {"10.0.0.0/33", "10.0.0.1", false}, {"10.0.0.0/+8", "10.9.9.9", true},
      {"10.0.0.0/8", "fe80::1", false},    {"x/8", "10.0.0.1", false},        {"52.219.168.0/21", "52.219.170.10", true}};
  for (const auto& [cidr, address, inside] : cidrs) EXPECT_EQ(ipv4_cidr_contains(cidr, address), inside) << cidr;

  const std::pair<const char*, bool> privates[] = {
      {"100.64.0.1", true}, {"172.16.0.1", true},  {"172.31.255.255", true}, {"169.254.169.254", true}, {"fd00::1", true},
      {"::1", true},        {"fe80::1", true},     {"100.128.0.1", false},   {"172.32.0.1", false},      {"8.8.8.8", false},
      {"2001:db8::1", false}, {"::ffff:10.0.0.1", false}, {"-", false},      {"192.169.0.1", false}};
  for (const auto& [address, is_private] : privates) EXPECT_EQ(is_private_address(address), is_private) << address;

  // Rule order: interface, then AWS service range, then peering, then address class.
  PortMap ports443;
  ports443[{443, "TCP", "outbound"}] = NetworkPeerPort{443, "TCP", "HTTPS", "outbound", 1, 2, 3, 4, 5, 0};
  std::vector<std::pair<std::string, PortMap>> peers = {
      {"10.0.0.5", ports443}, {"52.219.170.10", {}}, {"10.1.4.4", {}}, {"10.9.9.9", {}}, {"8.8.8.8", {}}, {"fd00::1", {}}};
  InterfaceMap interfaces = {{"10.0.0.5", {"nat-gateway", "NAT gateway nat-0abc", "eni-0a", std::nullopt}}};
  std::vector<ServiceRange> ranges = {{"Amazon S3 (eu-west-1)", "52.219.168.0/21"}, {"Second", "52.219.0.0/16"},
                                      {"Amazon S3 (eu-west-1)", "10.1.4.0/24"}};
  std::vector<PeeredVpc> peerings = {{"pcx-1", "444455556666", "vpc-0b", {"10.1.0.0/16", "10.9.0.0/16"}, std::nullopt,
                                      "Peered VPC 444455556666 (unknown)"}};
  DomainIndex domains = {{"52.219.170.10", {"assets.s3.amazonaws.com"}}};
  // peers is moved from here and must not be read again. The results come back in its order, so
  // the checks below go by index.
  const auto named = classify_peer(std::move(peers), interfaces, ranges, peerings, domains);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"nat-gateway", "NAT gateway nat-0abc"}, {"aws-service", "Amazon S3 (eu-west-1)"},
      {"aws-service", "Amazon S3 (eu-west-1)"}, {"peer", "Peered VPC 444455556666 (unknown)"},
      {"internet", "Internet"},                 {"private", "Private address fd00::1"}};
  // This has to stop the test, because the loop would index past the end of expected if more peers
  // came back.
  ASSERT_EQ(named.size(), expected.size());
  for (std::size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(named[i].kind, expected[i].first) << named[i].address;
    EXPECT_EQ(named[i].label, expected[i].second) << named[i].address;
  }
  EXPECT_EQ(named[0].interface_id, "eni-0a");
  EXPECT_EQ(named[0].ports.size(), 1u);
  EXPECT_EQ(named[1].domains, std::vector<std::string>{"assets.s3.amazonaws.com"});
  EXPECT_FALSE(named[4].interface_id);
}

TEST(NetworkMapRows, DirectionQueriesAndFolding) {
  const std::vector<std::string> fields = {"version", "account-id", "interface-id", "srcaddr", "dstaddr",
                                           "srcport", "dstport",    "protocol",     "packets", "bytes",
                                           "start",   "end",        "action",       "log-status"};
  const auto queries = build_direction_queries(fields, {"10.0.1.5", "10.0.2.7"});
  ASSERT_EQ(queries.size(), 4u);
  EXPECT_EQ(queries[0].name, "out_sent");
  // A destination port below 32768 is required, so a packet going back to a client's port 40000 is
  // left out. Renaming dstaddr and dstport to peer and port gives the rows the column names that
  // merge_direction_rows reads.
  EXPECT_EQ(queries[0].text,
            "parse @message \"* * * * * * * * * * * * * *\" as version, accountid, interfaceid, srcaddr, dstaddr, "
            "srcport, dstport, protocol, packets, bytes, start, end, action, logstatus\n"
            "| filter action = \"ACCEPT\" or action = \"REJECT\"\n"
            "| filter srcaddr in [\"10.0.1.5\", \"10.0.2.7\"] and dstport < 32768\n"
            "| stats sum(bytes) as totalbytes, sum(packets) as totalpackets, count(*) as flows by dstaddr as peer, "
            "dstport as port, protocol, action\n"
            "| sort totalbytes desc\n"
            "| limit 5000");
  // Here the remote end is srcaddr, and srcport must also be 32768 or more: a packet from 40000 to
  // 8080 passes, one from 443 to 8080 does not.
  EXPECT_NE(queries[2].text.find("| filter dstaddr in [\"10.0.1.5\", \"10.0.2.7\"] and dstport < 32768 and srcport >= "
                                 "32768\n| stats sum(bytes) as totalbytes, sum(packets) as totalpackets, count(*) as "
                                 "flows by srcaddr as peer, dstport as port"),
            std::string::npos);
  EXPECT_EQ(queries[3].name, "in_sent");
  EXPECT_EQ(dns_lookup_query({"10.0.1.5", "10.0.1.6", "10.0.1.7", "10.0.1.8"}),
            "filter srcaddr in [\"10.0.1.5\", \"10.0.1.6\", \"10.0.1.7\", \"10.0.1.8\"]\n"
            "| fields answers.0.Rdata as answer\n| stats count(*) as lookups by query_name, answer, rcode\n"
            "| sort lookups desc\n| limit 1000");

  // Three of the seven out_sent rows must vanish: a peer that is one of the addresses passed to
  // the merge, a "-" peer and a port that is not a number. The others test lenient numbers: 1.5e3
  // is 1500, 12.9 is cut to 12, "+0" is port 0, and -5 bytes become 0.
  std::vector<DirectionRows> results = {
      {"out_sent",
       {row({{"peer", "10.0.0.9"}, {"port", "443"}, {"protocol", "6"}, {"action", "ACCEPT"}, {"totalbytes", "1000"},
             {"totalpackets", "10"}, {"flows", "3"}}),
        row({{"peer", "10.0.0.9"}, {"port", "443"}, {"protocol", "6"}, {"action", "REJECT"}, {"totalbytes", "1.5e3"},
             {"totalpackets", "12.9"}, {"flows", "4"}}),
        row({{"peer", "10.0.1.5"}, {"port", "80"}, {"totalbytes", "5"}}),
        row({{"peer", "-"}, {"port", "80"}}),
        row({{"peer", "10.0.0.9"}, {"port", "x"}}),
        row({{"peer", "10.0.0.9"}, {"port", "+0"}, {"protocol", "1"}, {"totalbytes", "-5"}, {"flows", "word"}}),
        row({{"peer", "10.0.0.9"}, {"port", "53"}, {"protocol", "58"}})}},
      {"out_received",
       {row({{"peer", "10.0.0.9"}, {"port", "443"}, {"protocol", "6"}, {"action", "REJECT"}, {"totalbytes", "5000"},
             {"flows", "2"}})}},
      {"in_received",
       {row({{"peer", "10.0.0.9"}, {"port", "8080"}, {"protocol", "6"}, {"totalbytes", "1e30"}, {"flows", "1"}})}},
      {"in_sent", {}},
  };
  const PeerMap peers = merge_direction_rows(results, {"10.0.1.5", "10.0.2.7"});
  ASSERT_EQ(peers.size(), 1u);
  const PortMap& p = peers.at("10.0.0.9");
  ASSERT_EQ(p.size(), 4u);
  // The map is ordered by port first, giving 0, 53, 443 and 8080, and the increments below rely on
  // that.
  auto it = p.begin();
  EXPECT_EQ(it->second.port, 0u);
  EXPECT_EQ(it->second.protocol, "ICMP");
  EXPECT_EQ(it->second.bytes_sent, 0u);
  ++it;
  EXPECT_EQ(it->second.protocol, "58");
  EXPECT_EQ(it->second.port_name, "DNS");
  ++it;
  const NetworkPeerPort& https = it->second;
  EXPECT_EQ(https.direction, "outbound");
  // The two sent rows add up: 1000 + 1500 bytes, 10 + 12 packets and 3 + 4 flows, of which the
  // REJECT row's 4 are rejected. The out_received row adds its 5000 bytes but not its 2 flows, or
  // the two directions of the same traffic would both be counted as flows.
  EXPECT_EQ(https.bytes_sent, 2500u);
  EXPECT_EQ(https.bytes_received, 5000u);
  EXPECT_EQ(https.packets_sent, 22u);
  EXPECT_EQ(https.flows, 7u);
  EXPECT_EQ(https.rejected_flows, 4u);
  ++it;
  EXPECT_EQ(it->second.direction, "inbound");
  EXPECT_EQ(it->second.port, 8080u);
  // 1e30 does not fit in 64 bits, so the count stops at the largest value instead of wrapping
  // round.
  EXPECT_EQ(it->second.bytes_received, std::numeric_limits<std::uint64_t>::max());

  // The trailing dot goes before names are compared, so the first two rows fold into one: 5 + 2
  // lookups, the SERVFAIL row's 2 as failures, and the shared address once. An answer that is a
  // host name adds no address. "..." shrinks to the empty name, which keeps an entry, and the row
  // without query_name adds no further one.
  const DomainMap domains = merge_dns_rows({
      row({{"query_name", "api.example.com."}, {"rcode", "NOERROR"}, {"lookups", "5"}, {"answer", "10.1.2.3"}}),
      row({{"query_name", "api.example.com"}, {"rcode", "SERVFAIL"}, {"lookups", "2"}, {"answer", "10.1.2.3"}}),
      row({{"query_name", "cdn.example.com"}, {"lookups", "1"}, {"answer", "edge.example.net."}}),
      row({{"query_name", "..."}, {"lookups", "1"}}),
      row({{"lookups", "9"}}),
  });
  ASSERT_EQ(domains.size(), 3u);
  const NetworkDomain& api = domains.at("api.example.com");
  EXPECT_EQ(api.lookups, 7u);
  EXPECT_EQ(api.failures, 2u);
  EXPECT_EQ(api.addresses, std::vector<std::string>{"10.1.2.3"});
  EXPECT_TRUE(domains.at("cdn.example.com").addresses.empty());
  EXPECT_TRUE(domains.contains(""));
}

TEST(NetworkMapParts, TasksResolverProfilesAndRecords) {
  // Type and detail names are compared with case, which drops eni-3 and eni-4, and the attachment
  // without details is skipped. eni-5 stays although its address is empty, but the capital in
  // "Service:api" leaves it without a service.
  const Json tasks = Json::parse(R"([
    {"group":"service:web","attachments":[
      {"type":"ElasticNetworkInterface","details":[{"name":"networkInterfaceId","value":"eni-1"},{"name":"privateIPv4Address","value":"10.0.0.1"}]},
      {"type":"ElasticNetworkInterface","details":[{"name":"networkInterfaceId","value":"eni-2"},{"name":"privateIPv4Address","value":"10.0.0.2"}]},
      {"type":"elasticNetworkInterface","details":[{"name":"networkInterfaceId","value":"eni-3"},{"name":"privateIPv4Address","value":"10.0.0.3"}]},
      {"type":"ElasticNetworkInterface","details":[{"name":"networkinterfaceid","value":"eni-4"},{"name":"privateIPv4Address","value":"10.0.0.4"}]},
      {"type":"ElasticNetworkInterface"}]},
    {"group":"Service:api","attachments":[{"type":"ElasticNetworkInterface","details":[{"name":"networkInterfaceId","value":"eni-5"},{"name":"privateIPv4Address","value":""}]}]},
    {"attachments":[]}])");
  const auto found = collect_task_interfaces(std::vector<Json>(tasks.begin(), tasks.end()));
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[1].interface_id, "eni-2");
  EXPECT_EQ(found[1].service, "web");
  EXPECT_EQ(found[2].address, "");
  EXPECT_FALSE(found[2].service);

  // Trailing ":*" parts are stripped, two of them as well as one; the S3 ARN holds no log group
  // and gives nothing.
  const std::pair<const char*, std::optional<std::string>> arns[] = {
      {"arn:aws:logs:eu-west-1:1:log-group:/aws/route53/vpc-queries:*", "/aws/route53/vpc-queries"},
      {"arn:aws:logs:eu-west-1:1:log-group:resolver-logs", "resolver-logs"},
      {"arn:aws:logs:eu-west-1:1:log-group:doubled:*:*", "doubled"},
      {"arn:aws:s3:::dns-archive", std::nullopt}};
  for (const auto& [arn, group] : arns) EXPECT_EQ(resolver_log_group(arn), group) << arn;

  struct Pick {
    std::vector<std::string> names;
    std::optional<std::string> chosen;
  };
  // Each choice here is the shortest name in its list, and a tie goes to the one listed first: bb
  // beats aa although aa sorts earlier. An empty list gives no profile.
  const Pick picks[] = {
      {{"default", "ops-111122223333", "prod"}, "prod"},
      {{"default"}, "default"},
      {{"Default", "production"}, "Default"},
      {{"bb", "aa", "ccc"}, "bb"},
      {{"a-111122223333", "b-111122223333"}, "a-111122223333"},
      {{}, std::nullopt},
  };
  for (const Pick& p : picks) EXPECT_EQ(pick_account_profile("111122223333", p.names), p.chosen);

  // A "service:" group decides first, even when the name after it is empty, which leaves two
  // spaces in the label. Otherwise the label shows what follows the last slash of the task
  // definition, the whole text if it has no slash, and the word "task" if there is no definition.
  const std::pair<const char*, const char*> labels[] = {
      {R"({"group":"service:web","taskDefinitionArn":"arn:aws:ecs:r:1:task-definition/web:6"})", "ECS web (stopped task)"},
      {R"({"group":"service:"})", "ECS  (stopped task)"},
      {R"({"group":"family:batch","taskDefinitionArn":"arn:aws:ecs:r:1:task-definition/batch:3"})",
       "ECS task batch:3 (stopped)"},
      {R"({"group":"family:batch"})", "ECS task task (stopped)"},
      {R"({"taskDefinitionArn":"plain"})", "ECS task plain (stopped)"}};
  for (const auto& [task, label] : labels) EXPECT_EQ(stopped_task_label(Json::parse(task)), label);

  EcsNetworkMap map;
  map.service = "web";
  map.range_minutes = 60;
  // JSON has no infinity, so this value has to come out as null.
  map.bytes_scanned = std::numeric_limits<double>::infinity();
  // The counters run from 1 to 6 so that two swapped fields would show in the JSON.
  NetworkPeer peer{"8.8.8.8", "internet", "Internet", std::nullopt, std::nullopt,
                   {NetworkPeerPort{53, "UDP", std::nullopt, "outbound", 1, 2, 3, 4, 5, 6}}, {}};
  map.peers.push_back(peer);
  map.domains.push_back({"a.example", 2, 1, {}});
  EXPECT_EQ(network_map_json(map).dump(),
            R"({"service":"web","taskAddresses":[],"vpcId":null,"rangeMinutes":60,"flowLog":null,"flowLogIssue":null,)"
            R"("dnsLog":null,"dnsIssue":null,"peers":[{"address":"8.8.8.8","kind":"internet","label":"Internet",)"
            R"("interfaceId":null,"ecsService":null,"ports":[{"port":53,"protocol":"UDP","portName":null,)"
            R"("direction":"outbound","bytesSent":1,"bytesReceived":2,"packetsSent":3,"packetsReceived":4,"flows":5,)"
            R"("rejectedFlows":6}],"domains":[]}],"domains":[{"name":"a.example","lookups":2,"failures":1,"addresses":[]}],)"
            R"("bytesScanned":null,"truncated":false})");
}

TEST(InterfaceInventory, StoppedTaskMergeAndOrder) {
  auto summary = [](std::string id, std::string kind, std::string label, std::optional<std::string> subnet,
                    std::vector<std::string> ips) {
    NetworkInterfaceSummary s;
    s.id = std::move(id);
    s.resource_kind = std::move(kind);
    s.resource_label = std::move(label);
    s.subnet_id = std::move(subnet);
    s.private_ips = std::move(ips);
    return s;
  };
  std::vector<NetworkInterfaceSummary> listed = {summary("eni-b", "nat-gateway", "NAT gateway", "subnet-1", {"10.0.0.5"}),
                                                 summary("eni-a", "lambda", "Lambda zz", "subnet-2", {"10.0.0.6"}),
                                                 summary("eni-c", "ec2", "EC2 i-1", "subnet-1", {"10.0.0.7"})};
  std::vector<NetworkInterfaceSummary> stopped = {
      summary("eni-a", "ecs-task", "ECS web (stopped task)", "subnet-1", {"10.0.0.9"}),
      summary("eni-d", "ecs-task", "ECS web (stopped task)", "subnet-9", {"10.0.0.10"}),
      summary("eni-e", "ecs-task", "ECS web (stopped task)", std::nullopt, {"10.0.0.11"}),
      summary("eni-g", "ecs-task", "ECS web (stopped task)", "subnet-2", {"10.0.0.5"}),
      summary("eni-f", "ecs-task", "ECS web (stopped task)", "subnet-1", {"10.0.0.12", "10.0.0.7"}),
  };
  merge_stopped_task_records(listed, stopped);
  std::vector<std::string> ids;
  for (const auto& s : listed) ids.push_back(s.id);
  // The result is sorted again after the merge: EC2, ECS, Lambda, NAT. eni-f and eni-g share kind
  // and label and come out in this order although they were given the other way round.
  EXPECT_EQ(ids, (std::vector<std::string>{"eni-c", "eni-f", "eni-g", "eni-a", "eni-b"}));
  EXPECT_EQ(listed[1].private_ips, std::vector<std::string>{"10.0.0.12"});
  EXPECT_TRUE(listed[2].private_ips.empty());

  // With nothing listed there is no known subnet, so none of the five stopped records is added.
  std::vector<NetworkInterfaceSummary> none;
  merge_stopped_task_records(none, stopped);
  EXPECT_TRUE(none.empty());
  // 17 and 8 hex digits pass, 7 and 33 fail. Upper case is accepted in the digits but not in the
  // prefix, and a leading space is not trimmed.
  EXPECT_TRUE(is_vpc_id("vpc-0123456789abcdef0"));
  EXPECT_TRUE(is_vpc_id("vpc-0A1B2C3D"));
  for (const char* bad : {"vpc-0a1b2c3", "VPC-0a1b2c3d", "vpc-0a1b2c3g", " vpc-0a1b2c3d", "vpc-0123456789abcdef0123456789abcdef0"}) {
    EXPECT_FALSE(is_vpc_id(bad)) << bad;
  }
}

}  // namespace map_rows_test
