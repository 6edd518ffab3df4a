/*
 * Turns the finished network map into the JSON answer, copying values and calculating nothing.
 * network_map_json builds the peer and domain arrays through the small helpers and then sets the
 * top-level keys, with null standing for a value that is absent. A reader can thus tell a missing
 * log from an empty list.
 */
#include "vpc/map_records.hpp"

#include <cmath>

namespace calderix::vpc {

namespace {

// Null keeps the key in the object, so readers find the same keys whether or not the value is
// known.
template <class T>
Json maybe(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json texts_json(const std::vector<std::string>& list) {
  Json a = Json::array();
  for (const auto& t : list) a.push_back(t);
  return a;
}

// Null as a whole when there is no log, rather than an object with empty fields.
Json source_json(const std::optional<MapLogSource>& s) {
  if (!s) return nullptr;
  Json j = Json::object();
  j["id"] = s->id;
  j["logGroup"] = s->log_group;
  return j;
}

Json port_json(const NetworkPeerPort& p) {
  Json j = Json::object();
  j["port"] = p.port;
  j["protocol"] = p.protocol;
  j["portName"] = maybe(p.port_name);
  j["direction"] = p.direction;
  j["bytesSent"] = p.bytes_sent;
  j["bytesReceived"] = p.bytes_received;
  j["packetsSent"] = p.packets_sent;
  j["packetsReceived"] = p.packets_received;
  j["flows"] = p.flows;
  j["rejectedFlows"] = p.rejected_flows;
  return j;
}

// Ports and domains keep the order they have in the peer; no sorting happens here.
Json peer_json(const NetworkPeer& p) {
  Json ports = Json::array();
  for (const auto& port : p.ports) ports.push_back(port_json(port));
  Json j = Json::object();
  j["address"] = p.address;
  j["kind"] = p.kind;
  j["label"] = p.label;
  j["interfaceId"] = maybe(p.interface_id);
  j["ecsService"] = maybe(p.ecs_service);
  j["ports"] = std::move(ports);
  j["domains"] = texts_json(p.domains);
  return j;
}

Json domain_json(const NetworkDomain& d) {
  Json j = Json::object();
  j["name"] = d.name;
  j["lookups"] = d.lookups;
  j["failures"] = d.failures;
  j["addresses"] = texts_json(d.addresses);
  return j;
}

}  // namespace

Json network_map_json(const EcsNetworkMap& m) {
  Json peers = Json::array();
  for (const auto& p : m.peers) peers.push_back(peer_json(p));
  Json domains = Json::array();
  for (const auto& d : m.domains) domains.push_back(domain_json(d));
  Json j = Json::object();
  j["service"] = m.service;
  j["taskAddresses"] = texts_json(m.task_addresses);
  j["vpcId"] = maybe(m.vpc_id);
  j["rangeMinutes"] = m.range_minutes;
  j["flowLog"] = source_json(m.flow_log);
  j["flowLogIssue"] = maybe(m.flow_log_issue);
  j["dnsLog"] = source_json(m.dns_log);
  j["dnsIssue"] = maybe(m.dns_issue);
  j["peers"] = std::move(peers);
  j["domains"] = std::move(domains);
  // JSON has no way to write NaN or infinity, so a figure that is not finite becomes null.
  j["bytesScanned"] = std::isfinite(m.bytes_scanned) ? Json(m.bytes_scanned) : Json(nullptr);
  j["truncated"] = m.truncated;
  return j;
}

}  // namespace calderix::vpc
