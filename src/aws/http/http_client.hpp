// The HTTP transport of the AWS layer. A request and answer held in memory (nearly every call)
// run on the caller's io_context through curl's multi interface (curl_driver.hpp), so a call that
// waits on a silent endpoint holds no thread; a body read from or written to the caller's stream
// (uploads, downloads) runs on the runtime's blocking pool, easy handles there sharing one
// connection cache.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "aws/http/http_hooks.hpp"
#include "aws/http/http_types.hpp"
#include "aws/http/proxy.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

// The limits of the transport and of each call made on it, in one place so tests scale them
// down. With the defaults a silent endpoint gets the user the network sentence within about
// 30 seconds.
struct HttpSettings {
  // TCP and TLS to AWS; through a proxy, TCP to the proxy's own socket.
  std::chrono::milliseconds connect_timeout{3100};
  // An attempt that receives no byte for this long fails as timed out.
  std::chrono::milliseconds read_timeout{10000};
  // A call, all its attempts and the waits between them, ends this long after it began.
  // Calls that stream their answer to a sink have no deadline beyond the read limit.
  std::chrono::milliseconds call_deadline{30000};
  // An answer body kept in memory larger than this fails the attempt (AwsError TooLarge).
  std::size_t max_answer_bytes = 16u << 20;
  // The folder of system root certificates kept beside a request's CA bundle; empty: libcurl's
  // own (on Debian /etc/ssl/certs).
  std::string system_ca_path;
  // Through a proxy, its answer to CONNECT and the TLS handshake through its tunnel together: a
  // proxy may check a login with a directory, and an inspecting one mints a certificate, before
  // the tunnel stands. Of the aws CLI's order (botocore waits up to 60 s for a connection).
  std::chrono::milliseconds proxy_tunnel_timeout{30000};
};

struct SendOptions {
  // Whole-attempt limit; zero: none beyond the idle limit.
  std::chrono::milliseconds timeout{0};
  // Receives the body piece by piece instead of collecting it (downloads, event streams).
  BodySink sink;
  // Silence allowed before the answer's first byte and between bytes; zero: read_timeout.
  // A long poll that the server holds open on purpose sets it above its wait.
  std::chrono::milliseconds idle_timeout{0};
  // Set by someone else to abandon the transfer (a user's cancel); checked as bytes arrive and
  // at least once a second while the peer is silent.
  std::shared_ptr<const std::atomic<bool>> cancel;
  // A PEM file of certificate authorities trusted for https besides the system's roots, and the
  // setting that named it (for the sentence when it cannot be read). Empty: the system's only.
  std::string ca_bundle;
  std::string ca_bundle_setting;
  // The proxy the request goes through; none: the one the process environment names.
  std::optional<ProxyRoute> proxy;
};

class HttpClient {
 public:
  // pool: where streamed transfers run, the runtime's blocking pool. A client without one
  // refuses to send until it is given one (set_pool).
  explicit HttpClient(asio::thread_pool* pool = nullptr, HttpSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends one attempt. Throws AwsError DispatchFailure or TimedOut when no answer came; a
  // body cut short throws Response, one past max_answer_bytes TooLarge. Any HTTP status is
  // returned, not thrown. A failure after the connection was made and the request began to go
  // out is marked request_sent().
  // Cancelling the awaiting coroutine aborts the transfer.
  Task<HttpResponse> send(HttpRequest request, SendOptions options = {});

  // The pool transfers run on from now on; null while no runtime runs (sends then fail).
  void set_pool(asio::thread_pool* pool) { pool_.store(pool); }

  void set_hooks(std::shared_ptr<HttpHooks> hooks);
  std::shared_ptr<HttpHooks> hooks() const;
  const HttpSettings& settings() const { return settings_; }

  struct Impl;

 private:
  HttpSettings settings_;
  std::atomic<asio::thread_pool*> pool_;
  std::shared_ptr<Impl> impl_;
  mutable std::mutex hooks_mu_;
  std::shared_ptr<HttpHooks> hooks_;
};

// The one client every SDK configuration shares unless told otherwise, created on first use
// without a pool: the back end gives it the runtime's blocking pool at start and takes it
// back at shutdown.
std::shared_ptr<HttpClient> default_http_client();
void set_default_http_client(std::shared_ptr<HttpClient> client);

}  // namespace calderix::aws
