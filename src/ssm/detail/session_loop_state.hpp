// The session loop's state and handlers, shared by session_loop.cpp (connection phase and
// reconnects) and stream_mux.cpp (payloads and stream commands). Everything here runs on the
// loop's strand; nothing else touches it.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <deque>
#include <map>
#include <unordered_map>

#include "core/json/json.hpp"
#include "ssm/agent_message.hpp"
#include "ssm/detail/stream_inbound.hpp"
#include "ssm/session_loop.hpp"

namespace calderix::ssm::detail {

using SteadyTime = std::chrono::steady_clock::time_point;

// One message's bytes inside a buffer that may hold many (the messages of one local read, built
// back to back), shared by the resend window and the write queue: one allocation per buffer,
// not per message.
struct FrameRef {
  std::shared_ptr<std::string> owner;
  std::size_t offset = 0, size = 0;

  static FrameRef whole(std::string bytes) {
    const std::size_t n = bytes.size();
    return {std::make_shared<std::string>(std::move(bytes)), 0, n};
  }
  explicit operator bool() const { return owner != nullptr; }
  std::string_view view() const { return {owner->data() + offset, size}; }
  char* data() const { return owner->data() + offset; }
  bool same(const FrameRef& other) const { return owner == other.owner && offset == other.offset; }
};

struct ResendEntry {
  FrameRef bytes;  // as first sent: a resend repeats them byte for byte
  SteadyTime last_send;  // when the channel last took the bytes
  std::uint32_t count = 0;
  // Waiting in the write queue: not yet sent, so not due for a resend. A message is only ever
  // resent once it has gone out, so a long queue cannot multiply itself.
  bool queued = true;
};

// The messages sent and not yet acknowledged, by sequence number. Numbers are given out one
// after another, so the entries sit in a window that grows at the back and shrinks at the
// front as acknowledgements come, mostly in order: no node per message and no tree to search.
class ResendWindow {
 public:
  ResendEntry* find(std::int64_t seq) {
    if (seq < base_ || seq - base_ >= static_cast<std::int64_t>(slots_.size())) return nullptr;
    ResendEntry& e = slots_[static_cast<std::size_t>(seq - base_)];
    return e.bytes ? &e : nullptr;
  }
  void insert_or_assign(std::int64_t seq, ResendEntry entry) {
    if (slots_.empty()) base_ = seq;
    while (seq < base_) {
      slots_.emplace_front();
      --base_;
    }
    while (seq - base_ >= static_cast<std::int64_t>(slots_.size())) slots_.emplace_back();
    ResendEntry& slot = slots_[static_cast<std::size_t>(seq - base_)];
    if (!slot.bytes) ++live_;
    slot = std::move(entry);
  }
  void erase(std::int64_t seq) {
    ResendEntry* e = find(seq);
    if (!e) return;
    *e = ResendEntry{};
    --live_;
    while (!slots_.empty() && !slots_.front().bytes) {
      slots_.pop_front();
      ++base_;
    }
  }
  // Every entry in ascending order of sequence number.
  template <class F>
  void for_each(F&& f) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].bytes) f(base_ + static_cast<std::int64_t>(i), slots_[i]);
    }
  }
  std::size_t size() const { return live_; }
  void clear() {
    slots_.clear();
    live_ = 0;
  }

 private:
  std::deque<ResendEntry> slots_;  // slot i holds base_ + i; no bytes: acknowledged
  std::int64_t base_ = 0;
  std::size_t live_ = 0;
};

// One open data channel and the tasks that serve it.
struct Connection {
  struct Write {
    enum class Kind { Binary, Ping, Close } kind;
    FrameRef bytes;
    std::optional<std::int64_t> sequence;  // an input_stream_data message's
  };
  explicit Connection(std::unique_ptr<DataChannel> c, const asio::any_io_executor& ex)
      : channel(std::move(c)), digests_checked(channel->checks_binaries()), wake(ex), resend_timer(ex),
        keepalive_timer(ex), ended_signal(ex), drain_signal(ex), hold_timer(ex), acks_taken(ex) {}

