// What a running Session Manager session shares with the tasks that use it without seeing its
// loop: the status (with a notifier called after every change), the current session id, the
// count of open connections and the time of the last connection activity (`SessionShared`);
// the handle through which connections are opened (`SessionHandle`, stream ids 3, 5, 7 ...
// kept across reconnects); and `open_session_stream`, which hands the caller one end of a
// connected local socket pair whose other end two small tasks carry to and from the loop (or,
// with `adopt_session_stream`, carry a connection the caller accepted itself). The
// caller reads and writes it like a TCP connection to the destination. The end of file it reads
// is the destination's own close unless `LocalStream::cut()` says the stream was cut short (the
// session stopped, failed or was replaced): a caller that relays the bytes resets its own
// connection then, so the far program sees the cut instead of a complete answer.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/clock.hpp"
#include "core/mailbox.hpp"
#include "ssm/queued_bytes.hpp"

namespace calderix::aws {
class ServiceClient;
}

namespace calderix::ssm {

struct SessionStatus {
  enum class Kind { Starting, Open, Reconnecting, NotResponding, SignInNeeded, Failed };
  Kind kind = Kind::Starting;
  std::uint32_t attempt = 0;  // Reconnecting
  // Failed; SignInNeeded: the sign-in sentence (naming the profile; empty: the unnamed one);
  // Reconnecting: why; Open: what last happened to a connection
  std::string text;

  static SessionStatus open() { return {Kind::Open, 0, {}}; }
  static SessionStatus reconnecting(std::uint32_t attempt, std::string why = {}) {
    return {Kind::Reconnecting, attempt, std::move(why)};
  }
  static SessionStatus failed(std::string text) { return {Kind::Failed, 0, std::move(text)}; }
  bool final() const { return kind == Kind::SignInNeeded || kind == Kind::Failed; }
  bool operator==(const SessionStatus&) const = default;
};

using StatusNotifier = std::function<void(const SessionStatus&)>;

class SessionShared {
 public:
  SessionShared(StatusNotifier notifier, std::string session_id, const Clock& clock = system_clock());

  SessionStatus status() const;
  // Stores the status and calls the notifier (after the lock is released) when it changed.
  void set_status(const SessionStatus& status);
  // Open again after a NotResponding status; any other status stays.
  void mark_received();

  std::string current_session_id() const;
  void set_session_id(std::string id);

  void touch_connection_activity();
  // Zero while a connection is open, else the time since the last activity.
  std::chrono::steady_clock::duration idle_time() const;
  std::uint64_t open_connections() const { return open_connections_.load(); }
  void connection_opened();
  void connection_finished();

  const Clock& clock() const { return clock_; }

  // Bytes the local streams handed to the loop that the agent has not acknowledged yet:
  // commands waiting for the loop, then agent messages queued or sent. Local streams stop
  // reading while it is above the window, so memory stays bounded whatever the local clients
  // write. The streams add what they send; the loop moves and removes it.
  std::int64_t unacknowledged() const { return std::max<std::int64_t>(0, unacknowledged_.load()); }
  void add_unacknowledged(std::int64_t bytes);
  void clear_unacknowledged();
  // Calls wake, once, when the count comes down to limit or below, from the thread that lowers
  // it. False, without a call, when the count is there already.
  bool wake_when_within(std::int64_t limit, std::function<void()> wake);

  // Bytes from the agent handed to the local streams and not yet written into their sockets,
  // all streams together (each stream counts its own as well).
  QueuedBytes& inbound() { return inbound_; }
  // The memory of every stream's store together (held_bytes.hpp); the rest of what they hold
  // is in their temporary files.
  const std::shared_ptr<std::atomic<std::uint64_t>>& held_memory() const { return held_memory_; }

