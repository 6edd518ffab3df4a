// The HTTP transport of the AWS layer: libcurl easy handles sharing one connection cache
// (keep-alive across requests), run on a blocking thread pool.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "aws/http/http_hooks.hpp"
#include "aws/http/http_types.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

struct HttpSettings {
  std::chrono::milliseconds connect_timeout{3100};
  // An attempt that receives no byte for this long fails as timed out.
  std::chrono::milliseconds idle_timeout{60000};
};

struct SendOptions {
  // Whole-attempt limit; zero: none beyond the idle limit.
  std::chrono::milliseconds timeout{0};
  // Receives the body piece by piece instead of collecting it (downloads, event streams).
  BodySink sink;
};

class HttpClient {
 public:
  // pool: where transfers run (a blocking pool that outlives the client). Without one the
  // client owns a pool of 16 threads, so long downloads and streams do not starve others.
  explicit HttpClient(asio::thread_pool* pool = nullptr, HttpSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends one attempt. Throws AwsError DispatchFailure or TimedOut when no answer came; a
  // body cut short throws Response. Any HTTP status is returned, not thrown.
  // Cancelling the awaiting coroutine aborts the transfer.
  Task<HttpResponse> send(HttpRequest request, SendOptions options = {});

  void set_hooks(std::shared_ptr<HttpHooks> hooks);
  std::shared_ptr<HttpHooks> hooks() const;
  const HttpSettings& settings() const { return settings_; }

  struct Impl;

 private:
  HttpSettings settings_;
  std::unique_ptr<asio::thread_pool> own_pool_;
  asio::thread_pool* pool_;
  std::shared_ptr<Impl> impl_;
  mutable std::mutex hooks_mu_;
  std::shared_ptr<HttpHooks> hooks_;
};

// The one client every SDK configuration shares unless told otherwise. Set it at start-up
// (with the runtime's blocking pool and the recording hooks); created on first use otherwise.
std::shared_ptr<HttpClient> default_http_client();
void set_default_http_client(std::shared_ptr<HttpClient> client);

}  // namespace calderix::aws
