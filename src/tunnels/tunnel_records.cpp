#include "tunnels/tunnel_records.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "aws/names.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "ssm/session_document.hpp"

namespace calderix::tunnels {
namespace {

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_control(char32_t cp) { return cp <= 31 || (cp >= 127 && cp <= 159); }

// Calls f with every code point of valid UTF-8 text; false when the bytes are not UTF-8.
template <class F>
bool all_chars(std::string_view text, F f) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = utf8_sequence(text, i, &cp);
    if (n == 0 || !f(cp)) return false;
    i += n;
  }
  return true;
}

bool is_region(std::string_view r) {
  if (r.empty() || r.size() > 32 || r.front() == '-' || r.back() == '-') return false;
  return std::all_of(r.begin(), r.end(), [](char c) { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-'; });
}

bool is_document_name(std::string_view d) {
  if (d.size() < 3 || d.size() > 128) return false;
  return std::all_of(d.begin(), d.end(), [](char c) {
    return is_ascii_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
  });
}

bool is_rds_identifier(std::string_view r) {
  if (r.empty() || r.size() > 63 || !is_ascii_alpha(r.front())) return false;
  return std::all_of(r.begin(), r.end(), [](char c) { return is_ascii_alpha(c) || is_digit(c) || c == '-'; });
}

bool is_msk_arn(std::string_view r) {
  if (r.size() < 7 || r.size() > 1011 || !r.starts_with("arn:aws") || r.find(":kafka:") == std::string_view::npos)
    return false;
  return all_chars(r, [](char32_t cp) { return !is_white_space(cp) && !is_control(cp); });
}

// arn:<aws partition>:elasticache:<region>:<account>:<replicationgroup|serverlesscache|cluster>:<name>
bool is_cache_arn(std::string_view r) {
  if (r.size() >= 1012) return false;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= r.size(); ++i) {
    if (i == r.size() || (r[i] == ':' && parts.size() < 6)) {
      parts.push_back(r.substr(start, i - start));
      start = i + 1;
    }
  }
  if (parts.size() != 7 || parts[0] != "arn" || !parts[1].starts_with("aws") || parts[2] != "elasticache") return false;
  if (!is_region(parts[3]) || parts[4].size() != 12 || !std::all_of(parts[4].begin(), parts[4].end(), is_digit))
    return false;
  if (parts[5] != "replicationgroup" && parts[5] != "serverlesscache" && parts[5] != "cluster") return false;
  return !parts[6].empty() &&
         std::all_of(parts[6].begin(), parts[6].end(), [](char c) { return is_ascii_alpha(c) || is_digit(c) || c == '-'; });
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string_view missing_resource_text(TargetKind kind) {
  switch (kind) {
    case TargetKind::Rds: return "Choose the RDS database this tunnel reaches.";
    case TargetKind::Msk: return "Choose the MSK cluster this tunnel reaches.";
    default: return "Choose the ElastiCache cache this tunnel reaches.";
  }
}

}  // namespace

std::string_view default_document_name() { return "AWS-StartPortForwardingSessionToRemoteHost"; }

bool is_forward_host(std::string_view text) {
  if (text.empty() || text.size() > 253 || text.front() == '-' || text.front() == '.') return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return is_ascii_alpha(c) || is_digit(c) || c == '-' || c == '.'; });
}

bool resource_is_valid(TargetKind kind, std::string_view resource) {
  switch (kind) {
    case TargetKind::Rds: return is_rds_identifier(resource);
    case TargetKind::Msk: return is_msk_arn(resource);
    case TargetKind::Valkey: return is_cache_arn(resource);
    case TargetKind::Custom: return true;
  }
  return false;
}

std::variant<std::uint16_t, std::string> first_local_port(std::optional<std::uint16_t> local_port, std::size_t count) {
  if (!local_port) return std::string("Choose a local port for the tunnel.");
  std::size_t further = count > 1 ? count - 1 : 0;
  if (*local_port < 1024 || *local_port + further > 65535)
    return fmt::format("Choose a local port between {} and {}{}.", 1024, 65536 - std::max<std::size_t>(count, 1),
                       count >= 2 ? " (each destination takes the next port)" : "");
  return *local_port;
}

std::variant<SavedTunnel, std::string> validate_saved_tunnel(SavedTunnel t) {
  t.name = std::string(trim_whitespace(t.name));
  if (t.name.empty() || !is_valid_utf8(t.name) || count_chars(t.name) > 64 ||
      !all_chars(t.name, [](char32_t cp) { return !is_control(cp); }))
    return std::string("Give the tunnel a name of up to 64 characters.");
  t.profile = std::string(trim_whitespace(t.profile));
  if (auto refusal = aws::validate_profile_name(t.profile)) return *refusal;
  t.region = std::string(trim_whitespace(t.region));
  if (!is_region(t.region)) return std::string("Choose a valid AWS region.");
  if (!ssm::is_instance_id(t.instance_id)) return std::string("Choose an EC2 instance to tunnel through.");
  if (!is_document_name(t.document_name)) return std::string("The session document name is not valid.");
  if (t.kind == TargetKind::Custom) {
    t.resource.reset();
  } else {
    std::string resource = t.resource ? std::string(trim_whitespace(*t.resource)) : std::string();
    if (resource.empty() || !resource_is_valid(t.kind, resource)) return std::string(missing_resource_text(t.kind));
    t.resource = std::move(resource);
  }
  std::vector<Forward> kept;
  for (const Forward& f : t.forwards) {
    Forward n{lower_ascii(trim_whitespace(f.host)), f.port};
    if (!is_forward_host(n.host)) return std::string("A forward's destination must be a host name or IPv4 address.");
    if (n.port == 0) return std::string("A forward needs a port between 1 and 65535.");
    if (std::find(kept.begin(), kept.end(), n) == kept.end()) kept.push_back(std::move(n));
  }
  t.forwards = std::move(kept);
  if (t.forwards.empty()) return std::string("Add at least one destination (host and port).");
  if (t.forwards.size() > kMostForwards)
    return fmt::format("A tunnel can forward to at most {} destinations.", kMostForwards);
  if (t.kind == TargetKind::Rds && t.forwards.size() != 1)
    return std::string("An RDS tunnel forwards to exactly one endpoint.");
  if (t.kind == TargetKind::Valkey && t.forwards.size() != 1)
    return std::string("A Valkey tunnel forwards to exactly one endpoint: the cache's primary endpoint.");
  if (t.local_access && t.kind != TargetKind::Msk) {
    auto port = first_local_port(t.local_port, t.forwards.size());
    if (auto* refusal = std::get_if<std::string>(&port)) return *refusal;
  }
  return t;
}

}  // namespace calderix::tunnels
