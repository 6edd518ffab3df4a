#include "tunnels/local_access.hpp"
#include "tunnels/local_relay.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <algorithm>
#include <array>
#include <atomic>

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "core/with_timeout.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_streams.hpp"

namespace calderix::tunnels {

namespace {

using asio::ip::tcp;
using boost::system::error_code;

constexpr std::uint32_t kFirstAlias = 2;
constexpr std::uint32_t kPastLastAlias = 255;
constexpr std::string_view kBadHost = "A forward's destination must be a host name or IPv4 address.";

// The broker number N of a host "b-N.rest" (1 to 4 digits), if it has one.
std::optional<std::uint32_t> broker_number(std::string_view host) {
  if (!host.starts_with("b-")) return std::nullopt;
  std::string_view digits = host.substr(2);
  digits = digits.substr(0, digits.find('.'));
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return n;
}

std::string no_alias_left(std::string_view host) {
  return fmt::format("{} has no loopback address left (127.0.0.254 is the last).", host);
}

std::vector<LocalPlanEntry> alias_plan(const std::vector<Forward>& forwards) {
  std::vector<std::optional<LocalPlanEntry>> plan(forwards.size());
  std::array<bool, 256> used{};
  std::vector<std::size_t> unassigned;
  for (std::size_t i = 0; i < forwards.size(); ++i) {
    const auto n = broker_number(forwards[i].host);
    if (!n || *n == 0) {
      unassigned.push_back(i);
    } else if (*n >= 254) {
      plan[i] = no_alias_left(forwards[i].host);
    } else if (used[*n + 1]) {
      unassigned.push_back(i);
    } else {
      used[*n + 1] = true;
      plan[i] = LocalAddress{loopback_ip(static_cast<std::uint8_t>(*n + 1)), forwards[i].port};
    }
  }
  std::stable_sort(unassigned.begin(), unassigned.end(),
                   [&](std::size_t a, std::size_t b) { return forwards[a].host < forwards[b].host; });
  std::uint32_t next = kFirstAlias;
  for (std::size_t i : unassigned) {
    while (next < kPastLastAlias && used[next]) ++next;
    if (next >= kPastLastAlias) {
      plan[i] = no_alias_left(forwards[i].host);
      continue;
    }
    used[next] = true;
    plan[i] = LocalAddress{loopback_ip(static_cast<std::uint8_t>(next)), forwards[i].port};
  }
  std::vector<LocalPlanEntry> out;
  out.reserve(plan.size());
  for (auto& entry : plan) out.push_back(std::move(*entry));
  return out;
}

tcp::endpoint endpoint_of(const LocalAddress& address) {
  return {asio::ip::address_v4(address.ip), address.port};
}

struct Listener {
  explicit Listener(asio::any_io_executor ex) : acceptor(std::move(ex)) {}
  tcp::acceptor acceptor;
  std::atomic<bool> stopped{false};
};

Task<void> serve_local_listener(std::shared_ptr<Listener> listener, std::shared_ptr<TunnelManager> manager,
                                std::shared_ptr<TunnelSession> session, std::shared_ptr<ssm::SessionHandle> handle,
                                std::chrono::milliseconds retry) {
  asio::steady_timer pause(listener->acceptor.get_executor());
  while (!listener->stopped) {
    error_code ec;
    tcp::socket connection(asio::make_strand(listener->acceptor.get_executor()));
    co_await listener->acceptor.async_accept(connection, asio::redirect_error(asio::use_awaitable, ec));
    if (listener->stopped) co_return;
    if (ec) {
      pause.expires_after(retry);
      co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      continue;
    }
    // The session's stream carries the connection itself; a stand-in's stream is relayed.
    // When the session cannot carry it now, the connection is reset at once.
    if (!manager->has_stream_opener()) {
      connection.set_option(tcp::no_delay(true), ec);
      ssm::adopt_session_stream(*handle, connection.release(ec));
      continue;
    }
    auto opened = manager->open_stream(*handle, *session);
    if (auto* stream = std::get_if<ssm::LocalStream>(&opened)) {
      auto ex = connection.get_executor();
      asio::co_spawn(ex, relay_local_connection(std::move(connection), std::move(*stream)), asio::detached);
    } else {
      ssm::reset_connection(connection.release(ec));  // not an empty answer
    }
  }
}

bool can_bind(const asio::ip::address_v4& ip) {
  asio::io_context io;
  tcp::acceptor probe(io);
  error_code ec;
  probe.open(tcp::v4(), ec);
  if (!ec) probe.bind({ip, 0}, ec);
  return !ec;
}

Task<bool> resolves_to(std::string host, std::uint16_t port, asio::ip::address_v4 ip, std::chrono::milliseconds limit) {
  tcp::resolver resolver(co_await asio::this_coro::executor);
  try {
    auto found = co_await with_timeout(resolver.async_resolve(host, std::to_string(port), asio::use_awaitable), limit);
    if (!found) co_return false;
    for (const auto& entry : *found) {
      const auto address = entry.endpoint().address();
      if (address.is_v4() && address.to_v4() == ip) co_return true;
    }
  } catch (const std::exception&) {
  }
  co_return false;
}

Json setup_json(const std::vector<BrokerSetup>& brokers, const SetupCommands& commands) {
  Json list = Json::array();
  bool any_usable = false;
  bool all_ready = true;
  for (const auto& b : brokers) {
    Json entry = Json::object();
    entry["host"] = b.host;
    entry["address"] = b.address;
    entry["port"] = b.port;
    entry["aliasReady"] = b.alias_ready;
    entry["hostsReady"] = b.hosts_ready;
    entry["reason"] = b.reason ? Json(*b.reason) : Json(nullptr);
    list.push_back(std::move(entry));
    if (b.usable()) {
      any_usable = true;
      all_ready = all_ready && b.alias_ready && b.hosts_ready;
    }
  }
  Json out = Json::object();
  out["brokers"] = std::move(list);
  out["aliasCommands"] = commands.alias_commands;
  out["hostsCommand"] = commands.hosts_command ? Json(*commands.hosts_command) : Json(nullptr);
  out["undoCommands"] = commands.undo_commands;
  out["ready"] = any_usable && all_ready;
  return out;
}

}  // namespace

std::string LocalAddress::ip_text() const { return asio::ip::address_v4(ip).to_string(); }
std::string LocalAddress::text() const { return fmt::format("{}:{}", ip_text(), port); }

std::vector<LocalPlanEntry> local_addresses(bool alias_mode, std::optional<std::uint16_t> local_port,
                                            const std::vector<Forward>& forwards) {
  if (alias_mode) return alias_plan(forwards);
  std::vector<LocalPlanEntry> plan;
  auto first = first_local_port(local_port, forwards.size());
  for (std::size_t i = 0; i < forwards.size(); ++i) {
    if (auto* port = std::get_if<std::uint16_t>(&first)) {
      plan.emplace_back(LocalAddress{loopback_ip(1), static_cast<std::uint16_t>(*port + i)});
    } else {
      plan.emplace_back(std::get<std::string>(first));
    }
  }
  return plan;
}

std::string local_bind_error_text(const LocalAddress& address, std::error_code error) {
  if (error == std::errc::address_in_use)
    return fmt::format("Port {} is already in use on this computer. Choose another local port.", address.port);
  if (error == std::errc::address_not_available)
    return fmt::format("{} is not set up on this computer yet. Run the setup commands on the Tunnels page.",
                       address.ip_text());
  return fmt::format("Could not open {} on this computer.", address.text());
}

std::variant<std::function<void()>, std::string> open_local_listener(asio::any_io_executor ex,
                                                                    const LocalAddress& address,
                                                                    std::shared_ptr<TunnelManager> manager,
                                                                    std::shared_ptr<TunnelSession> session,
                                                                    std::shared_ptr<ssm::SessionHandle> handle) {
  auto listener = std::make_shared<Listener>(asio::make_strand(ex));
  error_code ec;
  auto& acceptor = listener->acceptor;
  const auto endpoint = endpoint_of(address);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return local_bind_error_text(address, std::error_code(ec.value(), std::system_category()));
  const auto retry = manager->timings().accept_retry;
  auto strand = acceptor.get_executor();
  asio::co_spawn(strand, serve_local_listener(listener, std::move(manager), std::move(session), std::move(handle), retry),
                 asio::detached);
  return std::function<void()>([listener] {
    listener->stopped = true;
    asio::post(listener->acceptor.get_executor(), [listener] {
      error_code ignored;
      listener->acceptor.close(ignored);
    });
  });
}

SetupCommands local_setup_commands(std::vector<BrokerSetup>& brokers) {
  SetupCommands out;
  std::vector<std::string> lines;
  for (auto& b : brokers) {
    if (b.usable() && !is_forward_host(b.host)) {
      // The host goes into a command run as root: only plain host names get one.
      b = BrokerSetup{b.host, b.port, "", false, false, std::string(kBadHost)};
    }
    if (b.usable() && !b.hosts_ready) lines.push_back(fmt::format("'{} {}  {}'", b.address, b.host, kHostsMarker));
  }
  if (!lines.empty())
    out.hosts_command = fmt::format("printf '%s\\n' {} | sudo tee -a /etc/hosts", fmt::join(lines, " "));
  out.undo_commands.push_back(fmt::format("sudo sed -i '/{}$/d' /etc/hosts", kHostsMarker));
  return out;
}

Task<std::variant<Json, std::string>> tunnel_local_setup(std::shared_ptr<TunnelManager> manager, std::string id) {
  auto saved = manager->find_saved(id);
  if (auto* refusal = std::get_if<std::string>(&saved)) co_return *refusal;
  const auto& tunnel = std::get<SavedTunnel>(saved);
  if (tunnel.kind != TargetKind::Msk) co_return std::string("Local setup commands are only needed for MSK tunnels.");
  const auto forwards = running_tunnel_forwards(*manager, id).value_or(tunnel.forwards);
  const auto plan = local_addresses(true, std::nullopt, forwards);
  const auto limit = manager->timings().resolve_limit;
  std::vector<BrokerSetup> brokers;
  for (std::size_t i = 0; i < forwards.size(); ++i) {
    BrokerSetup b{forwards[i].host, forwards[i].port, "", false, false, std::nullopt};
    if (!is_forward_host(b.host)) {
      b.reason = std::string(kBadHost);
    } else if (auto* message = std::get_if<std::string>(&plan[i])) {
      b.reason = *message;
    } else {
      const auto& address = std::get<LocalAddress>(plan[i]);
      const asio::ip::address_v4 ip(address.ip);
      b.address = address.ip_text();
      b.alias_ready = can_bind(ip);
      b.hosts_ready = co_await resolves_to(b.host, b.port, ip, limit);
    }
    brokers.push_back(std::move(b));
  }
  const SetupCommands commands = local_setup_commands(brokers);
  co_return setup_json(brokers, commands);
}

}  // namespace calderix::tunnels
