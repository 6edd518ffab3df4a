/*
 * Checks the reasoning that picks an instance to tunnel through, from the parts up to the whole.
 * CIDR parsing and single security group rules come first, then the verdict that combines them for
 * a candidate and a target. Bastion scores, session document limits and the final candidate order
 * follow. The tests work on values built in memory, so the tables can be extended without any AWS
 * setup.
 */
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "tunnels/reachability.hpp"
#include "tunnels/tunnel_detect.hpp"

namespace reachability_test {

using namespace calderix;
using namespace calderix::tunnels;

namespace {

// Groups default to none, so a rule made with three arguments can match by address only.
PermissionRule tcp(std::int32_t from, std::int32_t to, std::vector<std::string> ranges, std::vector<std::string> groups = {}) {
  return {"tcp", std::move(ranges), std::move(groups), from, to, false};
}

// Dereferences the parse result unchecked, so pass only valid IPv4 text.
std::uint32_t ip(const char* text) { return *parse_ipv4(text); }

}  // namespace

// A plus sign before the prefix length is accepted, but not a plus sign alone. A prefix over 32, a
// missing prefix, a leading zero in an octet, three octets and IPv6 all give nullopt.
TEST(Reachability, Cidrs) {
  struct Case {
    const char* text;
    std::optional<Ipv4Network> network;
  } cases[] = {
      {"10.0.0.0/16", Ipv4Network{ip("10.0.0.0"), 16}}, {"10.0.0.0/+8", Ipv4Network{ip("10.0.0.0"), 8}},
      {"0.0.0.0/0", Ipv4Network{0, 0}},                 {"10.0.0.0/33", std::nullopt},
      {"10.0.0.0/", std::nullopt},                      {"10.0.0.0/+", std::nullopt},
      {"10.0.0.0", std::nullopt},                       {"010.0.0.0/8", std::nullopt},
      {"::/0", std::nullopt},                           {"10.0.0/8", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ipv4_cidr(c.text), c.network) << c.text;
}

TEST(Reachability, Rules) {
  // A peer is described by its groups, its single addresses and its networks; a rule can match
  // through one of these.
  const Peer candidate{{"sg-b"}, {ip("10.0.1.17")}, {}};
  const Peer elsewhere{{"sg-x"}, {ip("10.0.2.17")}, {}};
  const Peer no_address{{"sg-x"}, {}, {}};
  struct Case {
    PermissionRule rule;
    std::uint16_t port;
    Peer peer;
    bool allowed;
  } cases[] = {
      {{"-1", {"0.0.0.0/0"}, {}, std::nullopt, std::nullopt, false}, 1234, elsewhere, true},
      {tcp(5432, 5432, {"0.0.0.0/0"}), 5432, no_address, true},
      {tcp(5432, 5432, {"0.0.0.0/0"}), 5433, no_address, false},
      {{"tcp", {"0.0.0.0/0"}, {}, std::nullopt, std::nullopt, false}, 5432, no_address, false},
      {{"udp", {"0.0.0.0/0"}, {}, 0, 65535, false}, 5432, no_address, false},
      {{"TCP", {"0.0.0.0/0"}, {}, 0, 65535, false}, 5432, no_address, false},
      {tcp(5432, 5432, {}, {"sg-b"}), 5432, candidate, true},
      {tcp(5432, 5432, {"10.0.1.0/24"}), 5432, candidate, true},
      {tcp(5432, 5432, {"10.0.1.0/24"}), 5432, elsewhere, false},
      {tcp(0, 65535, {"10.0.0.0/16"}), 6379, Peer{{}, {}, {{ip("10.0.4.0"), 24}}}, true},
      {tcp(0, 65535, {"10.1.0.0/16"}), 6379, Peer{{}, {}, {{ip("10.0.0.0"), 8}}}, true},
      {tcp(0, 65535, {"10.1.0.0/16"}), 6379, Peer{{}, {}, {{ip("10.2.0.0"), 16}}}, false},
      {{"-1", {}, {}, std::nullopt, std::nullopt, true}, 9098, no_address, true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The rule is put in both directions of the group. A group id missing from the map must allow
    // nothing, which the second expectation checks for every case.
    GroupRulesMap rules{{"sg-1", GroupRules{{cases[i].rule}, {cases[i].rule}, "vpc-1"}}};
    EXPECT_EQ(rules_allow({"sg-1"}, rules, Direction::Inbound, cases[i].port, cases[i].peer), cases[i].allowed) << i;
    EXPECT_FALSE(rules_allow({"sg-unknown"}, rules, Direction::Inbound, cases[i].port, cases[i].peer));
  }
  // The empty object among the ranges has no CidrIp and must be skipped, and an empty prefix list
  // array must leave the flag false.
  const Json permission = {{"IpProtocol", "tcp"}, {"FromPort", 5432}, {"ToPort", 5432},
                           {"IpRanges", {{{"CidrIp", "10.0.0.0/8"}}, Json::object()}},
                           {"UserIdGroupPairs", {{{"GroupId", "sg-9"}}}}, {"PrefixListIds", Json::array()}};
  const auto rule = permission_rule(permission);
  EXPECT_EQ(rule.ipv4_ranges, std::vector<std::string>{"10.0.0.0/8"});
  EXPECT_EQ(rule.groups, std::vector<std::string>{"sg-9"});
  EXPECT_FALSE(rule.has_prefix_lists);
  EXPECT_EQ(rule.from_port, 5432);
}

TEST(Reachability, Verdicts) {
  // Each entry lists inbound rules, then outbound rules, then the VPC. sg-b lets all TCP out,
  // sg-open lets 5432 in from sg-b, and sg-db lets nothing in, so the pair chosen decides which
  // side blocks.
  GroupRulesMap rules{
      {"sg-1", {{}, {}, "vpc-1"}},
      {"sg-2", {{}, {}, "vpc-1"}},
      {"sg-b", {{}, {tcp(0, 65535, {"0.0.0.0/0"})}, "vpc-1"}},
      {"sg-db", {{}, {}, "vpc-1"}},
      {"sg-open", {{tcp(5432, 5432, {}, {"sg-b"})}, {}, "vpc-1"}},
  };
  const DetectTarget db{"db.internal", 5432, "vpc-1", {"sg-db"}, {}, {}};
  const DetectTarget open_db{"db.internal", 5432, "vpc-1", {"sg-open"}, {}, {}};
  const DetectTarget cache{"cache.internal", 6379, "vpc-1", {"sg-db"}, {}, {}};
  const BastionCandidate b{"i-1", "bastion", "10.0.1.5", "vpc-1", "t3.micro", {"sg-b"}};
  BastionCandidate no_ip = b;
  no_ip.private_ip.reset();
  BastionCandidate two_groups = b;
  two_groups.security_groups = {"sg-1", "sg-2"};
  BastionCandidate other_vpc = b;
  other_vpc.vpc_id = "vpc-2";
  // An instance with no VPC id is treated as being in another VPC, shown as "unknown".
  BastionCandidate no_vpc = b;
  no_vpc.vpc_id.reset();
  // A target without security groups counts as one whose network could not be read.
  DetectTarget unread = db;
  unread.security_groups.clear();
  // The cases also fix the order of the checks. other_vpc has no document either, yet the VPC
  // sentence wins, so the VPC comes before the documents. two_groups lacks an outbound rule and
  // sg-db an inbound one, yet only the outbound side is reported, so outbound comes before
  // inbound.
  struct Case {
    BastionCandidate candidate;
    DetectTarget target;
    std::size_t documents;
    Judgement judgement;
  } cases[] = {
      {b, open_db, 1, {Verdict::Ready, "Security groups allow TCP 5432 from this instance."}},
      {b, db, 1, {Verdict::Blocked, "Inbound: sg-db has no rule allowing TCP 5432 from sg-b or 10.0.1.5."}},
      {no_ip, db, 1, {Verdict::Blocked, "Inbound: sg-db has no rule allowing TCP 5432 from sg-b."}},
      {two_groups, cache, 1, {Verdict::Blocked, "Outbound: sg-1, sg-2 has no rule allowing TCP 6379 to the destination."}},
      {other_vpc, open_db, 0,
       {Verdict::Unknown, "In another VPC (vpc-2). Peered VPCs and transit gateways are not checked yet."}},
      {no_vpc, open_db, 1,
       {Verdict::Unknown, "In another VPC (unknown). Peered VPCs and transit gateways are not checked yet."}},
      {b, unread, 1,
       {Verdict::Unknown, "Calderix could not read the destination's network, so it cannot check the path."}},
      {b, open_db, 0, {Verdict::NoDocument, "No session document allows port forwarding to this host and port."}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(judge_candidate(c.candidate, c.target, rules, c.documents), c.judgement) << c.judgement.reason;
  EXPECT_EQ(verdict_word(Verdict::NoDocument), "noDocument");
}

// A bastion-like name gives 3 points, no inbound rules 2 and a small instance 1, so the first case
// reaches 6. Name matching ignores case. A group missing from the map counts as having no inbound
// rules, but an instance with no groups at all earns no such hint. The type "t3" has no size part
// and is not small.
TEST(Reachability, BastionScores) {
  GroupRulesMap rules{{"sg-quiet", {{}, {}, "vpc-1"}}, {"sg-web", {{tcp(443, 443, {"0.0.0.0/0"})}, {}, "vpc-1"}}};
  struct Case {
    std::optional<std::string> name;
    std::optional<std::string> type;
    std::vector<std::string> groups;
    int score;
    std::vector<std::string> hints;
  } cases[] = {
      {"Prod-Bastion-1", "t3.micro", {"sg-quiet"}, 6, {"Named like a bastion", "No inbound rules", "Small instance"}},
      {"jumpbox", "m5.large", {"sg-web"}, 3, {"Named like a bastion"}},
      {std::nullopt, "t3", {"sg-missing"}, 2, {"No inbound rules"}},
      {"web", "t3.small.x", {}, 1, {"Small instance"}},
  };
  for (const auto& c : cases) {
    const auto s = bastion_score({"i-1", c.name, std::nullopt, "vpc-1", c.type, c.groups}, rules);
    EXPECT_EQ(s.score, c.score) << c.name.value_or("-");
    EXPECT_EQ(s.hints, c.hints);
  }
}

// A host pattern must match the whole name, so xdb-1.internal.yz fails although it contains a
// match. An invalid pattern refuses instead of throwing. Listed hosts compare without regard to
// case, and listed values must be strings: the number 5432 does not allow port 5432, but "5432"
// does. A parameter with no limits allows anything, while values under properties are fixed.
TEST(Reachability, Documents) {
  struct Case {
    std::string content;
    std::string host;
    std::uint16_t port;
    bool allowed;
  } cases[] = {
      {R"({"parameters":{"host":{"allowedPattern":"db-[0-9]+\\.internal"}}})", "db-1.internal", 5432, true},
      {R"({"parameters":{"host":{"allowedPattern":"db-[0-9]+\\.internal"}}})", "xdb-1.internal.yz", 5432, false},
      {R"({"parameters":{"host":{"allowedPattern":"("}}})", "db", 5432, false},
      {R"({"parameters":{"host":{"allowedValues":["DB.Internal"]}}})", "db.internal", 5432, true},
      {R"({"parameters":{"host":{"allowedValues":[5]}}})", "db.internal", 5432, false},
      {R"({"parameters":{"host":{},"portNumber":{"allowedValues":[5432]}}})", "db.internal", 5432, false},
      {R"({"parameters":{"host":{},"portNumber":{"allowedValues":["5432"]}}})", "db.internal", 5432, true},
      {R"({"parameters":{"host":{}}})", "anything", 1, true},
      {R"({"properties":{"host":"10.0.0.5","portNumber":"5432"}})", "10.0.0.5", 5432, true},
      {R"({"properties":{"host":"10.0.0.5","portNumber":"5432"}})", "10.0.0.5", 5433, false},
  };
  for (const auto& c : cases) {
    const auto targets = document_targets(c.content);
    // Must be ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(targets) << c.content;
    EXPECT_EQ(document_allows(*targets, c.host, c.port), c.allowed) << c.content << " " << c.host;
  }
  // Text that is not JSON, and a document that fixes a port but names no host, both give no
  // targets.
  EXPECT_FALSE(document_targets("not json"));
  EXPECT_FALSE(document_targets(R"({"properties":{"portNumber":"5432"}})"));
}

// Ready candidates come first, then the higher score, then the name with a missing one ahead, then
// the id. So i-0ff leads with 5, i-0ee follows without a name, and i-0aa precedes i-0bb on id
// alone. i-0dd and i-0cc score 6 but come last, as neither is Ready.
TEST(Detection, CandidateOrder) {
  auto judged = [](std::string id, std::optional<std::string> name, Verdict v, int score) {
    return JudgedCandidate{{std::move(id), std::move(name), {}, {}, {}, {}}, {v, ""}, {score, {}}};
  };
  std::vector<JudgedCandidate> c = {
      judged("i-0cc", "x", Verdict::Unknown, 6), judged("i-0bb", "bastion-a", Verdict::Ready, 3),
      judged("i-0dd", "bastion-a", Verdict::Blocked, 6), judged("i-0ee", std::nullopt, Verdict::Ready, 3),
      judged("i-0ff", "z", Verdict::Ready, 5), judged("i-0aa", "bastion-a", Verdict::Ready, 3),
  };
  order_candidates(c);
  std::vector<std::string> ids;
  for (const auto& j : c) ids.push_back(j.instance.instance_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"i-0ff", "i-0ee", "i-0aa", "i-0bb", "i-0dd", "i-0cc"}));
}

}  // namespace reachability_test
