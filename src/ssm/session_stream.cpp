#include "ssm/session_stream.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>

#include "core/files/app_log.hpp"
#include "ssm/held_bytes.hpp"
#include "ssm/ssm_texts.hpp"
#include "ssm/stream_memory.hpp"

namespace calderix::ssm {

SessionShared::SessionShared(StatusNotifier notifier, std::string session_id, const Clock& clock)
    : notifier_(std::move(notifier)), clock_(clock), session_id_(std::move(session_id)),
      last_activity_(clock.steady_now()) {}

SessionStatus SessionShared::status() const {
  std::lock_guard lock(status_mu_);
  return status_;
}

void SessionShared::set_status(const SessionStatus& status) {
  {
    std::lock_guard lock(status_mu_);
    if (status_ == status) return;
    status_ = status;
  }
  if (notifier_) notifier_(status);
}

void SessionShared::mark_received() {
  {
    std::lock_guard lock(status_mu_);
    if (status_.kind != SessionStatus::Kind::NotResponding) return;
  }
  set_status(SessionStatus::open());
}

std::string SessionShared::current_session_id() const {
  std::lock_guard lock(id_mu_);
  return session_id_;
}

void SessionShared::set_session_id(std::string id) {
  std::lock_guard lock(id_mu_);
  session_id_ = std::move(id);
}

void SessionShared::touch_connection_activity() {
  const auto now = clock_.steady_now();
  std::lock_guard lock(activity_mu_);
  last_activity_ = now;
}

std::chrono::steady_clock::duration SessionShared::idle_time() const {
  if (open_connections_.load() != 0) return {};
  const auto now = clock_.steady_now();
  std::lock_guard lock(activity_mu_);
  return now - last_activity_;
}

void SessionShared::connection_opened() {
  open_connections_.fetch_add(1);
  touch_connection_activity();
}

void SessionShared::connection_finished() {
  open_connections_.fetch_sub(1);
  touch_connection_activity();
}

void SessionShared::add_unacknowledged(std::int64_t bytes) {
  unacknowledged_.fetch_add(bytes);
  if (bytes < 0 && window_waiting_.load() != 0) wake_window_waiters();
}

void SessionShared::clear_unacknowledged() {
  unacknowledged_.store(0);
  if (window_waiting_.load() != 0) wake_window_waiters();
}

bool SessionShared::wake_when_within(std::int64_t limit, std::function<void()> wake) {
  // Counted before the count is read: whoever lowers it after that read sees a waiter and
  // takes the lock, which this registration holds until the waiter is in the list.
  window_waiting_.fetch_add(1);
  std::lock_guard lock(window_mu_);
  if (unacknowledged() <= limit) {
    window_waiting_.fetch_sub(1);
    return false;
  }
  window_waiters_.push_back({limit, std::move(wake)});
  return true;
}

void SessionShared::wake_window_waiters() {
  std::vector<std::function<void()>> due;
  {
    std::lock_guard lock(window_mu_);
    const std::int64_t now = unacknowledged();
    std::erase_if(window_waiters_, [&](WindowWaiter& w) {
      if (now > w.limit) return false;
      due.push_back(std::move(w.wake));
      return true;
    });
    window_waiting_.fetch_sub(due.size());
  }
  for (auto& wake : due) wake();
}

std::uint32_t SessionHandle::take_stream_id() {
  std::lock_guard lock(id_mu_);
  next_stream_id_ += 2;
  return next_stream_id_;
}

LocalStream& LocalStream::operator=(LocalStream&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    cut_ = std::move(other.cut_);
  }
  return *this;
}

LocalStream::~LocalStream() {
  if (fd_ >= 0) ::close(fd_);
}

namespace {

// A socket pair's end, or a TCP connection handed over by a local listener.
using LocalSocket = asio::generic::stream_protocol::socket;

// Counts one connection for as long as its outbound task lives, however that task ends.
class ConnectionGuard {
 public:
  explicit ConnectionGuard(std::shared_ptr<SessionShared> shared) : shared_(std::move(shared)) {}
  ConnectionGuard(ConnectionGuard&& other) noexcept = default;
  ~ConnectionGuard() {
    if (shared_) shared_->connection_finished();
  }

