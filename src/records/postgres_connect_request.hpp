// The `request` argument of rds_connect: where and as whom to open a PostgreSQL session.
// Unlike most argument records it refuses keys it does not know.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/access_mode.hpp"
#include "core/codec/codec.hpp"

namespace calderix::postgres {

struct ConnectRequest {
  std::string target_key;
  AccessMode mode = AccessMode::Read;
  std::string profile;
  std::string region;
  std::string host;
  std::uint16_t port = 0;
  std::uint16_t local_port = 0;  // 0: any free port
  std::optional<std::string> tunnel_id;
  std::string database;
  std::string user;
};

}  // namespace calderix::postgres

template <>
struct calderix::codec::Record<calderix::postgres::ConnectRequest> {
  static constexpr std::string_view name = "ConnectRequest";
  static constexpr bool deny_unknown = true;
  static constexpr bool array_form = false;
  static auto fields() {
    using R = calderix::postgres::ConnectRequest;
    return std::make_tuple(required("targetKey", &R::target_key), required("mode", &R::mode),
                           required("profile", &R::profile), required("region", &R::region),
                           required("host", &R::host), required("port", &R::port),
                           defaulted("localPort", &R::local_port), optional("tunnelId", &R::tunnel_id),
                           required("database", &R::database), required("user", &R::user));
  }
};