  std::unique_ptr<DataChannel> channel;
  const bool digests_checked;  // by the channel, beside the session's strand
  std::deque<Write> writes;
  // Acknowledgements waiting for the writer, frames back to back: they leave ahead of the next
  // batch of writes, and nothing keeps them after that.
  std::string acks;
  asio::steady_timer wake;  // the writer waits on it for work
  asio::steady_timer resend_timer, keepalive_timer;
  asio::steady_timer ended_signal;   // the loop waits on it for the end of the phase
  asio::steady_timer drain_signal;  // and on this one for the writer and reader to finish, within the close limit
  asio::steady_timer hold_timer;    // the reader waits on it while a local reader is behind
  asio::steady_timer acks_taken;    // and on this one while the writer is behind with acknowledgements
  bool writer_stuck = false;        // it did not take them within the writer wait (see acknowledge)
  bool writer_done = false;
  bool reader_done = false;
  bool ended = false;
  bool stopped = false;                 // ended by Terminate, without a failure
  bool fatal = false;                   // ended by a failure no reconnect can mend
  std::optional<std::string> failure;   // why it ended otherwise
};

class SessionLoop : public std::enable_shared_from_this<SessionLoop> {
 public:
  SessionLoop(asio::any_io_executor ex, StartRequest request, std::shared_ptr<SessionShared> shared,
              std::shared_ptr<Commands> commands, Ready::Sender ready);
  Task<void> run(std::unique_ptr<DataChannel> first);
  // Runs a task of this session on its strand, keeping the session alive until it ends.
  void spawn(Task<void> task);

  // ---- connection phase (session_loop.cpp)
  // One frame of a batch; read_frames has noted the batch's arrival (mark_received) already.
  void on_frame(const std::shared_ptr<Connection>& conn, ChannelFrame::Kind kind, std::string_view bytes);
  void on_message(const std::shared_ptr<Connection>& conn, const AgentMessageRef& message);
  void on_resend_tick(const std::shared_ptr<Connection>& conn);
  void on_keepalive_tick(const std::shared_ptr<Connection>& conn);
  void on_command(StreamCommand command);
  // Ends the connection phase; a fatal failure ends the session instead of reconnecting.
  void end_connection(const std::shared_ptr<Connection>& conn, std::optional<std::string> failure, bool fatal = false);
  // Hands over the next expected message and those it frees from the reorder buffer.
  void take_in_order(const std::shared_ptr<Connection>& conn, const AgentMessageRef& message, bool acknowledged);
  void acknowledge(const AgentMessageRef& message);
  void clear_reorder();
  void mark_received();
  void write(Connection::Write::Kind kind, FrameRef bytes, std::optional<std::int64_t> sequence = {});
  // The channel took a message at `at`: its resend age counts from then.
  void written(std::int64_t sequence, const FrameRef& bytes, SteadyTime at);

  // ---- payloads and commands (stream_mux.cpp); a text ends the connection
  struct OutputFailure {
    std::string text;
    // Whether the message was taken (and so is acknowledged and counted) before the failure.
    // One that was not, such as stream data we cannot read, ends the whole session: the agent
    // never sends anything after it that could be read.
    bool taken = true;
  };
  std::optional<OutputFailure> handle_stream_output(const AgentMessageRef& message);
  InboundCounts inbound_counts();
  // The log line, the status and the agent's FIN for streams that left the table.
  void streams_ended(const std::vector<StreamEnd>& ended);
  // The sentence of a stream the loop cut (Why::OverBound or Why::Stopped).
  std::string cut_text(const StreamEnd& end) const;
  // The status's note of a cut goes once a later connection has ended well.
  void clear_cut_note();
  // Resets every local stream and empties the table: the session ended or was replaced.
  void cut_all_streams();
  // Cuts the streams beside others whose sockets took nothing for the stall limit while more
  // than their memory bound waited for them.
  void cut_stopped_streams();
  // The stream alone on the session with more than its bound waiting, if there is one: the
  // channel is held for it.
  StreamEntry* lone_stream_behind();
  std::uint16_t port_of(const StreamEntry& entry) const { return entry.port ? entry.port : destination_port_; }
  // Success with the stop flag (after Terminate), or a text.
  std::variant<bool, std::string> handle_stream_command(StreamCommand command);
  // Stream data (smux frames) cut into messages and sent, or held while publication is paused.
  void send_stream_data(std::string buffer);
  // A stream-data message built with sequence number 0: sent, or held while paused (`at`: now).
  void send_prepared(FrameRef frame, SteadyTime at);
  // Every message of a buffer that messages_of built, in order.
  void send_block(std::shared_ptr<std::string> block);
  // Asks the agent to end the session (sent even while paused).
  void send_terminate_flag();
  // A message of our own (handshake answer, flag), sent even while paused.
  void send_agent_message(std::string_view payload, std::uint32_t payload_type);
  // Numbers a built message, keeps it for resending and queues it (`at`: now, read once for a
  // block of messages).
  void send_numbered(FrameRef frame, SteadyTime at);
  void reset_session_state();

