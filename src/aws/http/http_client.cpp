#include "aws/http/http_client.hpp"

#include <curl/curl.h>
#include <sys/socket.h>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <algorithm>
#include <optional>

#include "aws/aws_error.hpp"
#include "aws/http/ca_bundle.hpp"
#include "aws/http/curl_driver.hpp"
#include "aws/http/curl_proxy.hpp"
#include "core/text/ascii.hpp"

namespace calderix::aws {

namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensure_curl() { static CurlGlobal once; }

struct Transfer {
  const HttpRequest* request = nullptr;
  const SendOptions* options = nullptr;
  AttemptObserver* observer = nullptr;
  std::atomic<bool>* abort = nullptr;
  std::chrono::milliseconds idle_timeout{0};
  std::size_t max_body = 0;
  HttpResponse response;
  bool head_done = false;
  bool sink_stopped = false;
  bool idle_expired = false;
  bool too_large = false;
  bool request_sent = false;  // the connection stood and the request began to go out
  ProxyRoute route;
  CURL* easy = nullptr;
  // Through a proxy: the limit for reaching its socket, whether it was reached, and whether the
  // limit passed first.
  std::chrono::milliseconds reach_timeout{0};
  bool proxy_reached = false, proxy_unreached = false;
  curl_socket_t socket = CURL_SOCKET_BAD;  // the latest socket curl opened for it
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  size_t upload_offset = 0;
  curl_off_t last_dl = -1, last_ul = -1;
  std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();
};

// The caller gave up on the transfer, or someone cancelled it.
bool stopped(const Transfer& t) { return t.abort->load() || (t.options->cancel && t.options->cancel->load()); }

// Through a proxy: true once its socket has not been reached within the reach limit (curl's own
// connect limit then covers the CONNECT answer and TLS, which take longer).
bool proxy_overdue(Transfer& t, std::chrono::steady_clock::time_point now) {
  if (t.reach_timeout.count() <= 0 || t.proxy_reached || t.request_sent) return false;
  if (proxy_socket_reached(t.socket)) {
    t.proxy_reached = true;
    return false;
  }
  if (now - t.started <= t.reach_timeout) return false;
  t.proxy_unreached = true;
  return true;
}

// Silence past the idle limit once the request is on its way; before that the connect limits
// hold (a proxy may take long to open its tunnel).
bool idle_expired(const Transfer& t, std::chrono::steady_clock::time_point now) {
  return t.request_sent && t.idle_timeout.count() > 0 && now - t.last_progress > t.idle_timeout;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * count;
  t->last_progress = std::chrono::steady_clock::now();
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new status line: an interim 1xx answer or a redirect hop starts over.
    t->response.headers.clear();
    auto sp = line.find(' ');
    t->response.status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    return len;
  }
  if (line.empty()) {
    if (t->response.status >= 200 && !t->head_done) {
      t->head_done = true;
      if (t->observer) t->observer->response_head(t->response.status, t->response.headers);
    }
    return len;
  }
  auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    t->response.headers.emplace_back(std::string(line.substr(0, colon)), trim_ascii(line.substr(colon + 1)));
  }
  return len;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * count;
  if (stopped(*t)) return 0;
  t->last_progress = std::chrono::steady_clock::now();
  std::string_view chunk(data, len);
  if (!t->head_done) {
    t->head_done = true;
    if (t->observer) t->observer->response_head(t->response.status, t->response.headers);
  }
  if (t->observer) t->observer->body_chunk(chunk);
  if (t->options->sink && t->response.status < 300) {  // error bodies are kept for the error reader
    if (!t->options->sink(chunk)) {
      t->sink_stopped = true;
      return 0;
    }
  } else {
    if (t->response.body.size() + len > t->max_body) {
      t->too_large = true;
      return 0;
    }
    t->response.body.append(chunk);
  }
  return len;
}

