// A loopback address and port that a tunnel's destination is offered on, as planned before the
// session starts.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace calderix::tunnels {

struct LocalAddress {
  std::uint32_t ip = 0;  // IPv4, host byte order
  std::uint16_t port = 0;
  bool operator==(const LocalAddress&) const = default;

  // "127.0.0.1"
  std::string ip_text() const;
  // "127.0.0.1:5432"
  std::string text() const;
};

inline constexpr std::uint32_t loopback_ip(std::uint8_t last) { return (127u << 24) | last; }

// A planned address, or the sentence why the destination has none.
using LocalPlanEntry = std::variant<LocalAddress, std::string>;

}  // namespace calderix::tunnels
