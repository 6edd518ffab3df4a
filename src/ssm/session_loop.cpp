#include "ssm/session_loop.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <fmt/format.h>

#include "core/files/app_log.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "core/with_timeout.hpp"
#include "ssm/detail/session_loop_state.hpp"
#include "ssm/ssm_texts.hpp"
#include "ssm/stream_memory.hpp"

namespace calderix::ssm {

namespace detail {

namespace {

constexpr std::string_view kKeepAlivePayload = "keepalive";
constexpr std::size_t kClosingWords = 200;
// Messages sent in one write, with the acknowledgements in hand. One write is in flight at a time
// and the next batch is taken once it has gone: larger writes mean fewer such turns, and the
// agent's socket reads find a full buffer's worth waiting.
constexpr std::size_t kWriteBatchBytes = 1024 * 1024;
constexpr std::size_t kKeptAcknowledgements = 1024 * 1024;  // bytes of acknowledgement frames kept for reuse
constexpr std::size_t kAcknowledgementBacklog = 512 * 1024;  // waiting for the writer, past which the reader waits

Task<void> keep_alive(std::shared_ptr<SessionLoop>, Task<void> task) { co_await std::move(task); }

Task<void> wait(asio::steady_timer& timer) {
  boost::system::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
}

void arm_forever(asio::steady_timer& timer) { timer.expires_at(asio::steady_timer::time_point::max()); }

// The first n characters of a text (whole UTF-8 sequences).
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) at += std::max<std::size_t>(1, utf8_sequence(text, at));
  return std::string(text.substr(0, at));
}

// The end of a connection that the agent announced with channel_closed.
std::string closing_text(std::string_view payload) {
  try {
    const Json doc = json::parse(payload);
    if (doc.is_object()) {
      const auto output = doc.find("Output");
      if (output != doc.end() && output->is_string()) {
        const std::string& text = output->get_ref<const std::string&>();
        const std::string_view trimmed = trim_whitespace(text);
        if (!trimmed.empty()) return fmt::format(fmt::runtime(texts::kClosedByAgentWith), first_chars(trimmed, kClosingWords));
      }
    }
  } catch (const std::exception&) {
  }
  return texts::kClosedByAgent;
}

// "Reconnecting: the SSM connection dropped." from the failure's own sentence.
std::string reconnecting_text(std::string_view failure) {
  std::string text(failure);
  // "The bastion ..." reads on in lower case; a name such as "SSM" keeps its capitals.
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return fmt::format(fmt::runtime(texts::kReconnectingBecause), text);
}

}  // namespace

SessionLoop::SessionLoop(asio::any_io_executor ex, StartRequest request, std::shared_ptr<SessionShared> shared,
                         std::shared_ptr<Commands> commands, Ready::Sender ready)
    : strand_(asio::make_strand(ex)), request_(std::move(request)), shared_(std::move(shared)),
      commands_(std::move(commands)), ready_(std::move(ready)), backoff_timer_(strand_) {
  for (const auto& [name, value] : request_.parameters) {
    if (name != "portNumber") continue;
    std::uint32_t port = 0;
    for (const char c : value) port = c >= '0' && c <= '9' && port < 65536 ? port * 10 + static_cast<std::uint32_t>(c - '0') : 65536;
    if (port < 65536) destination_port_ = static_cast<std::uint16_t>(port);
  }
}

void SessionLoop::spawn(Task<void> task) {
  asio::co_spawn(strand_, keep_alive(shared_from_this(), std::move(task)), [](std::exception_ptr error) {
    if (!error) return;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      app_log_error("tunnels", std::string("Session task failed: ") + e.what());
    }
  });
}