size_t on_read(char* buf, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * count;
  if (t->request->stream) return t->request->stream->read(buf, len);
  size_t left = t->request->body.size() - t->upload_offset;
  size_t n = std::min(left, len);
  std::memcpy(buf, t->request->body.data() + t->upload_offset, n);
  t->upload_offset += n;
  return n;
}

// Opens the sockets of a proxied transfer, so that its check can see whether TCP to the proxy is up.
// Called once the connection is made or reused, just before the request is written.
int on_request_start(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  t->request_sent = true;
  t->last_progress = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* t = static_cast<Transfer*>(user);
  if (stopped(*t)) return 1;
  auto now = std::chrono::steady_clock::now();
  if (dlnow != t->last_dl || ulnow != t->last_ul) {
    t->last_dl = dlnow;
    t->last_ul = ulnow;
    t->last_progress = now;
  } else if (idle_expired(*t, now)) {
    t->idle_expired = true;
    return 1;
  }
  if (proxy_overdue(*t, now)) return 1;
  return 0;
}

// A CA bundle that cannot serve fails the request before it goes out, naming the setting.
void check_ca_bundle(const HttpRequest& request, const SendOptions& options) {
  if (options.ca_bundle.empty() || ascii_lower(request.scheme) != "https") return;
  if (auto problem = ca_bundle_problem(options.ca_bundle, options.ca_bundle_setting)) throw *problem;
}

}  // namespace

struct HttpClient::Impl {
  CURLSH* share = nullptr;       // streamed transfers: connections, DNS and TLS sessions
  CURLSH* loop_share = nullptr;  // transfers on a loop, whose multi handle keeps its own connections
  std::mutex locks[CURL_LOCK_DATA_LAST];
  std::mutex pool_mu;
  std::vector<CURL*> idle;