 private:
  std::shared_ptr<SessionShared> shared_;
};

// What the two tasks of one local stream share on its strand.
struct StreamEnds {
  CutFlag cut = std::make_shared<std::atomic<bool>>(false);
  bool local_done = false;  // the local client ended its side first
  MemoryHold memory;         // until both tasks have ended, their buffers gone
};

void spawn_detached(const asio::any_io_executor& ex, Task<void> task) {
  asio::co_spawn(ex, std::move(task), [](std::exception_ptr) {});
}

// A reset towards the local client, on the socket's strand.
void cut_socket(LocalSocket& socket, StreamEnds& ends) {
  ends.cut->store(true);
  boost::system::error_code ignored;
  if (!socket.is_open()) return;
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

// From the agent to the local client, in two tasks on the stream's strand: one takes what the
// loop hands over into the stream's store at once (memory, then its temporary file: the loop
// never waits for this reader while other streams are open), the other writes the store out as
// fast as the socket takes it, up to kWriteLimit bytes of the agent's kilobyte pieces in one
// gathered write. Every byte the socket takes counts as the reader's progress at once: a
// reader that takes bytes at any pace is never seen as stopped. The stream ends cleanly (end of
// file towards the client) at the destination's close, or after the local client ended its own
// side; any other end - the session stopped, failed or was replaced, the store could not keep
// the bytes - cuts it, so the client is not left taking part of an answer for the whole.
constexpr std::size_t kWriteLimit = 256 * 1024;

struct InboundFlow {
  InboundFlow(const asio::any_io_executor& ex, const SessionHandle& handle)
      : held(handle.held_memory, handle.shared->held_memory(), handle.session_held_memory), signal(ex) {
    signal.expires_at(asio::steady_timer::time_point::max());
  }
  HeldBytes held;
  asio::steady_timer signal;  // each task wakes the other through it
  bool input_ended = false;   // the taker is done: nothing more comes
  bool remote_close = false;  // the destination's close came
  bool lost = false;          // bytes the store could not keep, or the socket failed
  bool writer_done = false;
};

Task<void> stream_inbound_taker(std::shared_ptr<Inbound> inbound, std::shared_ptr<InboundFlow> flow) {
  std::vector<std::string> batch;
  while (!flow->writer_done) {
    auto bytes = co_await inbound->receive();
    if (!bytes) break;
    batch.clear();
    batch.push_back(std::move(*bytes));
    inbound->take_ready(batch);
    for (std::string& piece : batch) {
      if (piece.empty()) {  // the destination's close: nothing follows it
        flow->remote_close = true;
        break;
      }
      if (!flow->held.push(std::move(piece))) {
        app_log_warn("tunnels", texts::kCannotKeep);
        flow->lost = true;
        break;
      }
    }
    flow->signal.cancel();
    if (flow->remote_close || flow->lost) break;
  }
  flow->input_ended = true;
  flow->signal.cancel();
}

Task<void> stream_inbound_pump(std::shared_ptr<Inbound> inbound, std::shared_ptr<LocalSocket> socket, Backlog backlog,
                               std::shared_ptr<SessionShared> shared, std::shared_ptr<InboundFlow> flow,
                               std::shared_ptr<StreamEnds> ends) {
  spawn_detached(socket->get_executor(), stream_inbound_taker(inbound, flow));
  std::vector<asio::const_buffer> buffers;
  for (;;) {
    if (flow->lost) break;
    if (flow->held.empty()) {
      if (flow->input_ended) break;
      flow->signal.expires_at(asio::steady_timer::time_point::max());
      boost::system::error_code ignored;
      co_await flow->signal.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      continue;
    }
    buffers.clear();
    for (const std::string_view piece : flow->held.front(kWriteLimit)) buffers.emplace_back(piece.data(), piece.size());
    if (buffers.empty()) {  // the file could not be read back
      flow->lost = true;
      break;
    }
    boost::system::error_code ec;
    const std::size_t n = co_await socket->async_write_some(buffers, asio::redirect_error(asio::use_awaitable, ec));
    flow->held.pop(n);
    // What the loop took off itself when it cut the stream is not taken twice.
    shared->inbound().take(backlog->take(n));
    if (ec) {
      flow->lost = true;
      break;
    }
  }
  flow->writer_done = true;
  // What is still queued or counted will not be written: given back, so the loop never waits
  // for this stream again.
  inbound->close();
  shared->inbound().take(backlog->close());
  // The taker sees the closed mailbox; it is waited for, so that the store goes before the
  // stream stops being counted.
  while (!flow->input_ended) {
    flow->signal.expires_at(asio::steady_timer::time_point::max());
    boost::system::error_code ignored;
    co_await flow->signal.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  boost::system::error_code ignored;
  const bool whole = flow->remote_close && !flow->lost && flow->held.empty();
  if (whole || (ends->local_done && !flow->lost)) {
    socket->shutdown(LocalSocket::shutdown_send, ignored);
  } else {
    // A reset: a TCP client reads ECONNRESET, and a relay on a socket pair's far end reads an
    // end of file with the cut flag set. No shut-down first, which would send a clean end.
    cut_socket(*socket, *ends);
  }
  // The stream's memory is counted until its buffers have gone (stream_memory.hpp): they go first.
  buffers = {};
  flow.reset();
  inbound.reset();
  ends.reset();
}

// From the local client to the agent. The socket's next read runs while the read before it is
// cut into messages and hashed on the pool, so a client sending in bulk is not held up by the
// framing: one read is framed at a time and handed to the loop as soon as it is framed, in order.
// It is never kept back until the next read comes in, which would hold up a request whose
// answer the client waits for before it sends again.
struct OutboundFraming {
  explicit OutboundFraming(const asio::any_io_executor& ex) : done(ex) {}
  asio::steady_timer done;  // cancelled when the framing in flight has been handed to the loop
  std::string bytes;        // what it frames, given back afterwards as the next read's buffer
  bool busy = false;
  bool sent = true;  // false once the loop no longer takes commands
};

// Waits on the stream's strand until no framing is in flight; whether the loop took them all.
Task<bool> framing_finished(std::shared_ptr<OutboundFraming> framing) {
  while (framing->busy) {
    framing->done.expires_at(asio::steady_timer::time_point::max());
    boost::system::error_code ignored;
    co_await framing->done.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  co_return framing->sent;
}

Task<void> stream_outbound_pump(ConnectionGuard /*held until the task ends*/, std::shared_ptr<SessionShared> shared,
                                std::shared_ptr<LocalSocket> socket, Commands::Sender commands, std::uint32_t id,
                                std::uint64_t window, asio::any_io_executor pool, std::shared_ptr<StreamEnds> ends) {
  const asio::any_io_executor strand = socket->get_executor();
  std::size_t read_size = kLocalReadSize;
  std::string buffer(read_size, '\0');
  auto framing = std::make_shared<OutboundFraming>(strand);
  auto timer = std::make_shared<asio::steady_timer>(strand);
  const auto limit = static_cast<std::int64_t>(window);
  for (;;) {
    boost::system::error_code ec;
    // The local client waits, as on a full TCP window, until acknowledgements bring the
    // count down (the end of the session clears it).
    while (!commands.receiver_closed()) {
      timer->expires_at(asio::steady_timer::time_point::max());
      const bool full = shared->wake_when_within(limit, [timer] {
        asio::post(timer->get_executor(), [timer] { timer->cancel(); });
      });
      if (!full) break;
      co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    const std::size_t n = co_await socket->async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::eof || (!ec && n == 0)) ends->local_done = true;
    if (ec || n == 0) break;
    // A full read: more is waiting, so the next ones take more at once (fewer, larger commands).
    if (n == read_size) read_size = kLocalReadLimit;
    shared->touch_connection_activity();
    shared->add_unacknowledged(static_cast<std::int64_t>(n));
    if (!co_await framing_finished(framing)) break;
    std::string next = std::move(framing->bytes);
    framing->bytes = std::move(buffer);
    framing->busy = true;
    asio::post(pool, [framing, commands, id, n, strand] {
      const std::string_view bytes(framing->bytes.data(), n);
      const bool sent = commands.send(StreamData{id, {}, stream_data_messages(id, bytes), n});
      asio::post(strand, [framing, sent] {
        framing->sent = sent;
        framing->busy = false;
        framing->done.cancel();
      });
    });
    buffer = std::move(next);
    buffer.resize(read_size);
  }
  co_await framing_finished(framing);
  commands.send(CloseStream{id});
  buffer = {};
  framing->bytes = {};  // here, on the strand: the worker's last reference may outlive the stream
  framing.reset();
  ends.reset();  // last: see stream_inbound_pump
}

}  // namespace

namespace {

// Why the session cannot carry a new stream now, if it cannot.
std::optional<std::string> refusal_of(const SessionStatus& status) {
  switch (status.kind) {
    case SessionStatus::Kind::Open:
      return std::nullopt;
    case SessionStatus::Kind::Starting:
    case SessionStatus::Kind::Reconnecting:
      return std::string(texts::kReconnecting);
    case SessionStatus::Kind::NotResponding:
      return std::string(texts::kNotResponding);
    case SessionStatus::Kind::SignInNeeded:
      return status.text.empty() ? std::string(texts::kNotAuthenticated) : status.text;
    case SessionStatus::Kind::Failed:
      return status.text;
  }
  return std::string(texts::kHasClosed);
}

// Starts the two tasks of a stream whose local end is `fd` (taken in every case).
std::optional<std::string> start_stream(SessionHandle& handle, int fd, const asio::generic::stream_protocol& protocol,
                                        std::shared_ptr<StreamEnds> ends) {
  LocalStream held(fd);
  auto strand = asio::make_strand(handle.executor);
  auto socket = std::make_shared<LocalSocket>(strand);
  boost::system::error_code ec;
  socket->assign(protocol, held.fd(), ec);
  if (ec) return std::string(texts::kHasClosed);
  held.release();
  const std::uint32_t id = handle.take_stream_id();
  auto [inbound_tx, inbound_rx] = Inbound::make();
  auto backlog = std::make_shared<QueuedBytes>();
  StreamCut cut = [weak = std::weak_ptr<LocalSocket>(socket), ends] {
    if (auto s = weak.lock()) asio::post(s->get_executor(), [s, ends] { cut_socket(*s, *ends); });
  };
  std::uint16_t port = 0;
  if (protocol.family() == AF_INET) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(socket->native_handle(), reinterpret_cast<sockaddr*>(&local), &length) == 0) port = ntohs(local.sin_port);
  }
  if (!handle.commands.send(OpenStream{id, std::move(inbound_tx), backlog, std::move(cut), port})) {
    cut_socket(*socket, *ends);
    return std::string(texts::kHasClosed);
  }
  handle.shared->connection_opened();

  auto flow = std::make_shared<InboundFlow>(socket->get_executor(), handle);
  spawn_detached(strand, stream_inbound_pump(inbound_rx, socket, backlog, handle.shared, std::move(flow), ends));
  spawn_detached(strand, stream_outbound_pump(ConnectionGuard(handle.shared), handle.shared, socket, handle.commands, id,
                                              handle.window, handle.executor, std::move(ends)));
  return std::nullopt;
}

}  // namespace

std::variant<LocalStream, std::string> open_session_stream(SessionHandle& handle) {
  if (auto refused = refusal_of(handle.shared->status())) return std::move(*refused);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::string(texts::kHasClosed);
  auto ends = std::make_shared<StreamEnds>();
  LocalStream caller(fds[0], ends->cut);
  const int size = static_cast<int>(kLocalPipeBuffer);
  for (int fd : fds) {
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  if (auto failed = start_stream(handle, fds[1], asio::generic::stream_protocol(AF_UNIX, 0), std::move(ends))) {
    return std::move(*failed);
  }
  return caller;
}

void reset_connection(int fd) {
  if (fd < 0) return;
  const linger now{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
  ::close(fd);
}

std::optional<std::string> adopt_session_stream(SessionHandle& handle, int connected) {
  if (auto refused = refusal_of(handle.shared->status())) {
    reset_connection(connected);
    return refused;
  }
  LocalStream held(connected);
  int family = AF_INET;
  int protocol = 0;
  socklen_t length = sizeof family;
  ::getsockopt(connected, SOL_SOCKET, SO_DOMAIN, &family, &length);
  length = sizeof protocol;
  ::getsockopt(connected, SOL_SOCKET, SO_PROTOCOL, &protocol, &length);
  return start_stream(handle, held.release(), asio::generic::stream_protocol(family, protocol),
                      std::make_shared<StreamEnds>());
}

}  // namespace calderix::ssm
