/*
 * Writes the log queries behind the ECS network map and folds their rows into peers and domains.
 * build_direction_queries makes four flow queries, whose names and column aliases
 * merge_direction_rows relies on to add up traffic by peer address and server port;
 * dns_lookup_query and merge_dns_rows pair up in the same way for lookups. classify_peer then
 * labels each address and attaches its domains. Rows that lack a usable peer, port or query name
 * are skipped, so they do not stop a merge.
 */
#include "vpc/map_rows.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "vpc/flow_query.hpp"

namespace calderix::vpc {

namespace {

std::optional<std::uint32_t> ipv4_number(std::string_view text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  const std::string copy(text);
  in_addr a{};
  if (inet_pton(AF_INET, copy.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

std::optional<in6_addr> ipv6_bytes(std::string_view text) {
  if (text.empty() || text.size() > 45) return std::nullopt;
  const std::string copy(text);
  in6_addr a{};
  if (inet_pton(AF_INET6, copy.c_str(), &a) != 1) return std::nullopt;
  return a;
}

// An unsigned 32-bit decimal: an optional "+", digits only, no overflow.
std::optional<std::uint32_t> plain_u32(std::string_view text) {
  // from_chars does not take a leading "+", so it is removed here; the end test below refuses
  // trailing text such as "443x".
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

const std::string* cell(const Row& row, std::string_view column) {
  auto it = row.find(std::string(column));
  return it == row.end() ? nullptr : &it->second;
}

std::string protocol_name(const Row& row) {
  const std::string* p = cell(row, "protocol");
  if (!p) return {};
  if (*p == "6") return "TCP";
  if (*p == "17") return "UDP";
  if (*p == "1") return "ICMP";
  return *p;
}

bool private_v4(std::uint32_t a) {
  const unsigned o1 = a >> 24;
  const unsigned o2 = (a >> 16) & 0xff;
  return o1 == 10 || o1 == 127 || (o1 == 100 && o2 >= 64 && o2 <= 127) || (o1 == 169 && o2 == 254) ||
         (o1 == 172 && o2 >= 16 && o2 <= 31) || (o1 == 192 && o2 == 168);
}

bool private_v6(const in6_addr& a) {
  // The mask drops the last bit, so fc and fd both match (fc00::/7); the next test covers
  // link-local fe80::/10.
  if ((a.s6_addr[0] & 0xfe) == 0xfc) return true;
  if (a.s6_addr[0] == 0xfe && (a.s6_addr[1] & 0xc0) == 0x80) return true;
  static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
  return std::memcmp(&a, &loopback, sizeof a) == 0;
}

}  // namespace

std::string quote_address_list(const std::vector<std::string>& addresses) {
  std::string out;
  for (const auto& a : addresses) {
    if (!out.empty()) out += ", ";
    out += '"';
    out += a;
    out += '"';
  }
  return out;
}

// A port below kServerPortBound marks the server's side: "out" is a task calling a peer's server
// port, "in" a peer calling a task's. The "in" filters also need the other port at or above the
// bound, so traffic with both ports below it counts as outbound only and is not counted twice.
std::vector<DirectionQuery> build_direction_queries(const std::vector<std::string>& fields,
                                                    const std::vector<std::string>& task_addresses) {
  const std::string parse = flow_parse_clause(fields);
  const std::string list = quote_address_list(task_addresses);
  struct Shape {
    const char* name;
    std::string filter;
    const char* grouping;
  };
  const Shape shapes[] = {
      {"out_sent", fmt::format("srcaddr in [{}] and dstport < {}", list, kServerPortBound),
       "dstaddr as peer, dstport as port"},
      {"out_received", fmt::format("dstaddr in [{}] and srcport < {}", list, kServerPortBound),
       "srcaddr as peer, srcport as port"},
      {"in_received", fmt::format("dstaddr in [{}] and dstport < {} and srcport >= {}", list, kServerPortBound, kServerPortBound),
       "srcaddr as peer, dstport as port"},
      {"in_sent", fmt::format("srcaddr in [{}] and srcport < {} and dstport >= {}", list, kServerPortBound, kServerPortBound),
       "dstaddr as peer, srcport as port"},
  };
  std::vector<DirectionQuery> out;
  for (const Shape& s : shapes) {
    // The aliases are the column names the merge reads, so the two must change together. Sorting
    // before the limit keeps the rows with the most bytes when there are too many.
    out.push_back({s.name, fmt::format("{}\n| filter action = \"ACCEPT\" or action = \"REJECT\"\n| filter {}\n| stats "
                                       "sum(bytes) as totalbytes, sum(packets) as totalpackets, count(*) as flows by {}, "
                                       "protocol, action\n| sort totalbytes desc\n| limit {}",
                                       parse, s.filter, s.grouping, kDirectionQueryLimit)});
  }
  return out;
}

// Only the first answer of a lookup is read. Grouping by answer and rcode can give several rows
// for one name, which merge_dns_rows adds up.
std::string dns_lookup_query(const std::vector<std::string>& task_addresses) {
  return fmt::format(
      "filter srcaddr in [{}]\n| fields answers.0.Rdata as answer\n| stats count(*) as lookups by query_name, answer, "
      "rcode\n| sort lookups desc\n| limit 1000",
      quote_address_list(task_addresses));
}

// Reading as a double accepts exponent forms: "1.5E7" gives 15000000. Fractions are cut off, and
// missing, negative or partly numeric text such as "12ab" gives 0.
std::uint64_t row_count(const Row& row, std::string_view column) {
  const std::string* text = cell(row, column);
  if (!text || text->empty()) return 0;
  double value = 0;
  auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (end != text->data() + text->size()) return 0;
  // from_chars leaves value untouched when the number is out of range, so the sign is read from
  // the text.
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small to hold: a huge positive value is the largest count.
    return (*text)[0] == '-' ? 0 : std::numeric_limits<std::uint64_t>::max();
  }
  if (ec != std::errc() || std::isnan(value) || value <= 0) return 0;
  // This is 2 to the power 64, the first value that does not fit; converting it or anything larger
  // would be undefined.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

PeerMap merge_direction_rows(const std::vector<DirectionRows>& results,
                             const std::unordered_set<std::string>& own_addresses) {
  PeerMap peers;
  for (const DirectionRows& result : results) {
    const std::string direction = result.name.starts_with("out") ? "outbound" : "inbound";
    for (const Row& row : result.rows) {
      const std::string* peer = cell(row, "peer");
      if (!peer) continue;
      const std::string* port_text = cell(row, "port");
      auto port = port_text ? plain_u32(*port_text) : std::nullopt;
      if (!port) continue;
      if (!own_addresses.empty() && own_addresses.contains(*peer)) continue;
      if (!is_ip_text(*peer)) continue;
      std::string protocol = protocol_name(row);
      // This creates the peer's entry, so it comes after the checks; a skipped row leaves no peer
      // without ports.
      PortMap& ports = peers[*peer];
      PortKey key{*port, protocol, direction};
      auto it = ports.find(key);
      if (it == ports.end()) {
        NetworkPeerPort p;
        p.port = *port;
        p.protocol = protocol;
        p.port_name = well_known_port_name(*port, protocol);
        p.direction = direction;
        it = ports.emplace(std::move(key), std::move(p)).first;
      }
      NetworkPeerPort& p = it->second;
      const std::uint64_t bytes = row_count(row, "totalbytes");
      const std::uint64_t packets = row_count(row, "totalpackets");
      const std::uint64_t flows = row_count(row, "flows");
      const std::string* action = cell(row, "action");
      const bool rejected = action && *action == "REJECT";
      // Flows are counted only from the caller's side of a direction. The replies are flow records
      // of their own, and adding them would count a connection twice.
      if (result.name == "out_sent" || result.name == "in_received") {
        if (result.name == "out_sent") {
          p.bytes_sent += bytes;
          p.packets_sent += packets;
        } else {
          p.bytes_received += bytes;
          p.packets_received += packets;
        }
        p.flows += flows;
        if (rejected) p.rejected_flows += flows;
      } else if (result.name == "out_received") {
        p.bytes_received += bytes;
        p.packets_received += packets;
      } else if (result.name == "in_sent") {
        p.bytes_sent += bytes;
        p.packets_sent += packets;
      }
    }
  }
  return peers;
}

std::uint64_t peer_total_bytes(const PortMap& ports) {
  std::uint64_t total = 0;
  for (const auto& [key, p] : ports) total += p.bytes_sent + p.bytes_received;
  return total;
}

// Rows of a name add up: NOERROR with 7 lookups and NXDOMAIN with 2 give 9 lookups and 2 failures.
// A missing rcode is not a failure. Trailing dots are removed first, so "db.example.com." and
// "db.example.com" share an entry.
DomainMap merge_dns_rows(const std::vector<Row>& rows) {
  DomainMap domains;
  for (const Row& row : rows) {
    const std::string* query = cell(row, "query_name");
    if (!query) continue;
    std::string name = *query;
    while (!name.empty() && name.back() == '.') name.pop_back();
    const std::uint64_t lookups = row_count(row, "lookups");
    const std::string* rcode = cell(row, "rcode");
    const std::uint64_t failures = rcode && *rcode != "NOERROR" ? lookups : 0;
    auto [it, added] = domains.try_emplace(name);
    NetworkDomain& d = it->second;
    if (added) d.name = name;
    d.lookups += lookups;
    d.failures += failures;
    const std::string* answer = cell(row, "answer");
    // An answer can also be a name, as with a CNAME record; only addresses are kept, each once, in
    // the order first seen.
    if (answer && is_ip_text(*answer) && std::find(d.addresses.begin(), d.addresses.end(), *answer) == d.addresses.end()) {
      d.addresses.push_back(*answer);
    }
  }
  return domains;
}

// Only the exact text "UDP" selects the UDP names, not the number 17: port 443 is "QUIC" for "UDP"
// and "HTTPS" otherwise.
std::optional<std::string> well_known_port_name(std::uint32_t port, std::string_view protocol) {
  const bool udp = protocol == "UDP";
  switch (port % 65536) {
    case 22: return udp ? std::nullopt : std::optional<std::string>("SSH");
    case 25: return udp ? std::nullopt : std::optional<std::string>("SMTP");
    case 53: return "DNS";
    case 80: return udp ? std::nullopt : std::optional<std::string>("HTTP");
    case 123: return udp ? std::optional<std::string>("NTP") : std::nullopt;
    case 443: return udp ? "QUIC" : "HTTPS";
    case 2049: return udp ? std::nullopt : std::optional<std::string>("NFS");
    case 3306: return udp ? std::nullopt : std::optional<std::string>("MySQL");
    case 3389: return udp ? std::nullopt : std::optional<std::string>("RDP");
    case 5432: return udp ? std::nullopt : std::optional<std::string>("PostgreSQL");
    case 6379: return udp ? std::nullopt : std::optional<std::string>("Redis");
    case 8080: return udp ? std::nullopt : std::optional<std::string>("HTTP-alt");
    case 9092: return udp ? std::nullopt : std::optional<std::string>("Kafka");
    case 11211: return udp ? std::nullopt : std::optional<std::string>("Memcached");
    case 27017: return udp ? std::nullopt : std::optional<std::string>("MongoDB");
    default: return std::nullopt;
  }
}

bool ipv4_cidr_contains(std::string_view cidr, std::string_view address) {
  const auto slash = cidr.find('/');
  if (slash == std::string_view::npos) return false;
  auto a = ipv4_number(address);
  auto n = ipv4_number(cidr.substr(0, slash));
  auto bits = plain_u32(cidr.substr(slash + 1));
  if (!a || !n || !bits || *bits > 32) return false;
  const std::uint32_t mask = *bits == 0 ? 0 : ~std::uint32_t{0} << (32 - *bits);
  return (*a & mask) == (*n & mask);
}

bool is_ipv4_text(std::string_view text) { return ipv4_number(text).has_value(); }

bool is_ip_text(std::string_view text) { return ipv4_number(text) || ipv6_bytes(text); }

bool is_private_address(std::string_view text) {
  if (auto v4 = ipv4_number(text)) return private_v4(*v4);
  if (auto v6 = ipv6_bytes(text)) return private_v6(*v6);
  return false;
}

// The first match decides: interface map, service ranges, peered VPCs, private, then internet. An
// IPv6 peer cannot match a range or a peering, since the CIDR test reads IPv4 only. The output
// keeps the input order.
std::vector<NetworkPeer> classify_peer(std::vector<std::pair<std::string, PortMap>> peers,
                                       const InterfaceMap& interfaces, const std::vector<ServiceRange>& ranges,
                                       const std::vector<PeeredVpc>& peerings, const DomainIndex& domains) {
  std::vector<NetworkPeer> out;
  out.reserve(peers.size());
  for (auto& [address, ports] : peers) {
    NetworkPeer p;
    if (auto it = interfaces.find(address); it != interfaces.end()) {
      p.kind = it->second.kind;
      p.label = it->second.label;
      p.interface_id = it->second.interface_id;
      p.ecs_service = it->second.ecs_service;
    } else {
      for (const ServiceRange& r : ranges) {
        if (ipv4_cidr_contains(r.cidr, address)) {
          p.kind = "aws-service";
          p.label = r.label;
          break;
        }
      }
      for (const PeeredVpc& peering : peerings) {
        // The inner break leaves only the block loop; this test then ends the search, and it also
        // skips the peerings when a service range matched.
        if (!p.kind.empty()) break;
        for (const std::string& block : peering.cidrs) {
          if (ipv4_cidr_contains(block, address)) {
            p.kind = "peer";
            p.label = peering.label;
            break;
          }
        }
      }
      if (p.kind.empty()) {
        if (is_private_address(address)) {
          p.kind = "private";
          p.label = fmt::format("Private address {}", address);
        } else {
          p.kind = "internet";
          p.label = "Internet";
        }
      }
    }
    // The lookup needs address, which is moved away below, so it must come first.
    if (auto it = domains.find(address); it != domains.end()) p.domains = it->second;
    for (auto& [key, port] : ports) p.ports.push_back(std::move(port));
    p.address = std::move(address);
    out.push_back(std::move(p));
  }
  return out;
}

}  // namespace calderix::vpc
