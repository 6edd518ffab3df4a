// Whether a Session Manager port-forwarding session through an instance can reach a
// destination: the security groups of both sides, their VPCs, the session documents that allow
// forwarding there, and how much an instance looks like a bastion. Plain computations on what
// detection has already read; nothing here calls AWS.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_fwd.hpp"

namespace calderix::tunnels {

struct Ipv4Network {
  std::uint32_t address = 0;
  std::uint8_t prefix = 0;
  bool operator==(const Ipv4Network&) const = default;
};
std::optional<Ipv4Network> parse_ipv4_cidr(std::string_view text);
std::optional<std::uint32_t> parse_ipv4(std::string_view text);

struct PermissionRule {
  std::string protocol;
  std::vector<std::string> ipv4_ranges;
  std::vector<std::string> groups;
  std::optional<std::int32_t> from_port;
  std::optional<std::int32_t> to_port;
  bool has_prefix_lists = false;
};
// One IpPermission of DescribeSecurityGroups.
PermissionRule permission_rule(const Json& permission);

struct GroupRules {
  std::vector<PermissionRule> inbound;
  std::vector<PermissionRule> outbound;
  std::optional<std::string> vpc_id;
};
using GroupRulesMap = std::map<std::string, GroupRules>;

struct Peer {
  std::vector<std::string> groups;
  std::vector<std::uint32_t> addresses;
  std::vector<Ipv4Network> networks;
};
enum class Direction { Inbound, Outbound };
bool rules_allow(const std::vector<std::string>& groups, const GroupRulesMap& rules, Direction direction,
                 std::uint16_t port, const Peer& peer);

struct DetectTarget {
  std::optional<std::string> host;
  std::uint16_t port = 0;
  std::optional<std::string> vpc_id;
  std::vector<std::string> security_groups;
  std::vector<std::uint32_t> addresses;
  std::vector<Ipv4Network> subnets;
};

struct BastionCandidate {
  std::string instance_id;
  std::optional<std::string> name;
  std::optional<std::string> private_ip;
  std::optional<std::string> vpc_id;
  std::optional<std::string> instance_type;
  std::vector<std::string> security_groups;
};

// None when the path is open, else the sentence that says which side blocks it.
std::optional<std::string> check_security_groups(const BastionCandidate& candidate, const DetectTarget& target,
                                                 const GroupRulesMap& rules);

enum class Verdict { Ready, Blocked, NoDocument, Unknown };
std::string_view verdict_word(Verdict verdict);  // "ready", "blocked", "noDocument", "unknown"
struct Judgement {
  Verdict verdict;
  std::string reason;
  bool operator==(const Judgement&) const = default;
};
Judgement judge_candidate(const BastionCandidate& candidate, const DetectTarget& target, const GroupRulesMap& rules,
                          std::size_t usable_documents);

struct BastionScore {
  int score = 0;
  std::vector<std::string> hints;
};
BastionScore bastion_score(const BastionCandidate& candidate, const GroupRulesMap& rules);

struct DocumentTargets {
  enum class HostRule { Any, List, Pattern };
  HostRule host_rule = HostRule::Any;
  std::vector<std::string> hosts;  // List
  std::string pattern;             // Pattern
  std::optional<std::vector<std::string>> ports;
};
// None when the document cannot be used for forwarding.
std::optional<DocumentTargets> document_targets(std::string_view content);
bool document_allows(const DocumentTargets& targets, std::string_view host, std::uint16_t port);

}  // namespace calderix::tunnels
