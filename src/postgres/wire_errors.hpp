// The failures of the PostgreSQL wire client, typed so callers tell a server's error response
// (with its SQLSTATE and primary message) from a closed connection and from transport,
// TLS and protocol faults. `what()` is the client's description of the failure.
#pragma once

#include <stdexcept>
#include <string>

namespace calderix::postgres {

struct ServerError {
  std::string severity;
  std::string sqlstate;
  std::string message;
  std::string detail;
  std::string hint;
};

class WireError : public std::runtime_error {
 public:
  enum class Kind {
    Server,      // the server's error response
    Closed,      // the connection has ended
    Io,          // the socket or stream failed
    Tls,         // TLS handshake or verification
    TlsRefused,  // the server answered the SSL request with N
    Auth,        // an authentication method or exchange the client refuses
    Protocol,    // an unexpected or malformed message
  };
  WireError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
  explicit WireError(ServerError server)
      : std::runtime_error(server.message), kind_(Kind::Server), server_(std::move(server)) {}

  Kind kind() const { return kind_; }
  bool is_server() const { return kind_ == Kind::Server; }
  const ServerError& server() const { return server_; }

 private:
  Kind kind_;
  ServerError server_;
};

}  // namespace calderix::postgres