Task<void> SessionLoop::run(std::unique_ptr<DataChannel> first) {
  spawn(receive_commands());
  std::unique_ptr<DataChannel> channel = std::move(first);
  std::shared_ptr<Connection> conn;
  for (;;) {
    conn = start_connection(std::move(channel));
    if (!conn->ended) co_await wait(conn->ended_signal);
    conn_.reset();
    if (!conn->stopped) co_await drain(conn);
    if (conn->stopped) {
      final_ = SessionStatus::failed(texts::kTunnelClosed);
      break;
    }
    const std::string failure = conn->failure.value_or(texts::kDropped);
    const Mend mend = ready_ || conn->fatal ? Mend::GiveUp : mend_for(failure);
    if (mend == Mend::GiveUp) {  // never past the first handshake, or past mending: no reconnect
      final_ = SessionStatus::failed(failure == texts::kDataGap && !ready_ && !conn->fatal ? texts::kDataGapKept : failure);
      break;
    }
    channel = co_await reconnect(failure, mend == Mend::Replace);
    if (!channel) break;
  }
  co_await end_session(conn);
}

std::shared_ptr<Connection> SessionLoop::start_connection(std::unique_ptr<DataChannel> channel) {
  auto conn = std::make_shared<Connection>(std::move(channel), strand_);
  arm_forever(conn->wake);
  arm_forever(conn->ended_signal);
  conn_ = conn;
  last_received_ = now();
  if (gap_since_) gap_since_ = last_received_;  // the agent resends from the gap now
  conn->channel->on_control_frame([this] { mark_received(); });
  while (!deferred_.empty() && !conn->ended) {
    StreamCommand command = std::move(deferred_.front());
    deferred_.pop_front();
    on_command(std::move(command));
  }
  spawn(read_frames(conn));
  spawn(write_frames(conn));
  spawn(resend_ticks(conn));
  spawn(keepalive_ticks(conn));
  return conn;
}

Task<void> SessionLoop::read_frames(std::shared_ptr<Connection> conn) {
  // Every frame one read brought is handled in one go, its acknowledgement queued for one write,
  // until a stream alone on the session falls behind: the rest then waits in the channel, unread.
  bool done = false;
  bool marked = false;  // the batch's arrival noted (once: it reads the clock and takes a lock)
  const FrameSink take = [this, &conn, &done, &marked](ChannelFrame::Kind kind, std::string_view bytes) {
    if (!conn->ended) {
      if (!marked && (kind == ChannelFrame::Kind::Binary || kind == ChannelFrame::Kind::Text)) {
        mark_received();
        marked = true;
      }
      on_frame(conn, kind, bytes);
      return !conn->ended && !lone_stream_behind() && (conn->writer_stuck || conn->acks.size() <= kAcknowledgementBacklog);
    }
    // After Terminate what the agent still sends is read and dropped until its close. A socket
    // closed with unread bytes in hand is reset, and a reset makes the agent drop what it had
    // not read yet: our last acknowledgements, the terminate flag itself.
    if (!conn->stopped || kind == ChannelFrame::Kind::Closed || kind == ChannelFrame::Kind::Failed) {
      done = true;
      return false;
    }
    return true;
  };
  while (!done && (!conn->ended || conn->stopped)) {
    if (!conn->ended) co_await wait_for_local_readers(conn);
    // Nor does the reader run far ahead of the writer: acknowledgements the agent is slow to
    // read would pile up here (hundreds of megabytes in a burst of downloads). But it waits only
    // for a writer that writes: see acknowledge.
    while (conn->acks.size() > kAcknowledgementBacklog && !conn->ended && !conn->writer_stuck) {
      conn->acks_taken.expires_after(timings().writer_wait);
      co_await wait(conn->acks_taken);
      if (conn->acks.size() > kAcknowledgementBacklog) conn->writer_stuck = true;
    }
    marked = false;
    co_await conn->channel->read_some(take);
  }
  conn->reader_done = true;
  conn->drain_signal.cancel();
}

StreamEntry* SessionLoop::lone_stream_behind() {
  if (streams_.size() != 1) return nullptr;
  StreamEntry& entry = streams_.begin()->second;
  return entry.backlog->count() > timings().stream_backlog_limit ? &entry : nullptr;
}

