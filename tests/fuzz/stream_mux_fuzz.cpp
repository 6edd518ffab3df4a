// What the session loop does with the agent's stream output: stream-data payloads handed to
// three local streams (one a reader that keeps up, one whose local end goes while bytes come,
// one gone from the start) and handshake requests answered. The input is a run of steps, each a
// kind byte, a two-byte length and that many bytes. After every step the total of queued bytes
// equals the streams' own counts, and a handshake answer has one entry per requested action.
#include <cstdlib>

#include "core/json/json.hpp"
#include "core/json/json_reader.hpp"
#include "fuzz_input.hpp"
#include "ssm/detail/stream_inbound.hpp"
#include "ssm/smux.hpp"

namespace {

using namespace calderix;
using ssm::Backlog;
using ssm::Inbound;
using ssm::QueuedBytes;

struct Local {
  std::shared_ptr<Inbound> box;
  Backlog backlog = std::make_shared<QueuedBytes>();
};

void check(bool ok) {
  if (!ok) std::abort();
}

void answer(std::string_view text) {
  Json request;
  try {
    request = json::parse(text);
  } catch (const std::exception&) {
    return;
  }
  const Json answer = ssm::detail::build_handshake_answer(request);
  (void)answer.dump();  // the answer is sent as text
  const Json* actions = request.is_object() && request.contains("RequestedClientActions")
                            ? &request["RequestedClientActions"]
                            : nullptr;
  const std::size_t asked = actions && actions->is_array() ? actions->size() : 0;
  check(answer["ProcessedClientActions"].size() == asked);
  check(answer["Errors"].size() <= asked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzzing::bytes_of(data, size);
  ssm::detail::StreamTable streams;
  Local locals[3];
  for (std::uint32_t i = 0; i < 3; ++i) {
    auto [tx, box] = Inbound::make();
    locals[i].box = box;
    streams.emplace(1 + 2 * i, ssm::detail::StreamEntry{std::move(tx), locals[i].backlog});
  }
  QueuedBytes total;
  locals[2].box->close();  // the third stream's local end is gone before anything comes
  total.take(locals[2].backlog->close());
  std::string buffer;
  std::vector<ssm::detail::StreamEnd> ended;
  constexpr std::uint64_t kSpillLimit = 8192;
  std::size_t at = 0;
  while (at + 3 <= input.size()) {
    const auto kind = static_cast<unsigned char>(input[at]);
    const std::size_t length = (static_cast<unsigned char>(input[at + 1]) << 8) | static_cast<unsigned char>(input[at + 2]);
    at += 3;
    const std::string_view bytes = input.substr(at, std::min(length, input.size() - at));
    at += bytes.size();
    switch (kind % 4) {
      case 0: {
        const std::size_t held = buffer.size();
        const std::string before = buffer;
        if (!ssm::detail::deliver_stream_data(buffer, bytes, streams, {total, kSpillLimit}, ended)) {
          check(buffer == before);
        } else {
          // What is left is never a whole frame.
          std::string rest = buffer;
          const auto again = ssm::parse_smux_frames(rest);
          check(again && again->empty() && rest == buffer);
          check(buffer.size() <= held + bytes.size());
        }
        break;
      }
      case 1: {  // the first stream's reader writes out what it was given
        std::vector<std::string> items;
        locals[0].box->take_ready(items);
        for (const std::string& item : items) {
          locals[0].backlog->take(item.size());
          total.take(item.size());
        }
        break;
      }
      case 2:  // the second stream's local end goes: its task gives back what it still counted
        locals[1].box->close();
        total.take(locals[1].backlog->close());
        break;
      default:
        answer(bytes);
    }
    std::uint64_t counted = 0;
    for (const Local& local : locals) counted += local.backlog->count();
    check(total.count() == counted);
    for (const auto& [id, entry] : streams) check(entry.backlog->count() <= kSpillLimit);
  }
  for (const auto& end : ended) check(end.why != ssm::detail::StreamEnd::Why::Gone || end.id == 3 || end.id == 5);
  return 0;
}
