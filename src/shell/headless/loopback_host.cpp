#include "shell/headless/loopback_host.hpp"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/url/parse.hpp>
#include <algorithm>
#include <deque>
#include <list>
#include <stdexcept>

#include "core/text/hex.hpp"
#include "shell/page_assets.hpp"
#include "shell/start_values.hpp"

namespace calderix {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

std::string make_bridge_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the bridge token");
  return hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

bool token_matches(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size() || expected.empty()) return false;
  return CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

namespace {

// One admitted page connection; all of its work runs on the host's io_context thread.
struct Session : std::enable_shared_from_this<Session> {
  explicit Session(tcp::socket socket) : ws(std::move(socket)) {}
  websocket::stream<tcp::socket> ws;
  std::deque<std::string> queue;
  bool writing = false;
  bool closed = false;

  void send(std::string text) {
    if (closed) return;
    queue.push_back(std::move(text));
    if (!writing) write_next();
  }
  void write_next() {
    if (queue.empty() || closed) {
      writing = false;
      return;
    }
    writing = true;
    ws.text(true);
    ws.async_write(asio::buffer(queue.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->queue.pop_front();
      if (ec) {
        self->closed = true;
        self->queue.clear();
        self->writing = false;
        return;
      }
      self->write_next();
    });
  }
};

}  // namespace

struct LoopbackHost::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& io, std::string token) : io(io), acceptor(io), token(std::move(token)) {}

  asio::io_context& io;
  tcp::acceptor acceptor;
  std::string token;
  std::uint16_t port = 0;
  std::string origin;
  std::string csp;
  OnOpen on_open;
  OnClose on_close;
  OnMessage on_message;
  OnCall on_call;
  TestRoute test_route;
  std::shared_ptr<Session> current;
  Limits limits;

  // A connection that has not shown the run's token yet, listed oldest first for as long as it
  // waits. Everything here runs on the host's loop.
  struct Waiting {
    Waiting(std::list<Waiting*>& list, tcp::socket& socket) : list(&list), socket(&socket) {
      at = list.insert(list.end(), this);
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() { release(); }
    // The connection is the page's (or closed): it no longer counts.
    void release() {
      if (list) list->erase(at);
      list = nullptr;
    }
    std::list<Waiting*>* list;
    tcp::socket* socket;
    std::list<Waiting*>::iterator at;
  };
  std::list<Waiting*> waiting;

  // Makes room for one more waiting connection by closing the longest-waiting ones: a crowd
  // that never sends the token ages, while the page's own connections are the newest.
  void make_room() {
    while (!waiting.empty() && waiting.size() >= std::max<std::size_t>(limits.unadmitted, 1)) {
      Waiting* oldest = waiting.front();
      oldest->release();
      beast::error_code ignored;
      oldest->socket->close(ignored);
    }
  }

  asio::awaitable<void> accept_loop() {
    asio::steady_timer pause(io);
    for (;;) {
      beast::error_code ec;
      tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (!acceptor.is_open()) co_return;
        // Out of descriptors or memory: trying again at once would only spin.
        pause.expires_after(limits.accept_pause);
        co_await pause.async_wait(asio::redirect_error(asio::use_awaitable, ec));
        if (!acceptor.is_open()) co_return;
        continue;
      }
      make_room();
      asio::co_spawn(io, serve(shared_from_this(), std::move(socket)), asio::detached);
    }
  }

  // The request shows the run's token: in its address ("?token=", as the bridge and the test
  // routes have it) or in its Referer (a page loaded from such an address).
  bool carries_token(const http::request<http::string_body>& req) const {
    const auto has_token = [&](auto url) {
      if (!url) return false;
      auto it = url->params().find("token");
      return it != url->params().end() && (*it).has_value && token_matches((*it).value, token);
    };
    if (has_token(boost::urls::parse_origin_form(req.target()))) return true;
    auto referer = req.find(http::field::referer);
    if (referer == req.end()) return false;
    const std::string_view r = referer->value();
    return r.starts_with(origin + "/") && has_token(boost::urls::parse_origin_form(r.substr(origin.size())));
  }

  // Whether a request for `path` carries the run's token and comes from this server's page.
  template <class Fields>
  bool admit(const http::request_header<Fields>& req, std::string_view path = "/bridge") const {
    auto url = boost::urls::parse_origin_form(req.target());
    if (!url || url->path() != path) return false;
    auto it = url->params().find("token");
    if (it == url->params().end() || !(*it).has_value) return false;
    if (!token_matches((*it).value, token)) return false;
    auto o = req.find(http::field::origin);
    return o != req.end() && o->value() == origin;
  }

  // The test route's answer, when there is a route and the target is one of its addresses
  // with the run's token; none otherwise (the request is then an asset request).
  std::optional<http::response<http::string_body>> test_response(const http::request<http::string_body>& req) const {
    if (!test_route || req.method() != http::verb::get) return std::nullopt;
    auto url = boost::urls::parse_origin_form(req.target());
    if (!url || !url->path().starts_with("/test/")) return std::nullopt;
    auto token_param = url->params().find("token");
    if (token_param == url->params().end() || !(*token_param).has_value ||
        !token_matches((*token_param).value, token))
      return std::nullopt;
    std::string id;
    if (auto it = url->params().find("id"); it != url->params().end() && (*it).has_value) id = (*it).value;
    auto body = test_route(url->path().substr(6), id);
    http::response<http::string_body> res{body ? http::status::ok : http::status::not_found, req.version()};
    res.keep_alive(req.keep_alive());
    res.set(http::field::cache_control, "no-store");
    res.set(http::field::content_type, body ? "application/json" : "text/plain; charset=utf-8");
    res.body() = body ? std::move(*body) : std::string("Not found");
    res.prepare_payload();
    return res;
  }

  http::response<http::string_body> asset_response(const http::request<http::string_body>& req) const {
    http::response<http::string_body> res;
    res.version(req.version());
    res.keep_alive(req.keep_alive());
    res.set(http::field::server, "calderix-headless");
    res.set(http::field::cache_control, "no-store");
    res.set("X-Content-Type-Options", "nosniff");
    if (req.method() != http::verb::get && req.method() != http::verb::head) {
      res.result(http::status::method_not_allowed);
      res.set(http::field::allow, "GET, HEAD");
      res.prepare_payload();
      return res;
    }
    std::string_view target = req.target();
    auto page = serve_page_asset(target);
    if (page && page->content_type.starts_with("text/html")) {
      static const std::string locale = desktop_time_locale();
      page->body = with_start_values(std::move(page->body), locale);
    }
    if (!page) {
      res.result(http::status::not_found);
      res.set(http::field::content_type, "text/plain; charset=utf-8");
      res.body() = "Not found";
      res.prepare_payload();
      return res;
    }
    res.result(http::status::ok);
    res.set(http::field::content_type, page->content_type);
    res.set("Content-Security-Policy", csp);
    if (req.method() == http::verb::get) res.body() = std::move(page->body);
    res.prepare_payload();
    if (req.method() == http::verb::head) res.body().clear();
    return res;
  }

  // `self` keeps the host's state alive for as long as the connection's frame lives: frames
  // still waiting when the loop is torn down end after the host object has gone.
  asio::awaitable<void> serve([[maybe_unused]] std::shared_ptr<Impl> self, tcp::socket socket) {
    Waiting held(waiting, socket);
    beast::flat_buffer buffer;
    beast::error_code ec;
    // The timers close the socket of this frame; a timer that fired just as the frame ended
    // has its handler run after it, so the handlers look first whether the frame still lives.
    const auto alive = std::make_shared<bool>(true);
    const auto closer = [&socket, frame = std::weak_ptr<bool>(alive)](beast::error_code waited) {
      beast::error_code ignored;
      if (!waited && !frame.expired()) socket.close(ignored);
    };
    // A waiting connection's whole life, not restarted by its requests.
    asio::steady_timer life(io);
    life.expires_after(limits.unadmitted_life);
    life.async_wait(closer);
    asio::steady_timer deadline(io);
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(16 * 1024);
      // A call's body may be large; any other request's is small. A length given in the header is
      // held against the limit as the header ends, so the limit is set once the request is known.
      parser.body_limit(kLargestFrame);
      // A request that is not in within the limit closes the connection (an idle keep-alive too).
      deadline.expires_after(limits.header_limit);
      deadline.async_wait(closer);
      co_await http::async_read_header(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      if (!ec && parser.get().method() == http::verb::post && on_call && admit(parser.get(), "/call")) {
        deadline.cancel();
        held.release();
        life.cancel();
        if (!co_await answer_call(socket, buffer, parser)) co_return;
        continue;
      }
      constexpr std::size_t kLargestOtherBody = 64 * 1024;
      if (!ec && parser.content_length().value_or(0) > kLargestOtherBody) ec = http::error::body_limit;
      if (!ec) {
        parser.body_limit(kLargestOtherBody);
        co_await http::async_read(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
      }
      deadline.cancel();
      if (ec) co_return;
      auto req = parser.release();
      if (websocket::is_upgrade(req)) {
        if (!admit(req)) {
          http::response<http::string_body> res{http::status::forbidden, req.version()};
          res.set(http::field::content_type, "text/plain; charset=utf-8");
          res.body() = "Forbidden";
          res.keep_alive(false);
          res.prepare_payload();
          co_await http::async_write(socket, res, asio::redirect_error(asio::use_awaitable, ec));
          socket.shutdown(tcp::socket::shutdown_both, ec);
          co_return;
        }
        held.release();
        life.cancel();
        co_await run_session(std::move(socket), std::move(req));
        co_return;
      }
      if (held.list && carries_token(req)) {
        held.release();
        life.cancel();
      }
      auto tested = test_response(req);
      auto res = tested ? std::move(*tested) : asset_response(req);
      const bool keep = res.keep_alive();
      co_await http::async_write(socket, res, asio::redirect_error(asio::use_awaitable, ec));
      if (ec || !keep) {
        socket.shutdown(tcp::socket::shutdown_send, ec);
        co_return;
      }
    }
  }

  // Reads an admitted call's body, hands it on and writes the reply as the answer; false when
  // the connection is done with.
  asio::awaitable<bool> answer_call(tcp::socket& socket, beast::flat_buffer& buffer,
                                    http::request_parser<http::string_body>& parser) {
    beast::error_code ec;
    parser.body_limit(kLargestFrame);
    co_await http::async_read(socket, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return false;
    auto req = parser.release();
    // The reply comes on any thread; it is written here, on the host's loop.
    struct Answer {
      explicit Answer(asio::io_context& io) : ready(io, asio::steady_timer::time_point::max()) {}
      asio::steady_timer ready;
      std::optional<std::string> reply;
    };
    auto waiting = std::make_shared<Answer>(io);
    on_call(std::move(req.body()), [io = &io, weak = std::weak_ptr<Answer>(waiting)](std::string text) {
      asio::post(*io, [weak, text = std::move(text)]() mutable {
        if (auto w = weak.lock()) {
          w->reply = std::move(text);
          w->ready.cancel();
        }
      });
    });
    while (!waiting->reply) {
      co_await waiting->ready.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      if (!acceptor.is_open()) co_return false;
    }
    http::response<http::string_body> res{http::status::ok, req.version()};
    res.keep_alive(req.keep_alive());
    res.set(http::field::cache_control, "no-store");
    res.set(http::field::content_type, "application/json");
    res.body() = std::move(*waiting->reply);
    res.prepare_payload();
    co_await http::async_write(socket, res, asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec && req.keep_alive();
  }

  asio::awaitable<void> run_session(tcp::socket socket, http::request<http::string_body> req) {
    auto session = std::make_shared<Session>(std::move(socket));
    session->ws.read_message_max(kLargestFrame);
    session->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    beast::error_code ec;
    co_await session->ws.async_accept(req, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    // A reloaded page opens a new connection: it takes over from the old one.
    if (current) {
      current->closed = true;
      current->ws.async_close(websocket::close_code::going_away, [old = current](beast::error_code) {});
    }
    current = session;
    if (on_open) on_open();
    beast::flat_buffer buffer;
    for (;;) {
      buffer.clear();
      co_await session->ws.async_read(buffer, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      if (!session->ws.got_text() || session->closed) continue;
      if (!on_message) continue;
      std::weak_ptr<Session> weak = session;
      on_message(
          beast::buffers_to_string(buffer.data()),
          [io = &io, weak](std::string text) {
            asio::post(*io, [weak, text = std::move(text)]() mutable {
              if (auto s = weak.lock()) s->send(std::move(text));
            });
          },
          [io = &io, weak] {
            asio::post(*io, [weak] {
              auto s = weak.lock();
              if (!s || s->closed) return;
              s->closed = true;
              s->ws.async_close(websocket::close_code::policy_error, [s](beast::error_code) {});
            });
          });
    }
    session->closed = true;
    if (current == session) {
      current.reset();
      if (on_close) on_close();
    }
  }
};

LoopbackHost::LoopbackHost(asio::io_context& io, std::string token)
    : impl_(std::make_shared<Impl>(io, std::move(token))) {}

LoopbackHost::~LoopbackHost() { stop(); }

void LoopbackHost::on_open(OnOpen f) { impl_->on_open = std::move(f); }
void LoopbackHost::on_close(OnClose f) { impl_->on_close = std::move(f); }
void LoopbackHost::set_test_route(TestRoute route) { impl_->test_route = std::move(route); }

void LoopbackHost::on_message(OnMessage f) { impl_->on_message = std::move(f); }
void LoopbackHost::on_call(OnCall f) { impl_->on_call = std::move(f); }
void LoopbackHost::set_limits(Limits limits) { impl_->limits = limits; }

std::uint16_t LoopbackHost::start(std::uint16_t port) {
  tcp::endpoint ep(asio::ip::make_address_v4("127.0.0.1"), port);
  impl_->acceptor.open(ep.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(ep);
  impl_->acceptor.listen();
  impl_->port = impl_->acceptor.local_endpoint().port();
  impl_->origin = "http://127.0.0.1:" + std::to_string(impl_->port);
  const std::string host = "127.0.0.1:" + std::to_string(impl_->port);
  impl_->csp = content_security_policy("ws://" + host + " http://" + host + "/call");
  asio::co_spawn(impl_->io, [impl = impl_]() { return impl->accept_loop(); }, asio::detached);
  return impl_->port;
}

void LoopbackHost::stop() {
  asio::post(impl_->io, [impl = impl_] {
    beast::error_code ec;
    impl->acceptor.close(ec);
    if (impl->current) {
      impl->current->closed = true;
      impl->current->ws.next_layer().close(ec);
      impl->current.reset();
    }
  });
}

std::uint16_t LoopbackHost::port() const { return impl_->port; }
std::string LoopbackHost::origin() const { return impl_->origin; }
std::string LoopbackHost::url() const { return impl_->origin + "/#token=" + impl_->token; }

void LoopbackHost::send(std::string text) {
  asio::post(impl_->io, [impl = impl_, text = std::move(text)]() mutable {
    if (impl->current) impl->current->send(std::move(text));
  });
}

}  // namespace calderix
