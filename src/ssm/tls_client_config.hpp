// The TLS client configuration of the SSM data channel, which the tunnel test and the Valkey
// and Kafka clients use too: TLS 1.2 and 1.3, the system's trusted roots (OpenSSL's default
// verify paths, so SSL_CERT_FILE points it at another bundle), peer verification on, no client
// certificate. Built anew for every connection.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>
#include <variant>

namespace calderix::ssm {

// The configuration, or "Could not set up TLS for the SSM connection.".
std::variant<std::shared_ptr<boost::asio::ssl::context>, std::string> build_tls_client_config();

}  // namespace calderix::ssm