  CURLSH* make_share(bool connections) {
    CURLSH* sh = curl_share_init();
    curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
      static_cast<Impl*>(user)->locks[data].lock();
    });
    curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
      static_cast<Impl*>(user)->locks[data].unlock();
    });
    curl_share_setopt(sh, CURLSHOPT_USERDATA, this);
    if (connections) curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return sh;
  }

  Impl() {
    ensure_curl();
    share = make_share(true);
    // A connection must stay with one multi handle: curl cannot hand it between threads.
    loop_share = make_share(false);
  }
  ~Impl() {
    for (CURL* h : idle) curl_easy_cleanup(h);
    curl_share_cleanup(loop_share);
    curl_share_cleanup(share);
  }

  CURL* take() {
    {
      std::lock_guard lock(pool_mu);
      if (!idle.empty()) {
        CURL* h = idle.back();
        idle.pop_back();
        return h;
      }
    }
    return curl_easy_init();
  }
  void give_back(CURL* h) {
    std::lock_guard lock(pool_mu);
    if (idle.size() < 64) {
      idle.push_back(h);
      return;
    }
    curl_easy_cleanup(h);
  }

  // Sets up h for one attempt of req; answers the header list, which lives until the attempt ends.
  curl_slist* configure(CURL* h, Transfer& t, const HttpRequest& req, const SendOptions& options,
                        const HttpSettings& settings, AttemptObserver* observer, std::atomic<bool>& abort,
                        const std::string& url, CURLSH* with_share) {
    curl_easy_reset(h);
    t.request = &req;
    t.options = &options;
    t.observer = observer;
    t.abort = &abort;
    t.idle_timeout = options.idle_timeout.count() > 0 ? options.idle_timeout : settings.read_timeout;
    t.max_body = settings.max_answer_bytes;

    curl_easy_setopt(h, CURLOPT_SHARE, with_share);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // The path goes out exactly as it was signed: curl would otherwise drop "." and ".."
    // segments, and an S3 key such as "a/../b" would name another object.
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    t.easy = h;
    t.route = options.proxy ? *options.proxy : proxy_route(process_environment(), req.scheme, req.host, req.port);
    t.started = std::chrono::steady_clock::now();
    t.last_progress = t.started;
    std::chrono::milliseconds connect_limit = settings.connect_timeout;
    if (!t.route.url.empty()) {
      t.reach_timeout = settings.connect_timeout;
      connect_limit += settings.proxy_tunnel_timeout;
      watch_proxy_socket(h, &t.socket);
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_limit.count()));
    if (options.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &on_request_start);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    use_proxy_route(h, t.route);
    // A CA bundle adds to the system's roots: the bundle as the file, the system's folder beside it.
    const std::string& roots = settings.system_ca_path.empty() ? system_ca_folder() : settings.system_ca_path;
    if (!options.ca_bundle.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_bundle.c_str());
    if (!roots.empty() && (!options.ca_bundle.empty() || !settings.system_ca_path.empty())) {
      curl_easy_setopt(h, CURLOPT_CAPATH, roots.c_str());
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : req.headers) {
      std::string line = value.empty() ? name + ";" : name + ": " + value;
      list = curl_slist_append(list, line.c_str());
    }
    list = curl_slist_append(list, "Expect:");
    list = curl_slist_append(list, "Accept:");
    if (!find_header(req.headers, "content-type")) list = curl_slist_append(list, "Content-Type:");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);

    bool has_body = req.stream || !req.body.empty() || req.method == "POST" || req.method == "PUT" ||
                    req.method == "PATCH";
    if (req.method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (has_body) {
      curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
      curl_easy_setopt(h, CURLOPT_READFUNCTION, &on_read);
      curl_easy_setopt(h, CURLOPT_READDATA, &t);
      curl_off_t size = -1;
      if (req.stream) {
        if (req.stream->length) size = static_cast<curl_off_t>(*req.stream->length);
      } else {
        size = static_cast<curl_off_t>(req.body.size());
      }
      curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, size);
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    } else if (req.method != "GET") {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
    }
    return list;
  }

  // The attempt's answer once curl is done with it, or its failure thrown.
  static HttpResponse outcome(CURL* h, Transfer& t, CURLcode rc, const HttpSettings& settings,
                              AttemptObserver* observer) {
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.sink_stopped)) {
      if (!t.head_done && observer) observer->response_head(t.response.status, t.response.headers);
      if (observer) observer->done(rc == CURLE_OK);
      return std::move(t.response);
    }
    if (t.too_large) {
      if (observer) observer->done(false);
      throw AwsError(AwsErrorKind::TooLarge,
                     "the answer is larger than " + std::to_string(settings.max_answer_bytes) + " bytes", {},
                     t.response.status)
          .with_fault(AwsFault::TooLarge, static_cast<std::int64_t>(settings.max_answer_bytes));
    }
    if (t.proxy_unreached && !stopped(t)) {
      AwsError unreached = proxy_error(AwsFault::ProxyUnreachable, t.route.url);
      if (observer) observer->failed(unreached.message());
      throw unreached;
    }
    std::string text = curl_easy_strerror(rc);
    AwsErrorKind kind = AwsErrorKind::DispatchFailure;
    if (rc == CURLE_OPERATION_TIMEDOUT || t.idle_expired) {
      kind = AwsErrorKind::TimedOut;
      text = "the request timed out";
    } else if (rc == CURLE_ABORTED_BY_CALLBACK || stopped(t)) {
      text = "the request was cancelled";
    }
    if (auto refused = proxy_failure(h, rc, t.route, t.request_sent, kind == AwsErrorKind::TimedOut);
        refused && !stopped(t)) {
      // The proxy's answer, never AWS's: nothing reached AWS, and nothing of it is an AWS head.
      if (observer) observer->failed(refused->message());
      throw *refused;
    }
    if (t.head_done) {
      if (observer) observer->done(false);
      if (kind == AwsErrorKind::DispatchFailure) kind = AwsErrorKind::Response;
      AwsError cut(kind, "the response body was cut short: " + text, {}, t.response.status);
      if (kind == AwsErrorKind::Response) cut.with_fault(AwsFault::CutShort);
      throw cut.with_request_sent();
    }
    if (observer) observer->failed(text);
    AwsError failed(kind, kind == AwsErrorKind::TimedOut ? text : "io error: " + text);
    if (is_certificate_failure(rc)) failed.with_fault(AwsFault::Certificate);
    throw failed.with_request_sent(t.request_sent);
  }

  // One attempt on the calling thread, for bodies read from or written to the caller's streams.
  HttpResponse perform(const HttpRequest& req, const SendOptions& options, const HttpSettings& settings,
                       AttemptObserver* observer, std::atomic<bool>& abort) {
    CURL* h = take();
    Transfer t;
    const std::string url = req.url();
    curl_slist* list = configure(h, t, req, options, settings, observer, abort, url, share);
    CURLcode rc = curl_easy_perform(h);
    curl_slist_free_all(list);
    struct GiveBack {
      Impl* impl;
      CURL* h;
      ~GiveBack() { impl->give_back(h); }
    } back{this, h};
    return outcome(h, t, rc, settings, observer);
  }
};

