#include "tunnels/tunnel_streams.hpp"

#include "core/text/ascii.hpp"
#include "tunnels/tunnel_manager.hpp"

namespace calderix::tunnels {

namespace {

constexpr std::string_view kNotStarted = "Start the tunnel first (Tunnels page).";
constexpr std::string_view kNoSuchForward = "This tunnel does not forward to that database endpoint.";
constexpr std::string_view kStillConnecting = "The tunnel is still connecting. Try again in a moment.";

}  // namespace

bool is_tunnel_running(const TunnelManager& manager, const std::string& id) { return manager.is_running(id); }

std::optional<std::vector<Forward>> running_tunnel_forwards(const TunnelManager& manager, const std::string& id) {
  auto tunnel = manager.running(id);
  if (!tunnel) return std::nullopt;
  std::vector<Forward> forwards;
  forwards.reserve(tunnel->sessions.size());
  for (const auto& session : tunnel->sessions) forwards.push_back({session->host, session->port});
  return forwards;
}

std::variant<ssm::LocalStream, std::string> connect_through_tunnel(TunnelManager& manager, const std::string& id,
                                                                   const std::string& host, std::uint16_t port) {
  auto tunnel = manager.running(id);
  if (!tunnel) return std::string(kNotStarted);
  std::shared_ptr<TunnelSession> session;
  for (const auto& candidate : tunnel->sessions) {
    if (candidate->port == port && ascii_iequals(candidate->host, host)) {
      session = candidate;
      break;
    }
  }
  if (!session) return std::string(kNoSuchForward);
  if (auto handle = session->handle()) return manager.open_stream(*handle, *session);
  const ssm::SessionStatus status = session->status();
  switch (status.kind) {
    case ssm::SessionStatus::Kind::SignInNeeded: return sign_in_reason(status);
    case ssm::SessionStatus::Kind::Failed: return status.text;
    default: return std::string(kStillConnecting);
  }
}

std::variant<MskTarget, std::string> msk_tunnel_target(const TunnelManager& manager, const std::string& id) {
  auto saved = manager.find_saved(id);
  if (auto* refusal = std::get_if<std::string>(&saved)) return *refusal;
  auto& tunnel = std::get<SavedTunnel>(saved);
  if (tunnel.kind != TargetKind::Msk) return std::string("Choose a tunnel of kind MSK to read Kafka through it.");
  return MskTarget{tunnel.profile, tunnel.region};
}

std::variant<CacheTarget, std::string> valkey_tunnel_target(const TunnelManager& manager, const std::string& id) {
  auto saved = manager.find_saved(id);
  if (auto* refusal = std::get_if<std::string>(&saved)) return *refusal;
  auto& tunnel = std::get<SavedTunnel>(saved);
  if (tunnel.kind != TargetKind::Valkey)
    return std::string("Choose a tunnel of kind Valkey to read the cache through it.");
  if (!tunnel.resource) return std::string("This tunnel has no ElastiCache cache.");
  return CacheTarget{tunnel.profile, tunnel.region, *tunnel.resource};
}

}  // namespace calderix::tunnels
