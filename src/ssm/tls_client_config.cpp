/*
 * Builds a new OpenSSL client context on each call and returns either it or a sentence saying what
 * went wrong: the bundle is checked first, then the protocol range, the roots and peer
 * verification are set.
 */
#include "ssm/tls_client_config.hpp"

#include <openssl/ssl.h>

#include "aws/http/ca_bundle.hpp"
#include "ssm/ssm_texts.hpp"

namespace calderix::ssm {

std::variant<std::shared_ptr<boost::asio::ssl::context>, std::string> build_tls_client_config() {
  return build_tls_client_config({}, {});
}

std::variant<std::shared_ptr<boost::asio::ssl::context>, std::string> build_tls_client_config(
    const std::string& ca_bundle, std::string_view setting) {
  namespace ssl = boost::asio::ssl;
  if (auto problem = aws::ca_bundle_problem(ca_bundle, setting)) return std::string(problem->message());
  try {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    // These two calls report failure through their result rather than by throwing, so the catch
    // below would not notice it.
    if (SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_set_max_proto_version(ctx->native_handle(), TLS1_3_VERSION) != 1) {
      return std::string(texts::kTlsSetup);
    }
    ctx->set_default_verify_paths();
    if (!ca_bundle.empty()) ctx->load_verify_file(ca_bundle);
    ctx->set_verify_mode(ssl::verify_peer);
    return ctx;
  } catch (const std::exception&) {
    return std::string(texts::kTlsSetup);
  }
}

}  // namespace calderix::ssm
