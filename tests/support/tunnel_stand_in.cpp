/*
 * Builds running sessions for a saved tunnel and replaces the manager's stream opener with one
 * that dials loopback. Sessions are created first, then the opener is set, and the tunnel is
 * registered last. The opener reads the handle's status on each call, so a status set by a test
 * later takes effect on the next connection.
 */
#include "support/tunnel_stand_in.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace calderix::testing {

namespace {

std::optional<ssm::LocalStream> connect_loopback(std::uint16_t port) {
  ssm::LocalStream stream(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (stream.fd() < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(stream.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
  return stream;
}

}  // namespace

std::shared_ptr<tunnels::RunningTunnel> run_stand_in_tunnel(tunnels::TunnelManager& manager, const std::string& id,
                                                            TunnelRoute route, std::string refusal) {
  // An id that is not saved adds no sessions, yet an empty running tunnel is still registered
  // under it.
  auto saved = manager.find_saved(id);
  auto running = std::make_shared<tunnels::RunningTunnel>();
  if (auto* tunnel = std::get_if<tunnels::SavedTunnel>(&saved)) {
    for (const auto& forward : tunnel->forwards) {
      auto session = std::make_shared<tunnels::TunnelSession>(forward.host, forward.port);
      auto handle = std::make_shared<ssm::SessionHandle>();
      handle->shared = std::make_shared<ssm::SessionShared>([](const ssm::SessionStatus&) {}, "stand-in");
      // The status is set on both objects: the opener below reads the handle's, so a test must
      // change that one to affect new streams.
      handle->shared->set_status(ssm::SessionStatus::open());
      session->set_status(ssm::SessionStatus::open());
      session->set_handle(std::move(handle));
      running->sessions.push_back(std::move(session));
    }
  }
  manager.set_stream_opener([route = std::move(route), refusal = std::move(refusal)](
                                ssm::SessionHandle& handle,
                                const tunnels::TunnelSession& session) -> std::variant<ssm::LocalStream, std::string> {
    if (const auto status = handle.shared->status(); status.kind != ssm::SessionStatus::Kind::Open)
      return ssm::open_session_stream(handle);  // its sentence for the status
    auto port = route({session.host, session.port});
    // A forward without a port and a failed connect give the same sentence.
    if (!port) return refusal;
    auto stream = connect_loopback(*port);
    if (!stream) return refusal;
    return std::move(*stream);
  });
  manager.put_running(id, running);
  return running;
}

}  // namespace calderix::testing
