#include "aws/http/stream_transfer.hpp"

#include <curl/curl.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "aws/aws_error.hpp"
#include "aws/http/curl_driver.hpp"
#include "aws/http/curl_proxy.hpp"
#include "core/mailbox.hpp"
#include "core/text/ascii.hpp"

namespace calderix::aws {

namespace {

struct StreamCurlGlobal {
  StreamCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensure_stream_curl() { static StreamCurlGlobal once; }

using StreamClock = std::chrono::steady_clock;

// What the transfer hands its reader, in order: the head once, body pieces, then the end or
// a failure.
struct StreamPiece {
  enum class Kind { Head, Data, End, Failed };
  Kind kind = Kind::Data;
  std::string bytes;
  int status = 0;
  Headers headers;
  std::optional<AwsError> error;
};

AwsError stream_cancelled_error() { return AwsError(AwsErrorKind::DispatchFailure, "io error: the request was cancelled"); }

}  // namespace

// Everything below runs on the loop's strand but cancel(), which posts to it, and the unread
// counter, which the reader lowers. The loop watches curl's sockets and timers.
struct StreamTransfer::Impl : std::enable_shared_from_this<StreamTransfer::Impl> {
  using Strand = CurlLoop::Strand;

  Impl(asio::any_io_executor ex, HttpRequest req, StreamOptions opts, std::shared_ptr<AttemptObserver> obs)
      : loop(CurlLoop::of(ex)),
        strand(loop.strand()),
        watchdog(strand),
        reach_timer(strand),
        request(std::move(req)),
        options(opts),
        observer(std::move(obs)),
        id(loop.new_id()) {
    auto [sender, receiver] = Mailbox<StreamPiece>::make();
    tx = std::move(sender);
    rx = std::move(receiver);
  }

  // The loop's done holds the transfer: when it goes, curl has let go of the handle.
  ~Impl() {
    running = false;
    release_curl();
  }

  CurlLoop& loop;
  const Strand& strand;
  asio::steady_timer watchdog;
  asio::steady_timer reach_timer;  // through a proxy: the limit for reaching its socket
  HttpRequest request;
  StreamOptions options;
  std::shared_ptr<AttemptObserver> observer;
  Mailbox<StreamPiece>::Sender tx;
  std::shared_ptr<Mailbox<StreamPiece>> rx;

  const std::uint64_t id;
  CURL* easy = nullptr;
  curl_slist* header_list = nullptr;
  std::string url;
  // The loop holds the easy handle: it is ours again once its done ran.
  bool running = false;

  int status = 0;
  Headers headers;
  bool head_sent = false;
  bool request_sent = false;  // the connection (and any proxy's tunnel) stood
  ProxyRoute route;
  curl_socket_t proxy_socket = CURL_SOCKET_BAD;  // the latest connection socket curl opened
  bool finished = false;
  bool paused = false;
  StreamClock::time_point last_activity = StreamClock::now();

  std::atomic<std::size_t> unread{0};
  std::atomic<bool> cancelled{false};

  // ---- curl callbacks (inside the loop's curl calls, on the strand) ----

  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t len = size * count;
    if (self->cancelled.load()) return 0;
    self->last_activity = StreamClock::now();
    std::string_view line(data, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
      // An interim 1xx answer starts over.
      self->headers.clear();
      auto sp = line.find(' ');
      self->status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    } else if (line.empty()) {
      if (self->status >= 200) self->send_head();
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      self->headers.emplace_back(std::string(line.substr(0, colon)), trim_ascii(line.substr(colon + 1)));
    }
    return len;
  }

  static size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<Impl*>(user);
    const size_t len = size * count;
    if (self->cancelled.load()) return 0;
    self->send_head();
    if (self->unread.load() >= self->options.buffer_limit) {
      // curl keeps these bytes and offers them again once the transfer is resumed.
      self->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    self->last_activity = StreamClock::now();
    if (self->observer) self->observer->body_chunk(std::string_view(data, len));
    self->unread += len;
    StreamPiece piece;
    piece.bytes.assign(data, len);
    self->tx.send(std::move(piece));
    return len;
  }

  static int on_request_start(void* user, char*, char*, int, int) {
    auto* self = static_cast<Impl*>(user);
    self->request_sent = true;
    self->last_activity = StreamClock::now();
    return CURL_PREREQFUNC_OK;
  }

  // ---- on the strand ----

