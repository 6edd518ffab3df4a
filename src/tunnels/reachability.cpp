/*
 * Judges, from data already fetched, whether an instance can forward a session to a destination.
 * judge_candidate is the centre: it settles cases with too little data first, then VPC and session
 * document, and only then asks check_security_groups, which runs rules_allow once per side with
 * the other side described as a Peer. Separately, document_targets turns a session document into
 * host and port limits that document_allows tests, and bastion_score adds points for bastion-like
 * traits. The functions keep no state between calls; unreadable addresses, ranges and documents
 * come back as an empty optional.
 */
#include "tunnels/reachability.hpp"

#include <re2/re2.h>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/ascii.hpp"
#include "ssm/session_document.hpp"

namespace calderix::tunnels {

namespace {

// A decimal number of at most `digits` digits (leading zeros allowed unless `strict`).
std::optional<std::uint32_t> decimal(std::string_view text, std::size_t digits, bool strict) {
  // Empty text is refused here, so callers can pass an empty octet or prefix without checking it
  // first.
  if (text.empty() || text.size() > digits) return std::nullopt;
  // Strict mode refuses "010" but keeps a lone "0", so an octet value has one accepted spelling.
  if (strict && text.size() > 1 && text[0] == '0') return std::nullopt;
  std::uint32_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

bool in_network(std::uint32_t address, const Ipv4Network& network) {
  if (network.prefix == 0) return true;
  // Shifting a 32-bit value by 32 is undefined in C++, so /32 gets its full mask directly. For
  // /24, 0xFFFFFFFF >> 24 is 0xFF and its complement is 0xFFFFFF00.
  const std::uint32_t mask = network.prefix >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> network.prefix);
  return (address & mask) == (network.address & mask);
}

bool port_passes(const PermissionRule& rule, std::uint16_t port) {
  // In EC2 rules "-1" means all protocols and with them all ports, so the port fields are not
  // consulted.
  if (rule.protocol == "-1") return true;
  if (rule.protocol != "tcp" && rule.protocol != "6") return false;
  // Both ends are inclusive. A TCP rule that lacks either end passes no port.
  return rule.from_port && rule.to_port && *rule.from_port <= port && port <= *rule.to_port;
}

bool rule_allows_peer(const PermissionRule& rule, const Peer& peer) {
  // The addresses behind a prefix list are not in the rule, so a rule that names one counts as
  // matching whatever the peer is.
  if (rule.has_prefix_lists) return true;
  for (const auto& g : rule.groups)
    if (std::find(peer.groups.begin(), peer.groups.end(), g) != peer.groups.end()) return true;
  for (const auto& text : rule.ipv4_ranges) {
    const auto range = parse_ipv4_cidr(text);
    if (!range) continue;
    if (range->prefix == 0) return true;
    // Known addresses are exact and take precedence; the peer's networks are used only when there
    // are none. One matching address is enough, even when the peer has several.
    if (!peer.addresses.empty()) {
      for (auto a : peer.addresses)
        if (in_network(a, *range)) return true;
    } else {
      for (const auto& n : peer.networks)
        if (in_network(n.address, *range) || n.prefix == 0 || in_network(range->address, n)) return true;
    }
  }
  return false;
}

std::optional<std::int32_t> int_member(const Json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int32_t>();
}

std::vector<std::string> string_elements(const Json& array) {
  std::vector<std::string> out;
  // Non-string elements are dropped, so the result can be empty even when the array was not.
  for (const auto& e : array)
    if (e.is_string()) out.push_back(e.get<std::string>());
  return out;
}

std::string joined(const std::vector<std::string>& parts) { return fmt::format("{}", fmt::join(parts, ", ")); }

}  // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view text) {
  std::uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const auto dot = text.find('.');
    // The first three parts need a dot after them and the last must have none: "10.0.1" fails at i
    // = 2, "10.0.1.7.9" at i = 3.
    if ((i < 3) == (dot == std::string_view::npos)) return std::nullopt;
    const auto part = decimal(text.substr(0, dot), 3, true);
    if (!part || *part > 255) return std::nullopt;
    out = (out << 8) | *part;
    text = i < 3 ? text.substr(dot + 1) : std::string_view();
  }
  return out;
}

std::optional<Ipv4Network> parse_ipv4_cidr(std::string_view text) {
  const auto slash = text.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const auto address = parse_ipv4(text.substr(0, slash));
  std::string_view prefix = text.substr(slash + 1);
  if (prefix.starts_with('+')) prefix.remove_prefix(1);
  // The digit limit is the text's own length, so leading zeros are accepted: "/+08" gives 8.
  const auto bits = decimal(prefix, prefix.size() ? prefix.size() : 1, false);
  if (!address || !bits || *bits > 32) return std::nullopt;
  return Ipv4Network{*address, static_cast<std::uint8_t>(*bits)};
}

