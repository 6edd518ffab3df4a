// A long HTTP transfer (an event stream, a log tail) driven by curl's multi interface on the
// runtime's io_context. curl's sockets and timers are watched by Asio, so a transfer waiting
// for its next bytes holds no thread of any pool, however long the server keeps it open.
//
//   auto t = co_await StreamTransfer::open(request);       // resumes once the head arrived
//   if (t->status() != 200) body = co_await t->rest(limit);
//   while (auto piece = co_await t->next()) decode(*piece);  // none: the body ended
//
// cancel() ends the transfer from any thread: a waiting next() resumes at once with
// AwsError DispatchFailure ("the request was cancelled"); so does destroying the object.
// Unread body bytes are bounded: past StreamOptions::buffer_limit the transfer pauses until
// the reader catches up.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "aws/http/http_hooks.hpp"
#include "aws/http/http_types.hpp"
#include "aws/http/proxy.hpp"
#include "core/runtime.hpp"

namespace calderix::aws {

struct StreamOptions {
  std::chrono::milliseconds connect_timeout{3100};
  // Through a proxy, added to connect_timeout for its CONNECT answer and TLS through its tunnel
  // (HttpSettings::proxy_tunnel_timeout); the head's limit counts from the tunnel's end.
  std::chrono::milliseconds proxy_tunnel_timeout{30000};
  // Silence allowed before the answer's head is complete; zero: none.
  std::chrono::milliseconds head_timeout{10000};
  // Silence allowed between body pieces once the head is in; zero: none (a stream the
  // server keeps open on purpose).
  std::chrono::milliseconds idle_timeout{0};
  // Unread body bytes held before the transfer pauses.
  std::size_t buffer_limit = 1u << 20;
  // A PEM file of certificate authorities trusted besides the system's; empty: the system's only.
  std::string ca_bundle;
  // The proxy the request goes through; none: the one the process environment names.
  std::optional<ProxyRoute> proxy;
};

class StreamTransfer {
 public:
  // Sends the request (an in-memory body only) on the calling coroutine's executor and waits
  // for the answer's status line and headers. No answer: AwsError DispatchFailure or TimedOut.
  // observer (may be null) watches the attempt as the recording client does.
  static Task<std::unique_ptr<StreamTransfer>> open(HttpRequest request, StreamOptions options,
                                                    std::shared_ptr<AttemptObserver> observer);
  // The same with the default options and no observer. (Not defaulted arguments of the coroutine
  // itself: g++ 12 destroys a defaulted class argument of a coroutine twice.)
  static Task<std::unique_ptr<StreamTransfer>> open(HttpRequest request, StreamOptions options) {
    return open(std::move(request), std::move(options), nullptr);
  }
  static Task<std::unique_ptr<StreamTransfer>> open(HttpRequest request) {
    return open(std::move(request), StreamOptions{}, nullptr);
  }

  ~StreamTransfer();
  StreamTransfer(const StreamTransfer&) = delete;
  StreamTransfer& operator=(const StreamTransfer&) = delete;

  int status() const;
  const Headers& headers() const;

  // The next piece of the body, none once it ended completely. A body cut short throws
  // AwsError Response, silence past the idle limit TimedOut, a cancelled transfer
  // DispatchFailure. One reader at a time.
  Task<std::optional<std::string>> next();

  // The rest of the body, at most `limit` bytes (the transfer is dropped past that).
  Task<std::string> rest(std::size_t limit);

  // Ends the transfer; safe from any thread and more than once.
  void cancel();

  struct Impl;

 private:
  explicit StreamTransfer(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
  int status_ = 0;
  Headers headers_;
  bool done_ = false;
};

}  // namespace calderix::aws
