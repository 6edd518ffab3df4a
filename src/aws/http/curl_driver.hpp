// curl easy handles driven by one curl multi handle per io_context, on a strand: Asio watches
// curl's sockets and timers, so a transfer that waits for its peer holds no thread, and the
// transfers of one context share the multi handle's connections (keep-alive).
//
//   CurlLoop& loop = CurlLoop::of(executor);
//   auto id = loop.new_id();
//   loop.start(id, easy, [](CURLcode rc) { ... });   // configured by the caller, not owned
//   loop.stop(id, CURLE_ABORTED_BY_CALLBACK);              // from any thread: done(rc) follows
//   loop.resume(id);                                       // after a write callback paused it
//
// done runs once, on the loop's strand, after curl let go of the handle; the caller then owns
// the easy handle again (to reuse or clean up). The curl callbacks the caller set run on the
// strand too and must not block. When the io_context shuts down with a transfer still open,
// its done is dropped without being called, after curl let go of the handle.
#pragma once

#include <curl/curl.h>

#include <boost/asio/strand.hpp>
#include <cstdint>
#include <functional>
#include <string>

#include "core/runtime.hpp"

namespace calderix::aws {

// curl failed because the server's certificate could not be verified against the trusted
// roots (or the CA bundle named to add to them could not be read).
inline bool is_certificate_failure(CURLcode rc) {
  return rc == CURLE_PEER_FAILED_VERIFICATION || rc == CURLE_SSL_CACERT_BADFILE || rc == CURLE_SSL_ISSUER_ERROR ||
         rc == CURLE_SSL_CRL_BADFILE;
}

// libcurl's folder of hashed root certificates, else the usual one when it exists: set beside a
// CA bundle so that the bundle adds to the system's roots instead of replacing them.
const std::string& system_ca_folder();

class CurlLoop {
 public:
  using Done = std::function<void(CURLcode)>;
  using Strand = asio::strand<asio::any_io_executor>;

  // The loop of the executor's io_context, made on first use.
  static CurlLoop& of(const asio::any_io_executor& ex);

  virtual ~CurlLoop() = default;
  // A transfer id, never used before.
  virtual std::uint64_t new_id() = 0;
  // Starts the transfer. done(rc) with curl's result, or with stop()'s code.
  virtual void start(std::uint64_t id, CURL* easy, Done done) = 0;
  // Ends a transfer early; safe from any thread, more than once, and after it ended.
  virtual void stop(std::uint64_t id, CURLcode rc) = 0;
  // Lets a transfer that its write callback paused go on; safe from any thread.
  virtual void resume(std::uint64_t id) = 0;
  // The strand the loop's work and the transfers' callbacks run on.
  virtual const Strand& strand() const = 0;
};

}  // namespace calderix::aws
