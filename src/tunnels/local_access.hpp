// Local access: the loopback addresses a tunnel's destinations are offered on, the listeners
// that carry every accepted connection through the destination's session, and the hosts-file
// lines that let other programs reach MSK brokers by their own names.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "tunnels/local_address.hpp"
#include "tunnels/tunnel_records.hpp"

namespace calderix::ssm {
struct SessionHandle;
}

namespace calderix::tunnels {

class TunnelManager;
struct TunnelSession;

inline constexpr std::string_view kHostsMarker = "# Calderix tunnel";

// One entry per destination, in order. Port mode: 127.0.0.1 from the first local port on;
// alias mode: 127.0.0.(N+1) for broker b-N, the other destinations the lowest free addresses
// in the order of their names.
std::vector<LocalPlanEntry> local_addresses(bool alias_mode, std::optional<std::uint16_t> local_port,
                                            const std::vector<Forward>& forwards);

// Why a planned address could not be bound.
std::string local_bind_error_text(const LocalAddress& address, std::error_code error);

// Binds the address and serves it until the returned function is called: every accepted
// connection gets a new stream of the session (through the manager's stream opener) and its
// bytes are copied both ways. The bind error's sentence on failure.
std::variant<std::function<void()>, std::string> open_local_listener(asio::any_io_executor ex,
                                                                    const LocalAddress& address,
                                                                    std::shared_ptr<TunnelManager> manager,
                                                                    std::shared_ptr<TunnelSession> session,
                                                                    std::shared_ptr<ssm::SessionHandle> handle);

struct BrokerSetup {
  std::string host;
  std::uint16_t port = 0;
  std::string address;  // empty when the destination is not usable
  bool alias_ready = false;
  bool hosts_ready = false;
  std::optional<std::string> reason;
  bool usable() const { return !reason; }
};

struct SetupCommands {
  std::vector<std::string> alias_commands;
  std::optional<std::string> hosts_command;
  std::vector<std::string> undo_commands;
};

// The commands the user runs for the missing hosts-file lines, and the one that undoes them.
// Destinations whose host is not a plain host name get no command.
SetupCommands local_setup_commands(std::vector<BrokerSetup>& brokers);

// The answer of `tunnel_local_setup`, or the sentence why there is none.
Task<std::variant<Json, std::string>> tunnel_local_setup(std::shared_ptr<TunnelManager> manager, std::string id);

}  // namespace calderix::tunnels