  void start() {
    ensure_stream_curl();
    if (cancelled.load()) return fail(stream_cancelled_error());
    easy = curl_easy_init();
    if (!easy) return fail(AwsError(AwsErrorKind::DispatchFailure, "io error: the transfer could not start"));
    if (request.stream) {
      return fail(AwsError(AwsErrorKind::Construction, "a streamed answer needs a request body held in memory"));
    }
    url = request.url();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);  // the path as signed, dot segments kept
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    route = options.proxy ? *options.proxy : proxy_route(process_environment(), request.scheme, request.host, request.port);
    if (login_was_refused(route.url)) return fail(refused_login_error(route.url));
    const auto connect_limit = route.url.empty() ? options.connect_timeout : options.connect_timeout + options.proxy_tunnel_timeout;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit.count()));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &on_request_start);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
    use_proxy_route(easy, route);
    if (!route.url.empty()) watch_proxy_socket(easy, &proxy_socket);
    if (!options.ca_bundle.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_bundle.c_str());
      if (!system_ca_folder().empty()) curl_easy_setopt(easy, CURLOPT_CAPATH, system_ca_folder().c_str());
    }

    for (const auto& [name, value] : request.headers) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      header_list = curl_slist_append(header_list, line.c_str());
    }
    header_list = curl_slist_append(header_list, "Expect:");
    header_list = curl_slist_append(header_list, "Accept:");
    if (!find_header(request.headers, "content-type")) header_list = curl_slist_append(header_list, "Content-Type:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list);

    if (request.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      if (request.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    last_activity = StreamClock::now();
    running = true;
    loop.start(id, easy, [self = shared_from_this()](CURLcode rc) {
      self->running = false;
      self->complete(rc);
      self->release_curl();
    });
    arm_watchdog();
    arm_reach_limit();
  }

  // Through a proxy curl's connect limit also covers the CONNECT answer and TLS through the
  // tunnel, which may take long; a proxy whose socket is not even reached within the short
  // connect limit is named as unreachable then, as the other requests name it.
  void arm_reach_limit() {
    if (route.url.empty() || options.connect_timeout.count() <= 0) return;
    reach_timer.expires_after(options.connect_timeout);
    reach_timer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || self->finished || self->request_sent || proxy_socket_reached(self->proxy_socket)) return;
      self->fail(proxy_error(AwsFault::ProxyUnreachable, self->route.url));
    });
  }

  void send_head() {
    if (head_sent) return;
    head_sent = true;
    if (observer) observer->response_head(status, headers);
    StreamPiece piece;
    piece.kind = StreamPiece::Kind::Head;
    piece.status = status;
    piece.headers = headers;
    tx.send(std::move(piece));
    arm_watchdog();
  }

  // curl's result, once the loop let go of the handle.
  void complete(CURLcode rc) {
    if (finished) return;
    if (rc == CURLE_OK) {
      send_head();
      finished = true;
      watchdog.cancel();
      reach_timer.cancel();
      if (observer) observer->done(true);
      StreamPiece end;
      end.kind = StreamPiece::Kind::End;
      tx.send(std::move(end));
      return;
    }
    std::string text = curl_easy_strerror(rc);
    if (cancelled.load()) return fail(stream_cancelled_error());
    if (auto refused = proxy_failure(easy, rc, route, request_sent, rc == CURLE_OPERATION_TIMEDOUT)) {
      return fail(std::move(*refused));
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) return fail(AwsError(AwsErrorKind::TimedOut, "the request timed out"));
    if (head_sent) {
      return fail(AwsError(AwsErrorKind::Response, "the response body was cut short: " + text, {}, status)
                      .with_fault(AwsFault::CutShort));
    }
    AwsError failed(AwsErrorKind::DispatchFailure, "io error: " + text);
    if (is_certificate_failure(rc)) failed.with_fault(AwsFault::Certificate);
    fail(std::move(failed));
  }

  void fail(AwsError error) {
    if (finished) return;
    finished = true;
    watchdog.cancel();
    reach_timer.cancel();
    if (observer) {
      if (head_sent) {
        observer->done(false);
      } else {
        observer->failed(error.message());
      }
    }
    StreamPiece piece;
    piece.kind = StreamPiece::Kind::Failed;
    piece.error = std::move(error);
    tx.send(std::move(piece));
    // A running transfer is ended by the loop, whose done then frees the handle.
    if (running) {
      loop.stop(id, CURLE_ABORTED_BY_CALLBACK);
    } else {
      release_curl();
    }
  }

  void arm_watchdog() {
    if (finished) return;
    const auto limit = head_sent ? options.idle_timeout : options.head_timeout;
    if (limit.count() <= 0) {
      watchdog.cancel();
      return;
    }
    watchdog.expires_at(last_activity + limit);
    watchdog.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || self->finished) return;
      const auto limit = self->head_sent ? self->options.idle_timeout : self->options.head_timeout;
      // A transfer paused for a slow reader is silent by our own doing.
      if (self->paused) self->last_activity = StreamClock::now();
      // Until the request goes out, curl's connect limit holds: a proxy may take long to open its tunnel.
      if (!self->request_sent && !self->route.url.empty()) self->last_activity = StreamClock::now();
      if (limit.count() > 0 && StreamClock::now() - self->last_activity >= limit) {
        if (auto slow = proxy_failure(self->easy, CURLE_OPERATION_TIMEDOUT, self->route, self->request_sent, true)) {
          return self->fail(std::move(*slow));
        }
        self->fail(AwsError(AwsErrorKind::TimedOut, "the request timed out"));
        return;
      }
      self->arm_watchdog();
    });
  }

  // The reader took bytes: resume a paused transfer once half the room is free again.
  void taken(std::size_t bytes) {
    const std::size_t left = unread -= bytes;
    if (left > options.buffer_limit / 2) return;
    asio::post(strand, [self = shared_from_this()] {
      if (!self->paused || self->finished || !self->running) return;
      self->paused = false;
      self->last_activity = StreamClock::now();
      self->loop.resume(self->id);
    });
  }

  void cancel() {
    if (cancelled.exchange(true)) return;
    asio::post(strand, [self = shared_from_this()] { self->fail(stream_cancelled_error()); });
  }

  // Only once the loop let go of the handle (or never had it).
  void release_curl() {
    if (running) return;
    if (easy) curl_easy_cleanup(easy);
    easy = nullptr;
    if (header_list) curl_slist_free_all(header_list);
    header_list = nullptr;
  }
};

