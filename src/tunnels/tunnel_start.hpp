// Starting and ending running tunnels: the start with its session limit and MSK broker refresh,
// one session task per destination, the stop that ends every session and listener, the stop of
// everything at exit, and the watchdog that stops tunnels nobody has used for a while.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "ssm/session_loop.hpp"
#include "tunnels/tunnel_records.hpp"
#include "tunnels/tunnel_timings.hpp"

namespace calderix::tunnels {

class TunnelManager;
struct RunningTunnel;
struct TunnelSession;

// Starts the saved tunnel: the snapshot after the start, or the sentence why it did not start.
// Sessions come up afterwards; their statuses follow in "tunnels-changed".
Task<std::variant<Json, std::string>> start_saved_tunnel(std::shared_ptr<TunnelManager> manager, std::string id);

// A Session Manager session through the tunnel's bastion whose first handshake is done.
struct ForwardSession {
  std::shared_ptr<const aws::ServiceClient> ssm;
  ssm::LaunchedSession launched;
};
// Starts a session to host:port through the tunnel's bastion and waits for its handshake (a
// session whose handshake fails is ended); the sentence on failure.
Task<std::variant<ForwardSession, std::string>> open_forward_session(const SavedTunnel& tunnel, const std::string& host,
                                                                     std::uint16_t port, const TunnelTimings& timings,
                                                                     ssm::StatusNotifier notifier);

// Brings up the Session Manager session of one destination and attaches it to its session.
Task<void> run_tunnel_session(std::string id, SavedTunnel tunnel, std::shared_ptr<TunnelManager> manager,
                              std::shared_ptr<RunningTunnel> running, std::shared_ptr<TunnelSession> session);

// The brokers of an MSK cluster as destinations (port 9098), sorted by host, at most 32;
// none when they cannot be read or there are none.
Task<std::optional<std::vector<Forward>>> read_msk_brokers(const SavedTunnel& tunnel);

// Ends the running tunnel with this id, if any (its sessions are terminated, its listeners
// closed), then tells the pages. Never fails.
Task<void> stop_running_tunnel(TunnelManager& manager, std::string id);
// Ends every running tunnel at once; the caller bounds the wait.
Task<void> stop_all_tunnels(TunnelManager& manager);
// Runs stop_all_tunnels on ex from a thread outside the runtime and waits at most the exit limit.
void stop_all_tunnels_before_exit(asio::any_io_executor ex, std::shared_ptr<TunnelManager> manager);

// Stops, every watchdog tick, the tunnels without open connections for the idle limit.
Task<void> idle_tunnel_watchdog(std::weak_ptr<TunnelManager> manager);

// The menu-bar item's action ("start", "stop" or "reconnect"); a failure's sentence goes to
// `on_error`, and `refresh` is called at the end whatever happened.
Task<void> tray_tunnel_action(std::shared_ptr<TunnelManager> manager, std::string action, std::string id,
                              std::function<void(const std::string&)> on_error, std::function<void()> refresh);

}  // namespace calderix::tunnels