 private:
  QueuedBytes inbound_;
  std::shared_ptr<std::atomic<std::uint64_t>> held_memory_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  StatusNotifier notifier_;
  const Clock& clock_;
  mutable std::mutex status_mu_;
  SessionStatus status_;
  mutable std::mutex id_mu_;
  std::string session_id_;
  std::atomic<std::uint64_t> open_connections_{0};
  std::atomic<std::int64_t> unacknowledged_{0};
  struct WindowWaiter {
    std::int64_t limit;
    std::function<void()> wake;
  };
  void wake_window_waiters();
  std::mutex window_mu_;
  std::vector<WindowWaiter> window_waiters_;
  std::atomic<std::size_t> window_waiting_{0};  // registered or registering
  mutable std::mutex activity_mu_;
  std::chrono::steady_clock::time_point last_activity_;
};

// Bytes towards one local stream and the count of them not yet written into its socket. An empty
// string is the destination's close: the stream ends there, in order after what came before.
using Inbound = Mailbox<std::string>;
using Backlog = std::shared_ptr<QueuedBytes>;

// Resets a stream's local socket at once, whatever its tasks are doing (a write to a client that
// does not read included): the stream was ended by us, not by the destination. Any thread, any
// number of times.
using StreamCut = std::function<void()>;

struct OpenStream {
  std::uint32_t stream_id = 0;
  Inbound::Sender inbound;
  Backlog backlog;
  StreamCut cut;
  std::uint16_t port = 0;  // the local port the connection came in on; 0 for a socket pair
};
struct StreamData {
  std::uint32_t stream_id = 0;
  std::string bytes;
  // The same bytes as the agent messages that carry them, back to back in one buffer, when the
  // sender built them already (stream_data_messages): the loop then only numbers them.
  std::shared_ptr<std::string> messages;
  // How many stream bytes the messages carry, when bytes is left empty beside them.
  std::size_t message_bytes = 0;
  std::size_t size() const { return bytes.empty() ? message_bytes : bytes.size(); }
};
struct CloseStream {
  std::uint32_t stream_id = 0;
};
// The end of the session. A caller that ends the session by API afterwards waits for `sent` to
// go: the loop lets it go once the terminate flag and the close frame are written (or when there
// is no connection to write them on). Nothing is ever sent on it. The service closes the data
// channel when the session is terminated, so a flag still queued behind that call is lost.
struct Terminate {
  Mailbox<bool>::Sender sent;
};
using StreamCommand = std::variant<OpenStream, StreamData, CloseStream, Terminate>;
using Commands = Mailbox<StreamCommand>;

struct SessionHandle {
  std::shared_ptr<SessionShared> shared;
  Commands::Sender commands;
  std::shared_ptr<const aws::ServiceClient> ssm;
  asio::any_io_executor executor;  // where the stream tasks run
  std::chrono::milliseconds close_limit{2000};  // the session's, for terminate_ssm_session
  std::uint64_t window = 16 << 20;  // see SessionShared::unacknowledged
  // What one stream's store keeps in memory, and all streams' stores together, before the rest
  // goes to their temporary files (the session's timings set them).
  std::size_t held_memory = 8 << 20;
  std::uint64_t session_held_memory = 32 << 20;

  std::uint32_t take_stream_id();

 private:
  std::mutex id_mu_;
  std::uint32_t next_stream_id_ = 1;
};

// Set by a stream's tasks before they end its socket when the end is not the destination's.
using CutFlag = std::shared_ptr<std::atomic<bool>>;

// One end of a connected local socket pair; closed on destruction.
class LocalStream {
 public:
  explicit LocalStream(int fd = -1, CutFlag cut = nullptr) : fd_(fd), cut_(std::move(cut)) {}
  LocalStream(LocalStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)), cut_(std::move(other.cut_)) {}
  LocalStream& operator=(LocalStream&& other) noexcept;
  ~LocalStream();
  int fd() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Whether the end of file read from fd() cut the stream short; read it after that end of file.
  // Stays valid after release().
  bool cut() const { return cut_ && cut_->load(); }
  CutFlag cut_flag() const { return cut_; }

 private:
  int fd_;
  CutFlag cut_;
};

inline constexpr std::size_t kLocalPipeBuffer = 262144;
// A local stream reads up to kLocalReadSize at a time, and up to kLocalReadLimit once a read has
// filled its buffer (a client sending in bulk): quiet connections keep the small buffer.
inline constexpr std::size_t kLocalReadSize = 65536;
inline constexpr std::size_t kLocalReadLimit = 262144;

// Stream data as PSH frames cut into input_stream_data messages of at most 1 KiB payload each,
// every one with its digest and id and with sequence number 0, for the loop to number
// (set_frame_sequence), back to back in one buffer. The local streams build them in their own
// tasks, which spreads the hashing over the threads and leaves the loop the numbering and
// queueing; one buffer for all the messages of a read costs one allocation, not one apiece.
std::shared_ptr<std::string> stream_data_messages(std::uint32_t stream_id, std::string_view data);
// The same for bytes already framed (smux frames).
std::shared_ptr<std::string> messages_of(std::string_view bytes);
// The messages of such a buffer, one view each.
std::vector<std::string_view> message_frames(std::string_view block);

// Closes a connected socket with a reset (SO_LINGER 0) rather than an end of file: a connection
// refused or cut by us must not read as a complete, empty answer.
void reset_connection(int fd);

// A new connection to the destination through the session, or the sentence why not.
std::variant<LocalStream, std::string> open_session_stream(SessionHandle& handle);

// The same for a connection the caller has already: `connected` (a TCP connection a local
// listener accepted) becomes the stream's local end itself, with no socket pair and no copy in
// between. The stream ends it as above: a shut-down of its sending side at the destination's
// close, a reset (SO_LINGER 0, then close) at any other end. The socket is taken in every case
// (closed on failure); none on success, else the sentence.
std::optional<std::string> adopt_session_stream(SessionHandle& handle, int connected);

}  // namespace calderix::ssm