Task<void> SessionLoop::wait_for_local_readers(std::shared_ptr<Connection> conn) {
  const auto wake = [weak = std::weak_ptr<Connection>(conn)] {
    if (auto c = weak.lock()) asio::post(c->hold_timer.get_executor(), [c] { c->hold_timer.cancel(); });
  };
  for (;;) {
    if (conn->ended) break;
    StreamEntry* lone = lone_stream_behind();
    if (!lone) break;
    // Until it has written out half its bound, or another stream opens (on_command cancels the
    // timer then), or the connection ends.
    holding_ = true;
    arm_forever(conn->hold_timer);
    if (!lone->backlog->wake_when_within(timings().stream_backlog_limit / 2, wake)) break;
    co_await wait(conn->hold_timer);
  }
  if (holding_) {
    holding_ = false;
    last_received_ = now();  // the silence was ours
  }
}

void SessionLoop::cut_stopped_streams() {
  if (streams_.size() < 2) {
    // Alone, a stream slows the agent instead: nobody waits for it.
    for (auto& [id, entry] : streams_) entry.stalled_since.reset();
    return;
  }
  const SteadyTime t = now();
  std::vector<StreamEnd> ended;
  for (auto it = streams_.begin(); it != streams_.end();) {
    const auto next = std::next(it);
    StreamEntry& entry = it->second;
    const std::uint64_t waiting = entry.backlog->count();
    const std::uint64_t taken = entry.backlog->taken();
    if (waiting <= timings().stream_backlog_limit || taken != entry.held_taken || !entry.stalled_since) {
      entry.held_taken = taken;
      entry.stalled_since = waiting > timings().stream_backlog_limit ? std::optional<SteadyTime>(t) : std::nullopt;
    } else if (t - *entry.stalled_since >= timings().stall_limit) {
      ended.push_back({it->first, entry.port, entry.received, StreamEnd::Why::Stopped, waiting});
      cut_stream(streams_, it, inbound_counts());
    }
    it = next;
  }
  if (!ended.empty()) streams_ended(ended);
}

Task<void> SessionLoop::write_frames(std::shared_ptr<Connection> conn) {
  std::vector<Connection::Write> batch;
  std::vector<std::string_view> frames;
  std::string acks;
  for (;;) {
    if (conn->writes.empty() && conn->acks.empty()) {
      // After Terminate the writer stays to send the flag and the close frame.
      if (conn->ended && !conn->stopped) break;
      arm_forever(conn->wake);
      co_await wait(conn->wake);
      // What else is ready on the strand runs first (the reader's next frames), so that their
      // acknowledgements leave in the same batch.
      co_await asio::post(strand_, asio::use_awaitable);
      continue;
    }
    bool ok = true;
    std::optional<Connection::Write::Kind> single;
    if (!conn->acks.empty() || conn->writes.front().kind == Connection::Write::Kind::Binary) {
      // The acknowledgements in hand and the messages queued go out together, up to a bound.
      batch.clear();
      frames.clear();
      acks.clear();
      acks.swap(conn->acks);
      conn->writer_stuck = false;
      conn->acks_taken.cancel();
      for (std::string_view rest = acks; !rest.empty();) {
        const std::size_t n = std::min(rest.size(), written_frame_size(rest));
        frames.push_back(rest.substr(0, n));
        rest.remove_prefix(n);
      }
      std::size_t bytes = acks.size();
      while (!conn->writes.empty() && conn->writes.front().kind == Connection::Write::Kind::Binary &&
             bytes < kWriteBatchBytes) {
        bytes += conn->writes.front().bytes.size;
        batch.push_back(std::move(conn->writes.front()));
        conn->writes.pop_front();
      }
      for (const auto& w : batch) frames.push_back(w.bytes.view());
      ok = co_await conn->channel->write_binaries(frames);
      if (ok && conn == conn_) {
        const SteadyTime t = now();
        for (const auto& w : batch) {
          if (w.sequence) written(*w.sequence, w.bytes, t);
        }
      }
      // While a write waits on a slow agent the acknowledgements of everything read meanwhile
      // pile up (a burst of downloads: hundreds of megabytes). Buffers that grew past the usual
      // batch are let go once written, so the burst's memory goes back with it.
      if (bytes > kKeptAcknowledgements) freed_big_ = true;
      if (acks.capacity() > kKeptAcknowledgements) std::string().swap(acks);
      if (frames.capacity() > kKeptAcknowledgements / 64) std::vector<std::string_view>().swap(frames);
    } else {
      Connection::Write item = std::move(conn->writes.front());
      conn->writes.pop_front();
      single = item.kind;
      if (item.kind == Connection::Write::Kind::Ping) {
        ok = co_await conn->channel->ping(item.bytes.view());
      } else {
        co_await conn->channel->close();
        terminate_waiters_.clear();  // the flag went out before the close
      }
    }
    // The burst is over once no stream is left: what it freed goes back to the system now (the
    // streams' own ends came before these last writes).
    if (freed_big_ && streams_.empty()) {
      freed_big_ = false;
      return_freed_memory();
    }
    if (!ok) end_connection(conn, std::string(texts::kDropped));
    if (!ok || single == Connection::Write::Kind::Close) break;
  }
  // What was queued before a failure has gone out (a refused handshake's answer): now cut.
  if (!conn->stopped) conn->channel->abort();
  conn->writer_done = true;
  conn->drain_signal.cancel();
}