HttpClient::HttpClient(asio::thread_pool* pool, HttpSettings settings)
    : settings_(settings), pool_(pool), impl_(std::make_shared<Impl>()) {}

HttpClient::~HttpClient() = default;

void HttpClient::set_hooks(std::shared_ptr<HttpHooks> hooks) {
  std::lock_guard lock(hooks_mu_);
  hooks_ = std::move(hooks);
}

std::shared_ptr<HttpHooks> HttpClient::hooks() const {
  std::lock_guard lock(hooks_mu_);
  return hooks_;
}

namespace {

// One attempt whose request and answer are held in memory, driven on the caller's io_context:
// while it waits for its peer it holds no thread, so a silent endpoint cannot hold up the calls
// to every other one.
struct LoopAttempt {
  HttpRequest request;
  SendOptions options;
  HttpSettings settings;
  std::shared_ptr<AttemptObserver> observer;
  std::shared_ptr<HttpClient::Impl> impl;
  std::atomic<bool> abort{false};
  std::string url;
  Transfer t;
  CURL* easy = nullptr;
  curl_slist* list = nullptr;
  CurlLoop* loop = nullptr;
  std::uint64_t id = 0;
  std::optional<asio::steady_timer> watchdog;
  bool finished = false;
};

// Looks in on the attempt between curl's own events: a caller's cancel, or silence past the
// idle limit, ends it. Runs on the loop's strand.
void watch_attempt(const std::shared_ptr<LoopAttempt>& a) {
  using std::chrono::milliseconds;
  const milliseconds idle = a->t.idle_timeout;
  const milliseconds period = idle.count() > 0 ? std::clamp(idle / 4, milliseconds(5), milliseconds(1000)) : milliseconds(1000);
  a->watchdog->expires_after(period);
  a->watchdog->async_wait([a](const boost::system::error_code& ec) {
    if (ec || a->finished) return;
    if (stopped(a->t)) return a->loop->stop(a->id, CURLE_ABORTED_BY_CALLBACK);
    const auto now = std::chrono::steady_clock::now();
    if (idle_expired(a->t, now)) {
      a->t.idle_expired = true;
      return a->loop->stop(a->id, CURLE_OPERATION_TIMEDOUT);
    }
    if (proxy_overdue(a->t, now)) return a->loop->stop(a->id, CURLE_COULDNT_CONNECT);
    watch_attempt(a);
  });
}

}  // namespace

