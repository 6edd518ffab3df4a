#include "tunnels/tunnel_test.hpp"

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <array>
#include <chrono>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/with_timeout.hpp"
#include "ssm/tls_client_config.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_start.hpp"

namespace calderix::tunnels {

namespace {

using Socket = asio::local::stream_protocol::socket;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kUnreachable =
    "Cannot connect: the bastion could not reach the destination. Check that the host and port are right and that the "
    "security groups allow the bastion through.";
constexpr std::array<unsigned char, 8> kSslRequest = {0x00, 0x00, 0x00, 0x08, 0x04, 0xD2, 0x16, 0x2F};
constexpr std::uint16_t kPostgresPort = 5432;

struct Probe {
  bool ok = false;
  std::string text;  // the detail on success, the failure sentence otherwise
  bool confirmed = false;
};

std::uint64_t ms_since(Clock::time_point from) {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
}

Task<Probe> tls_probe(Socket socket, std::string host, std::string_view word, std::chrono::milliseconds limit) {
  if (!is_forward_host(host)) co_return Probe{false, fmt::format("The {} host name is not valid.", word)};
  auto config = ssm::build_tls_client_config();
  if (auto* failure = std::get_if<std::string>(&config)) co_return Probe{false, *failure};
  auto context = std::get<std::shared_ptr<asio::ssl::context>>(config);
  asio::ssl::stream<Socket> tls(std::move(socket), *context);
  SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
  tls.set_verify_callback(asio::ssl::host_name_verification(host));
  try {
    if (!co_await with_timeout(tls.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable), limit))
      co_return Probe{false, fmt::format("Cannot connect: the {} did not answer in 10 seconds. A security group is "
                                         "probably dropping the traffic.",
                                         word)};
  } catch (const std::exception&) {
    co_return Probe{false, fmt::format("{} (the TLS handshake failed)", kUnreachable)};
  }
  co_return Probe{true, fmt::format("The {} completed a TLS handshake through the tunnel.", word), true};
}

Task<Probe> postgres_probe(Socket socket, std::chrono::milliseconds limit) {
  try {
    co_await asio::async_write(socket, asio::buffer(kSslRequest), asio::use_awaitable);
  } catch (const std::exception&) {
    co_return Probe{false, "The tunnel closed."};
  }
  char answer = 0;
  try {
    auto read = co_await with_timeout(asio::async_read(socket, asio::buffer(&answer, 1), asio::use_awaitable), limit);
    if (!read)
      co_return Probe{false, "Cannot connect: the destination did not answer in 15 seconds. A security group is "
                             "probably dropping the traffic, or nothing listens on that port."};
  } catch (const std::exception&) {
    co_return Probe{false, std::string(kUnreachable)};
  }
  if (answer == 'S' || answer == 'N') co_return Probe{true, "PostgreSQL answered through the tunnel.", true};
  co_return Probe{false, "The destination answered, but not as PostgreSQL does."};
}

Task<Probe> plain_probe(Socket socket, std::chrono::milliseconds limit) {
  char first = 0;
  try {
    (void)co_await with_timeout(socket.async_read_some(asio::buffer(&first, 1), asio::use_awaitable), limit);
  } catch (const std::exception&) {
    co_return Probe{false, std::string(kUnreachable)};
  }
  co_return Probe{true,
                  "The bastion accepted the connection. This destination waits for the client to speak first, so "
                  "Calderix cannot confirm it is listening.",
                  false};
}

Task<Probe> probe(ssm::SessionHandle& handle, const SavedTunnel& tunnel, const Forward& destination,
                  const TunnelTimings& timings) {
  auto opened = ssm::open_session_stream(handle);
  if (auto* failure = std::get_if<std::string>(&opened)) co_return Probe{false, *failure};
  Socket socket(co_await asio::this_coro::executor);
  boost::system::error_code ec;
  socket.assign(asio::local::stream_protocol(), std::get<ssm::LocalStream>(opened).release(), ec);
  if (ec) co_return Probe{false, "The tunnel closed."};
  if (tunnel.kind == TargetKind::Valkey || tunnel.kind == TargetKind::Msk) {
    const std::string_view word = tunnel.kind == TargetKind::Valkey ? "cache" : "broker";
    co_return co_await tls_probe(std::move(socket), destination.host, word, timings.tls_probe_limit);
  }
  if (destination.port == kPostgresPort) co_return co_await postgres_probe(std::move(socket), timings.postgres_probe_limit);
  co_return co_await plain_probe(std::move(socket), timings.plain_probe_limit);
}

// The test once the session is reserved.
Task<std::variant<Json, std::string>> test_reserved(const SavedTunnel& tunnel, const TunnelTimings& timings) {
  const auto began = Clock::now();
  const Forward& destination = tunnel.forwards.front();
  auto opened = co_await open_forward_session(tunnel, destination.host, destination.port, timings, {});
  if (auto* failure = std::get_if<std::string>(&opened)) co_return *failure;
  auto& session = std::get<ForwardSession>(opened);
  const std::uint64_t session_ms = ms_since(began);
  const auto probe_began = Clock::now();
  const Probe outcome = co_await probe(*session.launched.handle, tunnel, destination, timings);
  const std::uint64_t connect_ms = ms_since(probe_began);
  co_await ssm::terminate_ssm_session(*session.launched.handle);
  if (!outcome.ok) co_return outcome.text;
  Json answer = Json::object();
  answer["sessionMs"] = session_ms;
  answer["connectMs"] = connect_ms;
  answer["detail"] = outcome.text;
  answer["confirmed"] = outcome.confirmed;
  co_return answer;
}

}  // namespace

Task<std::variant<Json, std::string>> test_tunnel(std::shared_ptr<TunnelManager> manager, SavedTunnel tunnel) {
  auto checked = validate_saved_tunnel(std::move(tunnel));
  if (auto* refusal = std::get_if<std::string>(&checked)) co_return *refusal;
  const SavedTunnel& valid = std::get<SavedTunnel>(checked);
  if (auto refusal = manager->reserve_session(valid.name)) co_return *refusal;
  manager->emit_changed();
  std::variant<Json, std::string> result = std::string("The tunnel closed.");
  try {
    result = co_await test_reserved(valid, manager->timings());
  } catch (const std::exception& e) {
    result = std::string(e.what());
  }
  manager->release_session();
  manager->emit_changed();
  co_return result;
}

}  // namespace calderix::tunnels