// Reads keys spelled like IpProtocol; ec2_rule in tunnel_detect.cpp fills the same type from the
// ipProtocol spelling. An absent protocol stays empty, which port_passes refuses.
PermissionRule permission_rule(const Json& p) {
  PermissionRule rule;
  if (auto it = p.find("IpProtocol"); it != p.end() && it->is_string()) rule.protocol = it->get<std::string>();
  for (const auto& r : p.value("IpRanges", Json::array()))
    if (r.contains("CidrIp") && r["CidrIp"].is_string()) rule.ipv4_ranges.push_back(r["CidrIp"].get<std::string>());
  for (const auto& g : p.value("UserIdGroupPairs", Json::array()))
    if (g.contains("GroupId") && g["GroupId"].is_string()) rule.groups.push_back(g["GroupId"].get<std::string>());
  rule.from_port = int_member(p, "FromPort");
  rule.to_port = int_member(p, "ToPort");
  auto lists = p.find("PrefixListIds");
  rule.has_prefix_lists = lists != p.end() && lists->is_array() && !lists->empty();
  return rule;
}

bool rules_allow(const std::vector<std::string>& groups, const GroupRulesMap& rules, Direction direction,
                 std::uint16_t port, const Peer& peer) {
  // Security groups hold only allow rules, so one matching rule in one group is enough. An id
  // without an entry in the map contributes nothing.
  for (const auto& id : groups) {
    auto it = rules.find(id);
    if (it == rules.end()) continue;
    const auto& list = direction == Direction::Inbound ? it->second.inbound : it->second.outbound;
    for (const auto& rule : list)
      if (port_passes(rule, port) && rule_allows_peer(rule, peer)) return true;
  }
  return false;
}

std::optional<std::string> check_security_groups(const BastionCandidate& candidate, const DetectTarget& target,
                                                 const GroupRulesMap& rules) {
  // Two checks cover the path, since security groups are stateful and let replies through without
  // a rule of their own.
  const Peer destination{target.security_groups, target.addresses, target.subnets};
  if (!rules_allow(candidate.security_groups, rules, Direction::Outbound, target.port, destination))
    return fmt::format("Outbound: {} has no rule allowing TCP {} to the destination.", joined(candidate.security_groups),
                       target.port);
  // Without a readable private address this peer has neither addresses nor networks, so only a
  // group reference, a prefix list or a /0 range can match it.
  Peer bastion{candidate.security_groups, {}, {}};
  if (candidate.private_ip)
    if (auto a = parse_ipv4(*candidate.private_ip)) bastion.addresses.push_back(*a);
  if (!rules_allow(target.security_groups, rules, Direction::Inbound, target.port, bastion))
    return fmt::format("Inbound: {} has no rule allowing TCP {} from {}{}.", joined(target.security_groups), target.port,
                       joined(candidate.security_groups),
                       candidate.private_ip ? " or " + *candidate.private_ip : std::string());
  return std::nullopt;
}

std::string_view verdict_word(Verdict verdict) {
  switch (verdict) {
    case Verdict::Ready: return "ready";
    case Verdict::Blocked: return "blocked";
    case Verdict::NoDocument: return "noDocument";
    case Verdict::Unknown: return "unknown";
  }
  return "unknown";
}

Judgement judge_candidate(const BastionCandidate& candidate, const DetectTarget& target, const GroupRulesMap& rules,
                          std::size_t usable_documents) {
  constexpr std::string_view kOtherVpc = "In another VPC ({}). Peered VPCs and transit gateways are not checked yet.";
  // Has to come first: with no security groups rules_allow returns false, and a gap in the data
  // would be reported as Blocked.
  if (!target.vpc_id || target.security_groups.empty())
    return {Verdict::Unknown, "Calderix could not read the destination's network, so it cannot check the path."};
  if (!candidate.vpc_id) return {Verdict::Unknown, fmt::format(fmt::runtime(kOtherVpc), "unknown")};
  if (*candidate.vpc_id != *target.vpc_id)
    return {Verdict::Unknown, fmt::format(fmt::runtime(kOtherVpc), *candidate.vpc_id)};
  // Settled before the security groups, so a candidate that fails on both counts is reported with
  // the missing document.
  if (usable_documents == 0)
    return {Verdict::NoDocument, "No session document allows port forwarding to this host and port."};
  if (auto blocked = check_security_groups(candidate, target, rules)) return {Verdict::Blocked, *blocked};
  return {Verdict::Ready, fmt::format("Security groups allow TCP {} from this instance.", target.port)};
}