Task<HttpResponse> HttpClient::send(HttpRequest request, SendOptions options) {
  asio::thread_pool* pool = pool_.load();
  if (!pool) throw AwsError(AwsErrorKind::DispatchFailure, "io error: the program is shutting down");
  check_ca_bundle(request, options);
  std::shared_ptr<AttemptObserver> observer;
  if (auto h = hooks()) observer = h->request_built(request);
  {
    const ProxyRoute route =
        options.proxy ? *options.proxy : proxy_route(process_environment(), request.scheme, request.host, request.port);
    if (login_was_refused(route.url)) {
      // Refused before: the same sentence at once, and the proxy is not asked again.
      AwsError refused = refused_login_error(route.url);
      if (observer) observer->failed(refused.message());
      throw refused;
    }
  }
  if (!request.stream && !options.sink) {
    auto ex = co_await asio::this_coro::executor;
    auto a = std::make_shared<LoopAttempt>();
    a->request = std::move(request);
    a->options = std::move(options);
    a->settings = settings_;
    a->observer = std::move(observer);
    a->impl = impl_;
    a->loop = &CurlLoop::of(ex);
    a->id = a->loop->new_id();
    using Carry = std::optional<HttpResponse>;
    auto initiation = [a](auto handler) {
      auto slot = asio::get_associated_cancellation_slot(handler);
      if (slot.is_connected()) {
        slot.assign([a](asio::cancellation_type) {
          a->abort.store(true);
          // The watchdog sees the flag within its period; this ends the attempt at once.
          asio::post(a->loop->strand(), [a] { if (!a->finished) a->loop->stop(a->id, CURLE_ABORTED_BY_CALLBACK); });
        });
      }
      auto work = asio::make_work_guard(asio::get_associated_executor(handler));
      using Handler = decltype(handler);
      auto held = std::make_shared<std::optional<Handler>>(std::move(handler));
      a->easy = a->impl->take();
      a->url = a->request.url();
      a->list = a->impl->configure(a->easy, a->t, a->request, a->options, a->settings, a->observer.get(), a->abort, a->url, a->impl->loop_share);
      a->watchdog.emplace(a->loop->strand());
      asio::post(a->loop->strand(), [a] { watch_attempt(a); });
      a->loop->start(a->id, a->easy, [a, held, work = std::move(work)](CURLcode rc) mutable {
        a->finished = true;
        a->watchdog->cancel();
        std::exception_ptr error;
        Carry carry;
        try {
          carry.emplace(HttpClient::Impl::outcome(a->easy, a->t, rc, a->settings, a->observer.get()));
        } catch (...) {
          error = std::current_exception();
        }
        curl_slist_free_all(a->list);
        a->list = nullptr;
        a->impl->give_back(a->easy);
        a->easy = nullptr;
        auto ex = work.get_executor();
        asio::dispatch(ex, [held, error, carry = std::move(carry)]() mutable {
          Handler h = std::move(**held);
          held->reset();
          auto slot = asio::get_associated_cancellation_slot(h);
          if (slot.is_connected()) slot.clear();
          h(error, std::move(carry));
        });
      });
    };
    Carry carry = co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::exception_ptr, Carry)>(
        initiation, asio::use_awaitable);
    co_return std::move(*carry);
  }
  auto abort = std::make_shared<std::atomic<bool>>(false);
  auto transfer = [impl = impl_, settings = settings_, abort, observer, req = std::move(request),
                   opts = std::move(options)]() { return impl->perform(req, opts, settings, observer.get(), *abort); };
  // Named, not temporaries of the co_await expression: GCC 12 mishandles those.
  std::function<void()> stop = [abort] { abort->store(true); };
  auto running = run_blocking(*pool, std::move(transfer), std::move(stop));
  HttpResponse response = co_await std::move(running);
  co_return response;
}

namespace {
std::mutex default_mu;
std::shared_ptr<HttpClient>& default_slot() {
  static std::shared_ptr<HttpClient> client;
  return client;
}
}  // namespace

std::shared_ptr<HttpClient> default_http_client() {
  std::lock_guard lock(default_mu);
  auto& slot = default_slot();
  if (!slot) slot = std::make_shared<HttpClient>();
  return slot;
}

void set_default_http_client(std::shared_ptr<HttpClient> client) {
  std::lock_guard lock(default_mu);
  default_slot() = std::move(client);
}

}  // namespace calderix::aws