Task<void> SessionLoop::resend_ticks(std::shared_ptr<Connection> conn) {
  while (!conn->ended) {
    on_resend_tick(conn);
    if (conn->ended) break;
    conn->resend_timer.expires_after(timings().resend_tick);
    co_await wait(conn->resend_timer);
  }
}

Task<void> SessionLoop::keepalive_ticks(std::shared_ptr<Connection> conn) {
  while (!conn->ended) {
    conn->keepalive_timer.expires_after(timings().keepalive_tick);
    co_await wait(conn->keepalive_timer);
    if (conn->ended) break;
    on_keepalive_tick(conn);
  }
}

Task<void> SessionLoop::receive_commands() {
  for (;;) {
    auto command = co_await commands_->receive();
    if (session_ended_) co_return;
    if (!command) {  // every sender is gone: the same as Terminate
      on_command(Terminate{});
      co_return;
    }
    on_command(std::move(*command));
  }
}

void SessionLoop::on_command(StreamCommand command) {
  if (session_ended_) return;
  if (conn_ && !conn_->ended) {
    auto conn = conn_;
    auto outcome = handle_stream_command(std::move(command));
    if (auto* text = std::get_if<std::string>(&outcome)) {
      end_connection(conn, std::move(*text));
    } else if (std::get<bool>(outcome)) {
      end_connection(conn, std::nullopt);
    }
    return;
  }
  if (auto* terminate = std::get_if<Terminate>(&command)) {
    terminate_waiters_.push_back(std::move(terminate->sent));
    terminate_requested_ = true;
    backoff_timer_.cancel();
    return;
  }
  deferred_.push_back(std::move(command));
}

void SessionLoop::end_connection(const std::shared_ptr<Connection>& conn, std::optional<std::string> failure, bool fatal) {
  if (conn->ended) return;
  conn->ended = true;
  conn->stopped = !failure;
  conn->fatal = fatal;
  conn->failure = std::move(failure);
  conn->resend_timer.cancel();
  conn->keepalive_timer.cancel();
  conn->hold_timer.cancel();
  conn->acks_taken.cancel();
  conn->wake.cancel();
  conn->ended_signal.cancel();
}

SessionLoop::Mend SessionLoop::mend_for(const std::string& failure) {
  if (failure == texts::kDataGap) {
    // The same gap after the resumes: the agent does not have what it skipped.
    gap_ends_ = gap_at_ == next_expected_sequence_ ? gap_ends_ + 1 : 1;
    gap_at_ = next_expected_sequence_;
    return gap_ends_ <= timings().gap_resumes ? Mend::Resume : Mend::GiveUp;
  }
  if (failure != texts::kNotAcknowledging) return Mend::Resume;
  if (acknowledged_since_end_) unacknowledged_ends_ = 0;
  acknowledged_since_end_ = false;
  ++unacknowledged_ends_;
  if (unacknowledged_ends_ <= timings().unacknowledged_resumes) return Mend::Resume;
  if (unacknowledged_ends_ == timings().unacknowledged_resumes + 1) return Mend::Replace;
  return Mend::GiveUp;
}

void SessionLoop::mark_received() {
  last_received_ = now();
  shared_->mark_received();
}

