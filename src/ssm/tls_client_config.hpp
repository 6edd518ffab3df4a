// The TLS client configuration of the SSM data channel, which the tunnel test and the Valkey
// and Kafka clients use too: TLS 1.2 and 1.3, the system's trusted roots (OpenSSL's default
// verify paths, so SSL_CERT_FILE points it at another bundle), peer verification on, no client
// certificate. Built anew for every connection. The data channel also trusts the profile's CA
// bundle (AWS_CA_BUNDLE or ca_bundle) beside the system's roots, as the AWS requests do.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace calderix::ssm {

// The configuration, or "Could not set up TLS for the SSM connection.".
std::variant<std::shared_ptr<boost::asio::ssl::context>, std::string> build_tls_client_config();

// The same, with the PEM bundle at ca_bundle trusted beside the system's roots (none when
// empty); a bundle that cannot be read or holds no certificate gives the sentence naming it and
// setting.
std::variant<std::shared_ptr<boost::asio::ssl::context>, std::string> build_tls_client_config(
    const std::string& ca_bundle, std::string_view setting);

}  // namespace calderix::ssm
