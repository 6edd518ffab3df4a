// The PostgreSQL 15 peer that tools/services.d/postgres.sh starts, as its exports describe it,
// and small helpers to reach it with the wire client and with psql.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "core/runtime.hpp"
#include <array>
#include <boost/asio/detached.hpp>
#include <cstdio>

#include "postgres/rds_ca_bundle.hpp"
#include "postgres/tls_trust.hpp"
#include "postgres/wire_client.hpp"

namespace calderix::testing {

struct PgPeer {
  std::uint16_t port = 0;
  std::uint16_t plain_port = 0;  // the cluster without preloads; 0 when it is absent
  std::string socket_dir;
  std::string plain_socket_dir;
  std::string tls_name;
  std::string ca_file;
  std::string database;
  std::string password;
};

namespace pg_detail {
inline std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace pg_detail

// The peer, or none when the script did not start it.
inline std::optional<PgPeer> pg_peer() {
  if (pg_detail::env("CALDERIX_PG_PORT").empty()) return std::nullopt;
  PgPeer peer;
  peer.port = static_cast<std::uint16_t>(std::stoi(pg_detail::env("CALDERIX_PG_PORT")));
  if (!pg_detail::env("CALDERIX_PG_PLAIN_PORT").empty()) {
    peer.plain_port = static_cast<std::uint16_t>(std::stoi(pg_detail::env("CALDERIX_PG_PLAIN_PORT")));
  }
  peer.socket_dir = pg_detail::env("CALDERIX_PG_SOCKET");
  peer.plain_socket_dir = pg_detail::env("CALDERIX_PG_PLAIN_SOCKET");
  peer.tls_name = pg_detail::env("CALDERIX_PG_TLS_NAME");
  peer.ca_file = pg_detail::env("CALDERIX_PG_CA");
  peer.database = pg_detail::env("CALDERIX_PG_DATABASE");
  peer.password = pg_detail::env("CALDERIX_PG_PASSWORD");
  return peer;
}

// Opens a connection as `user` to the peer, trusting the test CA, and starts its driver task.
inline Task<std::shared_ptr<postgres::WireConnection>> open_pg(Runtime& rt, const PgPeer& peer, const std::string& user,
                                                          std::optional<std::string> options = std::nullopt) {
  postgres::set_test_trust_anchor_file(peer.ca_file);
  auto tls = std::get<postgres::TlsConfig>(postgres::build_rds_tls_config(postgres::rds_ca_bundle_pem()));
  auto executor = rt.executor();
  auto socket = co_await postgres::connect_loopback(executor, peer.port, std::chrono::seconds(5));
  postgres::StartupSettings settings{user, peer.database, peer.password, "Calderix", std::move(options)};
  auto conn = co_await postgres::WireConnection::open(std::move(socket), tls, peer.tls_name, std::move(settings));
  asio::co_spawn(conn->executor(), conn->run(), asio::detached);
  co_return conn;
}

// psql as the superuser on the peer's socket: the output of -Atc, or none when psql failed.
inline std::optional<std::string> psql(const PgPeer& peer, const std::string& sql) {
  std::string quoted = "'";
  for (char c : sql) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string command = "/usr/lib/postgresql/15/bin/psql -X -At -h '" + peer.socket_dir + "' -p " +
                        std::to_string(peer.port) + " -U postgres -d " + peer.database + " -c " + quoted + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  std::array<char, 4096> chunk{};
  while (auto n = fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
  if (pclose(pipe) != 0) return std::nullopt;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace calderix::testing