void SessionLoop::write(Connection::Write::Kind kind, FrameRef bytes, std::optional<std::int64_t> sequence) {
  if (!conn_ || (conn_->ended && !conn_->stopped)) return;
  conn_->writes.push_back({kind, std::move(bytes), sequence});
  conn_->wake.cancel();
}

void SessionLoop::written(std::int64_t sequence, const FrameRef& bytes, SteadyTime at) {
  ResendEntry* entry = resend_.find(sequence);
  if (!entry || !entry->bytes.same(bytes)) return;
  entry->queued = false;
  entry->last_send = at;
}

void SessionLoop::on_frame(const std::shared_ptr<Connection>& conn, ChannelFrame::Kind kind, std::string_view bytes) {
  switch (kind) {
    case ChannelFrame::Kind::Text:
      return;
    case ChannelFrame::Kind::Closed:
      end_connection(conn, std::string(texts::kClosedByAgent));
      return;
    case ChannelFrame::Kind::Failed:
      end_connection(conn, std::string(texts::kDropped));
      return;
    case ChannelFrame::Kind::Rejected:
      end_connection(conn, std::string(texts::kBadDigest));
      return;
    case ChannelFrame::Kind::Binary:
      break;
  }
  auto decoded = conn->digests_checked ? read_checked_agent_message(bytes) : read_agent_message(bytes);
  if (auto* failure = std::get_if<DecodeFailure>(&decoded)) {
    end_connection(conn, std::move(failure->text));
    return;
  }
  on_message(conn, std::get<AgentMessageRef>(decoded));
}

void SessionLoop::on_message(const std::shared_ptr<Connection>& conn, const AgentMessageRef& message) {
  const std::string_view type = message.message_type;
  if (type == kAcknowledge) {
    if (const auto seq = acknowledged_sequence(message.payload)) {
      if (const ResendEntry* entry = resend_.find(*seq)) {
        shared_->add_unacknowledged(-static_cast<std::int64_t>(entry->bytes.size));
        resend_.erase(*seq);
        acknowledged_since_end_ = true;
      }
    }
  } else if (type == kChannelClosed) {
    end_connection(conn, closing_text(message.payload));
  } else if (type == kPausePublication) {
    paused_ = true;
  } else if (type == kStartPublication) {
    paused_ = false;
    while (!paused_ && !send_queue_.empty()) {
      FrameRef frame = std::move(send_queue_.front());
      send_queue_.pop_front();
      send_numbered(std::move(frame), now());
    }
  } else if (type == kOutputStreamData) {
    // A message is acknowledged once it is taken: handed over, held for its turn, or a copy of
    // one handed over before. One the reorder buffer has no room for is left to the agent's
    // resend.
    const std::int64_t seq = message.sequence_number;
    if (seq < next_expected_sequence_) {
      acknowledge(message);
    } else if (seq == next_expected_sequence_) {
      take_in_order(conn, message, false);
    } else {
      const auto held = reorder_.find(seq);
      const std::size_t replaced = held == reorder_.end() ? 0 : held->second.payload.size();
      const std::size_t bytes = reorder_bytes_ - replaced + message.payload.size();
      if ((held != reorder_.end() || reorder_.size() < timings().reorder_bound) && bytes <= timings().reorder_byte_bound) {
        acknowledge(message);
        reorder_bytes_ = bytes;
        reorder_.insert_or_assign(seq, message.owned());
        if (!gap_since_) gap_since_ = now();
      }
    }
  }
}

void SessionLoop::take_in_order(const std::shared_ptr<Connection>& conn, const AgentMessageRef& first, bool acknowledged) {
  AgentMessageRef message = first;
  AgentMessage held;  // the one taken from the reorder buffer, while it is handled
  for (;;) {
    auto failure = handle_stream_output(message);
    if (failure && !failure->taken) {
      // Nothing after it can be read: the agent is asked to end the session, which ends here.
      app_log_warn("tunnels", failure->text);
      send_terminate_flag();
      return end_connection(conn, std::move(failure->text), true);
    }
    if (!acknowledged) acknowledge(message);
    ++next_expected_sequence_;
    if (failure) return end_connection(conn, std::move(failure->text));
    const auto next = reorder_.find(next_expected_sequence_);
    if (next == reorder_.end()) {
      // The gap filled; another one further on has its own time from now.
      if (gap_since_ && acknowledged) gap_since_ = reorder_.empty() ? std::nullopt : std::optional<SteadyTime>(now());
      return;
    }
    held = std::move(next->second);
    reorder_bytes_ -= held.payload.size();
    reorder_.erase(next);
    message = AgentMessageRef::of(held);
    acknowledged = true;  // when it was stored
  }
}

