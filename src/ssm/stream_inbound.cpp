#include "ssm/detail/stream_inbound.hpp"

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "ssm/smux.hpp"
#include "ssm/ssm_texts.hpp"

namespace calderix::ssm::detail {

namespace {

constexpr int kActionAccepted = 1, kActionRefused = 2, kActionUnsupported = 3;

bool is_port_session(const Json& action) {
  const auto params = action.find("ActionParameters");
  if (params == action.end() || !params->is_object()) return false;
  const auto type = params->find("SessionType");
  return type != params->end() && type->is_string() && type->get_ref<const std::string&>() == "Port";
}

}  // namespace

void erase_stream(StreamTable& streams, StreamTable::iterator it) { streams.erase(it); }

void cut_stream(StreamTable& streams, StreamTable::iterator it, InboundCounts counts) {
  StreamEntry& entry = it->second;
  if (entry.cut) entry.cut();
  counts.total.take(entry.backlog->close());  // the stream task takes nothing more off
  erase_stream(streams, it);
}

bool deliver_stream_data(std::string& buffer, std::string_view payload, StreamTable& streams, InboundCounts counts,
                         std::vector<StreamEnd>& ended) {
  const std::size_t held = buffer.size();
  buffer += payload;
  auto frames = parse_smux_frames(buffer);
  if (!frames) {
    buffer.resize(held);  // the payload is not taken
    return false;
  }
  for (SmuxFrame& frame : *frames) {
    if (frame.command == kSmuxFin) {
      if (const auto it = streams.find(frame.stream_id); it != streams.end()) {
        it->second.inbound.send(std::string());  // the destination's close, after its last bytes
        ended.push_back({frame.stream_id, it->second.port, it->second.received, StreamEnd::Why::Closed});
        erase_stream(streams, it);
      }
      continue;
    }
    if (frame.command != kSmuxPsh || frame.data.empty()) continue;
    const auto it = streams.find(frame.stream_id);
    if (it == streams.end()) continue;
    const std::uint64_t length = frame.data.size();
    StreamEntry& entry = it->second;
    // smux as the agent speaks it has no window per stream: what a reader does not take is kept
    // for it, up to the spill limit; past that the stream is cut alone.
    if (const std::uint64_t waiting = entry.backlog->count(); waiting + length > counts.spill_limit) {
      ended.push_back({frame.stream_id, entry.port, entry.received, StreamEnd::Why::OverBound, waiting});
      cut_stream(streams, it, counts);
      continue;
    }
    // Counted in the total first: a stream task that closes its count in between gives back
    // what it counted, never more than the total holds.
    counts.total.add(length);
    if (entry.backlog->add(length)) {
      if (entry.inbound.send(std::move(frame.data))) {
        entry.received += length;
        continue;
      }
    } else {
      counts.total.take(length);
    }
    // The local end has gone: the agent hears that the stream ended.
    ended.push_back({frame.stream_id, entry.port, entry.received, StreamEnd::Why::Gone});
    erase_stream(streams, it);
  }
  return true;
}

Json build_handshake_answer(const Json& request) {
  Json errors = Json::array(), processed = Json::array();
  const auto actions = request.is_object() ? request.find("RequestedClientActions") : request.end();
  if (request.is_object() && actions != request.end() && actions->is_array()) {
    for (const Json& action : *actions) {
      std::string type;
      if (action.is_object()) {
        const auto t = action.find("ActionType");
        if (t != action.end() && t->is_string()) type = t->get<std::string>();
      }
      int status = kActionUnsupported;
      std::string error;
      if (type == "KMSEncryption") {
        status = kActionRefused;
        error = texts::kKmsUnsupported;
      } else if (type == "SessionType" && is_port_session(action)) {
        status = kActionAccepted;
      } else {
        error = fmt::format(fmt::runtime(texts::kUnsupportedAction), type);
      }
      if (!error.empty()) errors.push_back(error);
      Json entry = Json::object();
      entry["ActionResult"] = nullptr;
      entry["ActionStatus"] = status;
      entry["ActionType"] = type;
      entry["Error"] = error;
      processed.push_back(std::move(entry));
    }
  }
  Json answer = Json::object();
  answer["ClientVersion"] = "1.3.0.0";
  answer["Errors"] = std::move(errors);
  answer["ProcessedClientActions"] = std::move(processed);
  return answer;
}

}  // namespace calderix::ssm::detail
