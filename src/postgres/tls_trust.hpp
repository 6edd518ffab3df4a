// The TLS client configuration of database connections: TLS 1.2 and 1.3, peer verification on,
// no client certificate, and as trust anchors only the certificates of the PEM text it is built
// from (the built-in RDS bundle). Tests and calderix-headless may add one more anchor file
// through `set_test_trust_anchor_file`; the desktop program never does.
#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace calderix::postgres {

using TlsConfig = std::shared_ptr<boost::asio::ssl::context>;

// The configuration, or "Invalid CA certificate" (no usable certificate in the text) or "TLS
// configuration failed". Certificates that cannot serve as anchors are skipped.
std::variant<TlsConfig, std::string> build_rds_tls_config(std::string_view bundle_pem);

// A PEM file whose certificates are trusted besides the bundle from now on; an empty path
// removes it. For test set-ups only.
void set_test_trust_anchor_file(std::string path);

}  // namespace calderix::postgres