// An instance named "prod-bastion" of type t3.micro, whose groups have no inbound rules, gets 3 +
// 2 + 1 = 6, the highest score.
BastionScore bastion_score(const BastionCandidate& candidate, const GroupRulesMap& rules) {
  BastionScore out;
  if (candidate.name) {
    const std::string name = ascii_lower(*candidate.name);
    for (std::string_view word : {"bastion", "jump", "tunnel"}) {
      if (name.find(word) != std::string::npos) {
        out.hints.emplace_back("Named like a bastion");
        out.score = 3;
        break;
      }
    }
  }
  // An instance without groups is left out, because the empty loop would otherwise earn it the "No
  // inbound rules" points.
  if (!candidate.security_groups.empty()) {
    bool any_inbound = false;
    for (const auto& id : candidate.security_groups) {
      auto it = rules.find(id);
      if (it != rules.end() && !it->second.inbound.empty()) any_inbound = true;
    }
    if (!any_inbound) {
      out.hints.emplace_back("No inbound rules");
      out.score += 2;
    }
  }
  if (candidate.instance_type) {
    const auto dot = candidate.instance_type->find('.');
    if (dot != std::string::npos) {
      std::string_view size = std::string_view(*candidate.instance_type).substr(dot + 1);
      size = size.substr(0, size.find('.'));
      if (size == "nano" || size == "micro" || size == "small" || size == "medium") {
        out.hints.emplace_back("Small instance");
        out.score += 1;
      }
    }
  }
  return out;
}

std::optional<DocumentTargets> document_targets(std::string_view content) {
  Json doc;
  try {
    doc = json::parse(content);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  DocumentTargets out;
  const auto parameters = doc.is_object() ? doc.find("parameters") : doc.end();
  // A "host" parameter means the host is chosen when the session starts, within the limits read
  // here. Without one, the document is usable only if it fixes the host itself, which the code
  // after this block finds out.
  if (doc.is_object() && parameters != doc.end() && parameters->is_object() && parameters->contains("host")) {
    const Json& host = (*parameters)["host"];
    const Json values = host.is_object() ? host.value("allowedValues", Json()) : Json();
    const Json pattern = host.is_object() ? host.value("allowedPattern", Json()) : Json();
    // A list of values wins over a pattern; with neither, host_rule stays Any.
    if (values.is_array() && !values.empty()) {
      out.host_rule = DocumentTargets::HostRule::List;
      out.hosts = string_elements(values);
    } else if (pattern.is_string() && !pattern.get<std::string>().empty()) {
      out.host_rule = DocumentTargets::HostRule::Pattern;
      out.pattern = pattern.get<std::string>();
    }
    const auto port = parameters->find("portNumber");
    if (port != parameters->end() && port->is_object()) {
      const Json ports = port->value("allowedValues", Json());
      // Unset ports allow any port, while a list that held no strings is set but empty and allows
      // none.
      if (ports.is_array() && !ports.empty()) out.ports = string_elements(ports);
    }
    return out;
  }
  auto parsed = ssm::parse_session_document(content);
  auto* document = std::get_if<ssm::SessionDocument>(&parsed);
  if (!document || !document->fixed_host) return std::nullopt;
  out.host_rule = DocumentTargets::HostRule::List;
  out.hosts = {*document->fixed_host};
  if (document->fixed_port) out.ports = std::vector<std::string>{std::to_string(*document->fixed_port)};
  return out;
}

bool document_allows(const DocumentTargets& targets, std::string_view host, std::uint16_t port) {
  bool host_ok = false;
  switch (targets.host_rule) {
    case DocumentTargets::HostRule::Any: host_ok = true; break;
    case DocumentTargets::HostRule::List:
      host_ok = std::any_of(targets.hosts.begin(), targets.hosts.end(),
                            [&](const std::string& h) { return ascii_iequals(h, host); });
      break;
    case DocumentTargets::HostRule::Pattern: {
      RE2::Options options;
      options.set_log_errors(false);
      // The group keeps an alternation such as db1|db2 whole between the anchors. A pattern that
      // RE2 cannot compile refuses the host.
      const RE2 expression("^(?:" + targets.pattern + ")$", options);
      host_ok = expression.ok() && RE2::FullMatch(host, expression);
      break;
    }
  }
  if (!host_ok) return false;
  if (!targets.ports) return true;
  // Ports are compared as text, the way the document lists them: 5432 matches "5432" but not
  // "05432".
  const std::string text = std::to_string(port);
  return std::find(targets.ports->begin(), targets.ports->end(), text) != targets.ports->end();
}

}  // namespace calderix::tunnels