namespace {

// The transfers of one io_context. When the context shuts down with transfers still open (the
// program ends while a tail runs), their readers' waits are dropped, so the coroutines that hold
// the transfers are freed with the context and every connection is closed.
class StreamTransferRegistry : public asio::execution_context::service {
 public:
  using key_type = StreamTransferRegistry;
  static inline asio::execution_context::id id;

  explicit StreamTransferRegistry(asio::execution_context& context) : asio::execution_context::service(context) {}

  void add(const std::shared_ptr<StreamTransfer::Impl>& impl) {
    std::lock_guard lock(mu_);
    std::erase_if(impls_, [](const auto& w) { return w.expired(); });
    impls_.push_back(impl);
  }

 private:
  void shutdown() override {
    std::vector<std::shared_ptr<StreamTransfer::Impl>> live;
    {
      std::lock_guard lock(mu_);
      for (auto& w : impls_) {
        if (auto impl = w.lock()) live.push_back(std::move(impl));
      }
      impls_.clear();
    }
    for (auto& impl : live) impl->rx->close();
  }

  std::mutex mu_;
  std::vector<std::weak_ptr<StreamTransfer::Impl>> impls_;
};

}  // namespace

StreamTransfer::StreamTransfer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

StreamTransfer::~StreamTransfer() {
  impl_->cancel();
  impl_->rx->close();
}

Task<std::unique_ptr<StreamTransfer>> StreamTransfer::open(HttpRequest request, StreamOptions options,
                                                           std::shared_ptr<AttemptObserver> observer) {
  auto ex = co_await asio::this_coro::executor;
  auto impl = std::make_shared<Impl>(ex, std::move(request), options, std::move(observer));
  asio::use_service<StreamTransferRegistry>(asio::query(ex, asio::execution::context_as<asio::execution_context&>)).add(impl);
  std::unique_ptr<StreamTransfer> transfer(new StreamTransfer(impl));
  asio::post(impl->strand, [impl] { impl->start(); });
  // Until the head is in, the transfer's own first pieces can only be the head or a failure.
  std::optional<StreamPiece> first = co_await impl->rx->receive();
  if (!first) throw stream_cancelled_error();
  if (first->kind == StreamPiece::Kind::Failed) throw *first->error;
  transfer->status_ = first->status;
  transfer->headers_ = std::move(first->headers);
  co_return transfer;
}

int StreamTransfer::status() const { return status_; }
const Headers& StreamTransfer::headers() const { return headers_; }

Task<std::optional<std::string>> StreamTransfer::next() {
  if (done_) co_return std::nullopt;
  for (;;) {
    std::optional<StreamPiece> piece = co_await impl_->rx->receive();
    if (!piece) throw stream_cancelled_error();
    switch (piece->kind) {
      case StreamPiece::Kind::Data:
        impl_->taken(piece->bytes.size());
        co_return std::move(piece->bytes);
      case StreamPiece::Kind::End:
        done_ = true;
        co_return std::nullopt;
      case StreamPiece::Kind::Failed:
        done_ = true;
        throw *piece->error;
      case StreamPiece::Kind::Head:
        break;
    }
  }
}

Task<std::string> StreamTransfer::rest(std::size_t limit) {
  std::string body;
  while (auto piece = co_await next()) {
    if (body.size() + piece->size() > limit) {
      cancel();
      throw AwsError(AwsErrorKind::TooLarge, "the answer is larger than " + std::to_string(limit) + " bytes", {},
                     status_)
          .with_fault(AwsFault::TooLarge, static_cast<std::int64_t>(limit));
    }
    body += *piece;
  }
  co_return body;
}

void StreamTransfer::cancel() { impl_->cancel(); }

}  // namespace calderix::aws
