// The headless host's network side: an HTTP server on 127.0.0.1 that serves the embedded pages
// and one WebSocket at "/bridge?token=<token>" for the page bridge. A WebSocket is admitted only
// with the run's token (compared in constant time) and the exact Origin of this server.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace boost::asio {
class io_context;
}

namespace calderix {

// 256 random bits as 64 lower-case hex digits.
std::string make_bridge_token();

// Whether `given` equals `expected`, in time that does not depend on where they differ.
bool token_matches(std::string_view given, std::string_view expected);

class LoopbackHost {
 public:
  // A new page connection replaced any earlier one.
  using OnOpen = std::function<void()>;
  // The page connection closed, with no new one in its place.
  using OnClose = std::function<void()>;
  // One text frame from the page, how to answer that same connection, and how to close it (for a
  // frame so broken that no answer can name its call). Both from any thread.
  using Reply = std::function<void(std::string text)>;
  using Close = std::function<void()>;
  using OnMessage = std::function<void(std::string text, Reply reply, Close close)>;

  // Bounds on what a local client can hold. An HTTP request must be read within header_limit.
  // A connection that has not shown the run's token (in its bridge upgrade, or in the address
  // or the Referer of a request) is waiting: at most `unadmitted` wait at once, a new one
  // closing the one that has waited longest, and each is closed unadmitted_life after it was
  // accepted, however many requests it makes. A failed accept (out of descriptors, say) waits
  // accept_pause before the next.
  struct Limits {
    std::chrono::milliseconds header_limit{15000};
    std::size_t unadmitted = 64;
    std::chrono::milliseconds accept_pause{100};
    std::chrono::milliseconds unadmitted_life{15000};
  };
  void set_limits(Limits limits);

  LoopbackHost(boost::asio::io_context& io, std::string token);
  ~LoopbackHost();
  LoopbackHost(const LoopbackHost&) = delete;
  LoopbackHost& operator=(const LoopbackHost&) = delete;

  void on_open(OnOpen f);
  void on_close(OnClose f);
  void on_message(OnMessage f);
  // One call with bytes beside it, POSTed to "/call?token=<token>" from this server's Origin (the
  // page sends a file's part so, which the browser reads from the file itself): the request's
  // body is the frame read_wire_call_with_bytes reads; the reply text becomes the answer's body.
  using OnCall = std::function<void(std::string frame, Reply reply)>;
  void on_call(OnCall f);
  // The largest frame a page may send, on the WebSocket or as a call's body.
  static constexpr std::size_t kLargestFrame = 64 * 1024 * 1024;

  // Page tests only: GET "/test/<name>?token=<token>[&id=<id>]" answers the route's JSON text
  // (404 when it answers none). Without a route, or without the run's token, there is no such
  // address. Called on the host's loop.
  using TestRoute = std::function<std::optional<std::string>(const std::string& name, const std::string& id)>;
  void set_test_route(TestRoute route);

  // Binds 127.0.0.1:port (0: any free port) and starts accepting; answers the bound port.
  std::uint16_t start(std::uint16_t port = 0);
  void stop();

  std::uint16_t port() const;
  std::string origin() const;  // "http://127.0.0.1:<port>"
  std::string url() const;     // origin + "/#token=<token>"

  // Sends a text frame to the current page connection (dropped when there is none). Any thread.
  void send(std::string text);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace calderix
