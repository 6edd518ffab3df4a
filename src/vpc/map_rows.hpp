// The network map's Logs Insights texts and what it makes of their rows: the four direction
// queries (a task's traffic split by who opened the conversation, told by the server port below
// 32768), the DNS lookup query, the folding of rows into peers with port rows and into domains,
// and the naming of each peer address.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vpc/address_context.hpp"
#include "vpc/map_records.hpp"

namespace calderix::vpc {

inline constexpr std::uint32_t kServerPortBound = 32768;
inline constexpr std::uint32_t kDirectionQueryLimit = 5000;

using Row = std::map<std::string, std::string>;
using PortKey = std::tuple<std::uint32_t, std::string, std::string>;  // port, protocol, direction
using PortMap = std::map<PortKey, NetworkPeerPort>;
using PeerMap = std::map<std::string, PortMap>;
using DomainMap = std::map<std::string, NetworkDomain>;
using DomainIndex = std::unordered_map<std::string, std::vector<std::string>>;

struct DirectionQuery {
  std::string name;  // "out_sent", "out_received", "in_received", "in_sent"
  std::string text;
};

struct DirectionRows {
  std::string name;
  std::vector<Row> rows;
};

struct InterfaceEntry {
  std::string kind;
  std::string label;
  std::optional<std::string> interface_id;
  std::optional<std::string> ecs_service;
};
using InterfaceMap = std::unordered_map<std::string, InterfaceEntry>;

// Each address in double quotes, joined with ", ".
std::string quote_address_list(const std::vector<std::string>& addresses);

std::vector<DirectionQuery> build_direction_queries(const std::vector<std::string>& fields,
                                                    const std::vector<std::string>& task_addresses);

// The Resolver query-log query over the tasks' addresses.
std::string dns_lookup_query(const std::vector<std::string>& task_addresses);

// A decimal number of a result cell as an unsigned count: truncated, negative or unreadable 0,
// beyond the range the largest count.
std::uint64_t row_count(const Row& row, std::string_view column);

PeerMap merge_direction_rows(const std::vector<DirectionRows>& results,
                             const std::unordered_set<std::string>& own_addresses);
std::uint64_t peer_total_bytes(const PortMap& ports);
DomainMap merge_dns_rows(const std::vector<Row>& rows);

// "HTTPS", "DNS", "QUIC" ...; none for a port without a well-known name.
std::optional<std::string> well_known_port_name(std::uint32_t port, std::string_view protocol);

// IPv4 only; false whenever either text cannot be read.
bool ipv4_cidr_contains(std::string_view cidr, std::string_view address);

// True for an IPv4 dotted quad.
bool is_ipv4_text(std::string_view text);
// True for an IPv4 dotted quad or an IPv6 text.
bool is_ip_text(std::string_view text);
// True for an address in 10/8, 100.64/10, 127/8, 169.254/16, 172.16/12, 192.168/16, fc00::/7,
// ::1 or fe80::/10.
bool is_private_address(std::string_view text);

std::vector<NetworkPeer> classify_peer(std::vector<std::pair<std::string, PortMap>> peers,
                                       const InterfaceMap& interfaces, const std::vector<ServiceRange>& ranges,
                                       const std::vector<PeeredVpc>& peerings, const DomainIndex& domains);

}  // namespace calderix::vpc
