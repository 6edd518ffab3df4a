/*
 * Builds a new TLS client context on each call, with the PEM text as trust anchors and, when a
 * path is set, a second file loaded on top. The path is process-wide state behind its own lock, so
 * changing it affects only contexts built later. A failed step is answered with a text in the
 * variant.
 */
#include "postgres/tls_trust.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

#include "postgres/postgres_texts.hpp"

namespace calderix::postgres {

namespace {

std::mutex& anchor_mu() {
  static std::mutex mu;
  return mu;
}
std::string& anchor_path() {
  static std::string path;
  return path;
}

// Adds each CA certificate of the PEM text to the store; the number added.
int add_anchors(X509_STORE* store, std::string_view pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (bio == nullptr) return 0;
  int added = 0;
  // Ends at the end of the text or at the first block that does not parse; blocks after that are
  // not read.
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_check_ca(cert) != 0 && X509_STORE_add_cert(store, cert) == 1) ++added;
    // The store holds its own reference, so this one is released whether or not the certificate
    // was added.
    X509_free(cert);
  }
  BIO_free(bio);
  // The read that ends the loop leaves an error in OpenSSL's per-thread queue, where a later TLS
  // call could take it for its own.
  ERR_clear_error();
  return added;
}

}  // namespace

void set_test_trust_anchor_file(std::string path) {
  std::lock_guard lock(anchor_mu());
  anchor_path() = std::move(path);
}

std::variant<TlsConfig, std::string> build_rds_tls_config(std::string_view bundle_pem) {
  namespace ssl = boost::asio::ssl;
  TlsConfig ctx;
  try {
    ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  } catch (const std::exception&) {
    return std::string(texts::kTlsConfigurationFailed);
  }
  SSL_CTX* native = ctx->native_handle();
  if (SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION) != 1) {
    return std::string(texts::kTlsConfigurationFailed);
  }
  X509_STORE* store = SSL_CTX_get_cert_store(native);
  if (add_anchors(store, bundle_pem) == 0) return std::string(texts::kInvalidCaCertificate);
  std::string extra;
  {
    std::lock_guard lock(anchor_mu());
    extra = anchor_path();
  }
  if (!extra.empty() && SSL_CTX_load_verify_locations(native, extra.c_str(), nullptr) != 1) {
    ERR_clear_error();
    return std::string(texts::kInvalidCaCertificate);
  }
  // Covers the certificate chain; start_tls adds the host name check on each stream.
  ctx->set_verify_mode(ssl::verify_peer);
  return ctx;
}

}  // namespace calderix::postgres
