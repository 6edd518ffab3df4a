// The session loop's handling of payloads and stream commands: smux frames towards the local
// streams, the handshake answer, flags, and outgoing stream data cut into agent messages.
#include <fmt/format.h>

#include <ctime>

#include "core/files/app_log.hpp"

#include "core/json/json_reader.hpp"
#include "ssm/detail/session_loop_state.hpp"
#include "ssm/smux.hpp"
#include "ssm/ssm_texts.hpp"

namespace calderix::ssm::detail {

namespace {

constexpr std::size_t kAgentPayloadLimit = 1024;

std::string flag_payload(std::uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
  return out;
}

std::uint32_t read_flag(std::string_view payload) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<std::uint8_t>(payload[static_cast<std::size_t>(i)]);
  return v;
}

// "524 MB", "8.4 MB", "120 KB": what waited for a reader, as a person reads it.
std::string bytes_text(std::uint64_t n) {
  constexpr const char* kUnits[] = {"bytes", "KB", "MB", "GB", "TB"};
  double v = static_cast<double>(n);
  std::size_t unit = 0;
  while (v >= 1000 && unit + 1 < std::size(kUnits)) {
    v /= 1000;
    ++unit;
  }
  if (unit == 0) return fmt::format("{} bytes", n);
  return v < 10 ? fmt::format("{:.1f} {}", v, kUnits[unit]) : fmt::format("{:.0f} {}", v, kUnits[unit]);
}

std::string duration_text(std::chrono::milliseconds d) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(d).count();
  if (seconds >= 120) return fmt::format("{} minutes", seconds / 60);
  if (seconds == 1) return "1 second";
  return fmt::format("{} seconds", seconds);
}

