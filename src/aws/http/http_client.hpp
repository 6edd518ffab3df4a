// The HTTP transport of the AWS layer: libcurl easy handles sharing one connection cache
// (keep-alive across requests), run on the runtime's blocking pool.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "aws/http/http_hooks.hpp"
#include "aws/http/http_types.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

// The time limits of the transport; tests scale them down.
struct HttpSettings {
  std::chrono::milliseconds connect_timeout{3100};
  // An attempt that receives no byte for this long fails as timed out.
  std::chrono::milliseconds read_timeout{60000};
};

struct SendOptions {
  // Whole-attempt limit; zero: none beyond the idle limit.
  std::chrono::milliseconds timeout{0};
  // Receives the body piece by piece instead of collecting it (downloads, event streams).
  BodySink sink;
};

class HttpClient {
 public:
  // pool: where transfers run, the runtime's blocking pool. A client without one refuses to
  // send until it is given one (set_pool).
  explicit HttpClient(asio::thread_pool* pool = nullptr, HttpSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends one attempt. Throws AwsError DispatchFailure or TimedOut when no answer came; a
  // body cut short throws Response. Any HTTP status is returned, not thrown.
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