  SteadyTime now() const { return timings().clock->steady_now(); }
  const SessionTimings& timings() const { return request_.timings; }

 private:
  Task<void> read_frames(std::shared_ptr<Connection> conn);
  // Returns once no stream is alone on the session with more than its bound waiting, or the
  // connection ended. Meanwhile nothing is read, so nothing is acknowledged: the agent's window
  // fills and it stops reading the destination. A stream that opens beside it ends the wait.
  Task<void> wait_for_local_readers(std::shared_ptr<Connection> conn);
  // Whether a connection that ended with this failure may be resumed: the same failure to get
  // anything acknowledged across resumes replaces the session, and then ends it.
  enum class Mend { Resume, Replace, GiveUp };
  Mend mend_for(const std::string& failure);
  Task<void> write_frames(std::shared_ptr<Connection> conn);
  Task<void> resend_ticks(std::shared_ptr<Connection> conn);
  Task<void> keepalive_ticks(std::shared_ptr<Connection> conn);
  Task<void> receive_commands();
  std::shared_ptr<Connection> start_connection(std::unique_ptr<DataChannel> channel);
  // A new channel after a connection ended with failure, or none when the session ends (final_
  // then says how). A resume is tried first unless replace asks for a new session at once.
  Task<std::unique_ptr<DataChannel>> reconnect(const std::string& failure, bool replace);
  Task<void> end_session(std::shared_ptr<Connection> last);
  // Lets the writer send what is queued (within the close limit), then cuts the connection.
  Task<void> drain(std::shared_ptr<Connection> conn);
  std::optional<std::string> handshake_answer(std::string_view payload);

 public:
  asio::strand<asio::any_io_executor> strand_;
  StartRequest request_;
  std::shared_ptr<SessionShared> shared_;
  std::shared_ptr<Commands> commands_;
  std::optional<Ready::Sender> ready_;

  std::shared_ptr<Connection> conn_;  // null between connections
  std::string smux_buffer_;
  std::deque<FrameRef> send_queue_;  // stream-data messages held while paused, not yet numbered
  std::deque<StreamCommand> deferred_;
  SteadyTime last_received_;
  std::optional<SteadyTime> handshake_start_;
  StreamTable streams_;
  bool holding_ = false;  // the reader waits for a stream alone on the session
  // Since when the oldest gap in the agent's sequence is open (the reorder buffer is not empty).
  std::optional<SteadyTime> gap_since_;
  // Connections in a row that ended for a gap at the same sequence number.
  std::uint32_t gap_ends_ = 0;
  std::int64_t gap_at_ = -1;
  bool freed_big_ = false;  // the writer let go of a buffer a burst had grown
  std::uint16_t destination_port_ = 0;  // for the sentences about a socket pair's stream
  // Connections in a row that ended unacknowledged with no acknowledgement in between.
  std::uint32_t unacknowledged_ends_ = 0;
  bool acknowledged_since_end_ = false;
  std::int64_t next_send_sequence_ = 0;
  ResendWindow resend_;
  std::int64_t next_expected_sequence_ = 0;
  std::map<std::int64_t, AgentMessage> reorder_;
  std::size_t reorder_bytes_ = 0;  // the payload bytes held in reorder_
  bool paused_ = false;

  bool terminate_requested_ = false;  // Terminate, or every sender gone, between connections
  std::vector<Mailbox<bool>::Sender> terminate_waiters_;  // let go once the flag is written
  asio::steady_timer backoff_timer_;
  bool session_ended_ = false;
  SessionStatus final_;  // how the session ends
};

}  // namespace calderix::ssm::detail
