// Session Manager agent messages: the 120-byte header and payload of one binary frame. The
// payload digest (SHA-256) is written right before decoding where the lengths hold, so mutations
// reach the fields; acknowledgement payloads are read as the session reads them.
#include <openssl/sha.h>

#include <variant>

#include "fuzz_input.hpp"
#include "ssm/agent_message.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  std::string frame(fuzzing::bytes_of(data, size));
  if (frame.size() >= ssm::kAgentHeaderSize) {
    const std::uint64_t header = fuzzing::be32(frame, 0);
    if (header >= 116 && header + 4 <= frame.size()) {
      const std::uint64_t length = fuzzing::be32(frame, header);
      if (header + 4 + length <= frame.size())
        SHA256(reinterpret_cast<const unsigned char*>(frame.data() + header + 4), length,
               reinterpret_cast<unsigned char*>(frame.data() + 80));
    }
  }
  auto decoded = ssm::decode_agent_message(std::string_view(frame));
  if (auto* message = std::get_if<ssm::AgentMessage>(&decoded)) {
    (void)ssm::acknowledged_sequence(message->payload);
    (void)ssm::encode_acknowledge(*message);
  }
  (void)ssm::decode_agent_message(std::move(frame));
  return 0;
}
