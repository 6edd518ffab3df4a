// The byte stream of one broker connection: an owned socket descriptor (a tunnel stream, or
// a plain loopback socket in tests), with TLS over it for every broker. Any failure to read or
// write throws the Connection error "The connection to the broker was lost.".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "core/runtime.hpp"

namespace boost::asio::ssl {
class context;
}

namespace calderix::kafka {

class BrokerStream {
 public:
  // Plain bytes on the descriptor (taken over), for talking to a local test broker.
  static std::unique_ptr<BrokerStream> plain(asio::any_io_executor executor, int fd);
  // TLS over the descriptor (taken over) with host as server name, checked against the
  // configuration's roots; throws the TLS handshake sentence (Connection) on failure.
  static Task<std::unique_ptr<BrokerStream>> tls(int fd, std::shared_ptr<boost::asio::ssl::context> config,
                                                 std::string host);

  virtual ~BrokerStream() = default;
  virtual Task<void> write_all(std::string_view bytes) = 0;
  virtual Task<void> read_exact(char* into, std::size_t size) = 0;
};

// A DNS name or an IP address that TLS can carry as server name.
bool valid_server_name(std::string_view host);

}  // namespace calderix::kafka