// The local time of day, for a sentence that says when something happened.
std::string time_of_day() {
  const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&t, &local);
  return fmt::format("{:02}:{:02}:{:02}", local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace

std::string SessionLoop::cut_text(const StreamEnd& end) const {
  const std::uint16_t port = end.port ? end.port : destination_port_;
  if (end.why == StreamEnd::Why::Stopped) {
    return fmt::format(fmt::runtime(texts::kStoppedReading), time_of_day(), port, duration_text(timings().stall_limit),
                       bytes_text(end.held));
  }
  return fmt::format(fmt::runtime(texts::kFellTooFarBehind), time_of_day(), port, bytes_text(end.held));
}

std::optional<std::string> SessionLoop::handshake_answer(std::string_view payload) {
  Json request;
  try {
    request = json::parse(payload);
  } catch (const std::exception&) {
    return std::string(texts::kUnreadableHandshake);
  }
  Json answer = build_handshake_answer(request);
  send_agent_message(answer.dump(), kPayloadHandshakeResponse);
  const Json& errors = answer["Errors"];
  if (!errors.empty()) return errors[0].get<std::string>();
  return std::nullopt;
}

std::optional<SessionLoop::OutputFailure> SessionLoop::handle_stream_output(const AgentMessageRef& message) {
  switch (message.payload_type) {
    case kPayloadStreamData: {
      std::vector<StreamEnd> ended;
      if (!deliver_stream_data(smux_buffer_, message.payload, streams_, inbound_counts(), ended)) {
        return OutputFailure{texts::kUnreadableData, false};  // the message is not taken
      }
      if (!ended.empty()) streams_ended(ended);
      return std::nullopt;
    }
    case kPayloadHandshakeRequest:
      if (auto refusal = handshake_answer(message.payload)) return OutputFailure{std::move(*refusal)};
      return std::nullopt;
    case kPayloadHandshakeComplete:
      handshake_start_.reset();
      shared_->set_status(SessionStatus::open());
      if (ready_) {
        ready_->send(std::nullopt);
        ready_.reset();
      }
      return std::nullopt;
    case kPayloadFlag:
      if (message.payload.size() >= 4 && read_flag(message.payload) == kFlagConnectToPortError) {
        // The flag names no stream: the ones still waiting for their first byte are the ones the
        // agent may have failed to connect, and they would wait for ever. They are cut.
        for (auto it = streams_.begin(); it != streams_.end();) {
          const auto next = std::next(it);
          if (it->second.received == 0) {
            const std::uint32_t id = it->first;
            cut_stream(streams_, it, inbound_counts());
            send_stream_data(smux_control_frame(kSmuxFin, id));
          }
          it = next;
        }
        return OutputFailure{texts::kDestinationUnreachable};
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::variant<bool, std::string> SessionLoop::handle_stream_command(StreamCommand command) {
  if (auto* open = std::get_if<OpenStream>(&command)) {
    const std::uint32_t id = open->stream_id;
    if (const auto old = streams_.find(id); old != streams_.end()) cut_stream(streams_, old, inbound_counts());
    streams_.emplace(id, StreamEntry{std::move(open->inbound), std::move(open->backlog), std::move(open->cut), open->port});
    send_stream_data(smux_control_frame(kSmuxSyn, id));
    // A reader held for a stream alone looks again: it is no longer alone.
    if (holding_ && conn_) conn_->hold_timer.cancel();
  } else if (auto* data = std::get_if<StreamData>(&command)) {
    // From here on the bytes count as the agent messages that carry them (or not at all). The
    // messages are counted before the command's bytes are taken off, so the count never dips
    // on the way and wakes a full stream early.
    const auto bytes = static_cast<std::int64_t>(data->size());
    if (streams_.count(data->stream_id)) {
      if (!data->messages && !data->bytes.empty()) {
        send_stream_data(smux_data_frames(data->stream_id, data->bytes));
      } else if (data->messages) {
        send_block(std::move(data->messages));
      }
    }
    shared_->add_unacknowledged(-bytes);
  } else if (auto* close = std::get_if<CloseStream>(&command)) {
    if (const auto it = streams_.find(close->stream_id); it != streams_.end()) {
      erase_stream(streams_, it);
      clear_cut_note();
    }
    send_stream_data(smux_control_frame(kSmuxFin, close->stream_id));
  } else {
    terminate_waiters_.push_back(std::move(std::get<Terminate>(command).sent));
    send_terminate_flag();
    return true;
  }
  return false;
}

void SessionLoop::send_terminate_flag() { send_agent_message(flag_payload(kFlagTerminateSession), kPayloadFlag); }

void SessionLoop::send_stream_data(std::string buffer) { send_block(messages_of(buffer)); }

void SessionLoop::send_block(std::shared_ptr<std::string> block) {
  const SteadyTime t = now();  // one clock reading for the block's messages
  for (std::size_t at = 0; at < block->size();) {
    const std::size_t n = std::min(block->size() - at, written_frame_size(std::string_view(*block).substr(at)));
    send_prepared(FrameRef{block, at, n}, t);
    at += n;
  }
}

void SessionLoop::send_prepared(FrameRef frame, SteadyTime at) {
  if (paused_) {
    send_queue_.push_back(std::move(frame));
    return;
  }
  send_numbered(std::move(frame), at);
}

void SessionLoop::send_agent_message(std::string_view payload, std::uint32_t payload_type) {
  send_numbered(FrameRef::whole(encode_agent_frame(kInputStreamData, 0, 0, random_uuid(), payload_type, payload)), now());
}

void SessionLoop::send_numbered(FrameRef frame, SteadyTime at) {
  set_frame_sequence(frame.data(), next_send_sequence_);
  if (const ResendEntry* old = resend_.find(next_send_sequence_)) {
    shared_->add_unacknowledged(-static_cast<std::int64_t>(old->bytes.size));
  }
  shared_->add_unacknowledged(static_cast<std::int64_t>(frame.size));
  resend_.insert_or_assign(next_send_sequence_, ResendEntry{frame, at, 0, true});
  write(Connection::Write::Kind::Binary, std::move(frame), next_send_sequence_);
  ++next_send_sequence_;
}

void SessionLoop::reset_session_state() {
  next_send_sequence_ = 0;
  next_expected_sequence_ = 0;
  // What is dropped here no longer waits for the agent; commands still on their way keep counting.
  std::int64_t dropped = 0;
  resend_.for_each([&](std::int64_t, const ResendEntry& entry) { dropped += static_cast<std::int64_t>(entry.bytes.size); });
  for (const auto& command : deferred_) {
    if (const auto* data = std::get_if<StreamData>(&command)) dropped += static_cast<std::int64_t>(data->size());
  }
  shared_->add_unacknowledged(-dropped);
  resend_.clear();
  clear_reorder();
  smux_buffer_.clear();
  send_queue_.clear();
  deferred_.clear();
  cut_all_streams();
  paused_ = false;
  gap_since_.reset();
}

InboundCounts SessionLoop::inbound_counts() {
  return {shared_->inbound(), timings().stream_spill_limit};
}

void SessionLoop::streams_ended(const std::vector<StreamEnd>& ended) {
  for (const StreamEnd& end : ended) {
    switch (end.why) {
      case StreamEnd::Why::Closed:
        // smux carries no reset: a destination that reset its connection arrives as this close too.
        app_log_info("tunnels", fmt::format(fmt::runtime(texts::kDestinationClosed), end.port ? end.port : destination_port_, end.received));
        clear_cut_note();
        break;
      case StreamEnd::Why::OverBound:
      case StreamEnd::Why::Stopped: {
        const std::string text = cut_text(end);
        app_log_warn("tunnels", text);
        if (shared_->status().kind == SessionStatus::Kind::Open) shared_->set_status({SessionStatus::Kind::Open, 0, text});
        send_stream_data(smux_control_frame(kSmuxFin, end.id));
        break;
      }
      case StreamEnd::Why::Gone:
        send_stream_data(smux_control_frame(kSmuxFin, end.id));
        break;
    }
  }
}

void SessionLoop::clear_cut_note() {
  // A connection carried to its end (by either side) after a cut: the tunnel is well again.
  if (const SessionStatus status = shared_->status(); status.kind == SessionStatus::Kind::Open && !status.text.empty()) {
    shared_->set_status(SessionStatus::open());
  }
}

void SessionLoop::cut_all_streams() {
  while (!streams_.empty()) cut_stream(streams_, streams_.begin(), inbound_counts());
}

}  // namespace calderix::ssm::detail

namespace calderix::ssm {

std::shared_ptr<std::string> messages_of(std::string_view bytes) {
  auto block = std::make_shared<std::string>();
  append_agent_frames(*block, kInputStreamData, 0, kPayloadStreamData, bytes, detail::kAgentPayloadLimit);
  return block;
}

std::shared_ptr<std::string> stream_data_messages(std::uint32_t stream_id, std::string_view data) {
  // The PSH frames are built in a buffer each thread keeps, still in cache when they are cut
  // into messages; only the messages' block is new.
  thread_local std::string frames;
  frames.clear();
  append_smux_data_frames(frames, stream_id, data);
  auto block = messages_of(frames);
  if (frames.capacity() > 4 * kLocalReadLimit) std::string().swap(frames);
  return block;
}

std::vector<std::string_view> message_frames(std::string_view block) {
  std::vector<std::string_view> out;
  while (!block.empty()) {
    const std::size_t n = std::min(block.size(), written_frame_size(block));
    out.push_back(block.substr(0, n));
    block.remove_prefix(n);
  }
  return out;
}

}  // namespace calderix::ssm