void SessionLoop::acknowledge(const AgentMessageRef& message) {
  if (!conn_ || (conn_->ended && !conn_->stopped)) return;
  // The writer waits for the agent to read, and an agent that stops reading while its own output
  // to us waits (a destination that writes back only as it reads, as an echo does) would wait
  // for good on a reader that waited for the writer. So once the writer has not taken the
  // acknowledgements in hand within the writer wait, the reader reads on, and those past the
  // bound are left out until it has: the agent sends those messages again, they arrive as copies
  // of ones taken, and the copies are acknowledged then.
  if (conn_->writer_stuck && conn_->acks.size() >= kAcknowledgementBacklog) return;
  append_acknowledge(conn_->acks, message);
  conn_->wake.cancel();
}

void SessionLoop::clear_reorder() {
  reorder_.clear();
  reorder_bytes_ = 0;
  gap_since_.reset();
}

void SessionLoop::on_resend_tick(const std::shared_ptr<Connection>& conn) {
  const SteadyTime t = now();
  if (gap_since_ && t - *gap_since_ > timings().gap_limit) {
    app_log_warn("tunnels", fmt::format("A gap in the bastion's data at message {} was not filled.", next_expected_sequence_));
    return end_connection(conn, std::string(texts::kDataGap));
  }
  cut_stopped_streams();
  // While the reader holds, acknowledgements wait unread: nothing is due.
  if (holding_) return;
  std::vector<std::int64_t> due;
  resend_.for_each([&](std::int64_t seq, const ResendEntry& entry) {
    if (!entry.queued && t - entry.last_send > timings().resend_age) due.push_back(seq);
  });
  for (const std::int64_t seq : due) {
    ResendEntry& entry = *resend_.find(seq);
    if (entry.count >= timings().resend_limit) return end_connection(conn, std::string(texts::kNotAcknowledging));
    ++entry.count;
    entry.last_send = t;
    entry.queued = true;
    write(Connection::Write::Kind::Binary, entry.bytes, seq);
  }
  if (handshake_start_ && t - *handshake_start_ > timings().handshake_limit) {
    end_connection(conn, std::string(texts::kHandshakeLate));
  }
}

void SessionLoop::on_keepalive_tick(const std::shared_ptr<Connection>& conn) {
  if (holding_) return;  // nothing is read meanwhile, pongs included
  const auto silence = now() - last_received_;
  if (silence > timings().dead_after) return end_connection(conn, std::string(texts::kStoppedResponding));
  if (silence > timings().stale_after) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(silence).count();
    shared_->set_status({SessionStatus::Kind::NotResponding, 0, fmt::format(fmt::runtime(texts::kNothingFromBastion), seconds)});
  }
  write(Connection::Write::Kind::Ping, FrameRef::whole(std::string(kKeepAlivePayload)));
}

Task<std::unique_ptr<DataChannel>> SessionLoop::reconnect(const std::string& failure, bool replace) {
  using Class = SessionStartError::Class;
  const std::string reason = reconnecting_text(failure);
  for (std::uint32_t attempt = 1;; ++attempt) {
    shared_->set_status(SessionStatus::reconnecting(attempt, reason));
    if (!terminate_requested_) {
      backoff_timer_.expires_after(timings().backoff_for(attempt));
      co_await wait(backoff_timer_);
    }
    if (terminate_requested_) {
      final_ = SessionStatus::failed(texts::kTunnelClosed);
      co_return nullptr;
    }
    if (!replace) {
      auto resumed = co_await resume_ssm_session(request_, shared_->current_session_id());
      if (auto* channel = std::get_if<std::unique_ptr<DataChannel>>(&resumed)) {
        handshake_start_.reset();
        resend_.for_each([](std::int64_t, ResendEntry& entry) {
          entry.count = 0;
          entry.queued = false;  // whatever waited in the broken channel's queue is due again
        });
        shared_->set_status(SessionStatus::open());
        co_return std::move(*channel);
      }
      if (const auto& refused = std::get<SessionStartError>(resumed); refused.kind == Class::SignInNeeded) {
        final_ = {SessionStatus::Kind::SignInNeeded, 0, refused.text};
        co_return nullptr;
      }
    }
    auto started = co_await start_ssm_session(request_);
    if (auto* session = std::get_if<StartedSession>(&started)) {
      reset_session_state();
      handshake_start_ = now();
      std::string old_id = shared_->current_session_id();
      shared_->set_session_id(session->session_id);
      spawn(terminate_session_id(*request_.ssm, std::move(old_id)));
      co_return std::move(session->channel);
    }
    const auto& error = std::get<SessionStartError>(started);
    if (error.kind == Class::SignInNeeded) {
      final_ = {SessionStatus::Kind::SignInNeeded, 0, error.text};
      co_return nullptr;
    }
    if (error.kind == Class::Final) {
      final_ = SessionStatus::failed(error.text);
      co_return nullptr;
    }
  }
}

Task<void> SessionLoop::drain(std::shared_ptr<Connection> conn) {
  // The writer sends what is queued; after Terminate the agent's close is awaited too.
  const auto settled = [&conn] { return conn->writer_done && (conn->reader_done || !conn->stopped); };
  const auto limit = asio::steady_timer::clock_type::now() + timings().close_limit;
  while (!settled() && asio::steady_timer::clock_type::now() < limit) {
    conn->drain_signal.expires_at(limit);
    co_await wait(conn->drain_signal);
  }
  conn->channel->abort();
}

Task<void> SessionLoop::end_session(std::shared_ptr<Connection> last) {
  session_ended_ = true;
  cut_all_streams();
  if (ready_) {
    const bool unnamed = final_.kind == SessionStatus::Kind::SignInNeeded && final_.text.empty();
    ready_->send(unnamed ? std::string(texts::kNotAuthenticated) : final_.text);
    ready_.reset();
  }
  shared_->set_status(final_);
  if (last && last->stopped) {
    last->writes.push_back({Connection::Write::Kind::Close, {}});
    last->wake.cancel();
    co_await drain(last);
  }
  commands_->close();
  terminate_waiters_.clear();
  backoff_timer_.cancel();
  deferred_.clear();
  send_queue_.clear();
  resend_.clear();
  shared_->clear_unacknowledged();
  clear_reorder();
}

}  // namespace detail

LaunchedSession launch_ssm_session(asio::any_io_executor ex, StartRequest request, StartedSession started,
                                   StatusNotifier notifier) {
  auto [commands_tx, commands_rx] = Commands::make();
  auto [ready_tx, ready_rx] = Ready::make();
  auto shared = std::make_shared<SessionShared>(std::move(notifier), started.session_id, *request.timings.clock);
  auto handle = std::make_shared<SessionHandle>();
  handle->shared = shared;
  handle->commands = std::move(commands_tx);
  handle->ssm = request.ssm;
  handle->executor = ex;
  handle->close_limit = request.timings.close_limit;
  handle->held_memory = static_cast<std::size_t>(request.timings.stream_backlog_limit);
  handle->session_held_memory = request.timings.session_memory_limit;
  auto loop = std::make_shared<detail::SessionLoop>(ex, std::move(request), shared, commands_rx, std::move(ready_tx));
  loop->spawn(loop->run(std::move(started.channel)));
  return {handle, ready_rx};
}

Task<std::optional<std::string>> wait_for_handshake(Ready& ready, std::chrono::milliseconds limit) {
  auto outcome = co_await with_timeout(ready.receive(), limit);
  if (!outcome) co_return std::string(texts::kHandshakeLate);
  if (!*outcome) co_return std::string(texts::kTunnelClosed);
  co_return **outcome;
}

}  // namespace calderix::ssm
