#include "ssm/agent_message.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "core/json/json.hpp"
#include "core/text/hash.hpp"
#include "core/text/utf8.hpp"
#include "ssm/ssm_texts.hpp"

namespace calderix::ssm {

namespace {

constexpr std::uint32_t kWrittenHeaderLength = 116;
constexpr std::size_t kTypeOffset = 4, kTypeWidth = 32, kSchemaOffset = 36, kTimeOffset = 40, kSequenceOffset = 48,
                      kFlagsOffset = 56, kIdOffset = 64, kDigestOffset = 80, kPayloadTypeOffset = 112,
                      kPayloadLengthOffset = 116;

void put_be(std::string& out, std::size_t at, std::uint64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xff);
    value >>= 8;
  }
}

std::uint64_t get_be(std::string_view in, std::size_t at, int width) {
  std::uint64_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | static_cast<std::uint8_t>(in[at + static_cast<std::size_t>(i)]);
  return value;
}

bool trimmed_char(char c) { return c == ' ' || c == '\0'; }

std::uint64_t wall_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

Uuid random_uuid() {
  // Every message carries a new id: the bytes come from the generator a block at a time.
  thread_local std::array<std::uint8_t, 4096> pool;
  thread_local std::size_t used = pool.size();
  if (used == pool.size()) {
    if (RAND_bytes(pool.data(), static_cast<int>(pool.size())) != 1) throw std::runtime_error("no random bytes for a UUID");
    used = 0;
  }
  Uuid id{};
  std::copy_n(pool.begin() + static_cast<std::ptrdiff_t>(used), id.size(), id.begin());
  used += id.size();
  id[6] = static_cast<std::uint8_t>((id[6] & 0x0f) | 0x40);
  id[8] = static_cast<std::uint8_t>((id[8] & 0x3f) | 0x80);
  return id;
}

std::string uuid_text(const Uuid& id) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < id.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[id[i] >> 4]);
    out.push_back(kHex[id[i] & 0x0f]);
  }
  return out;
}

std::string encode_agent_message(const AgentMessage& message) {
  const std::size_t n = message.payload.size();
  std::string out(kAgentHeaderSize + n, '\0');
  put_be(out, 0, kWrittenHeaderLength, 4);
  std::fill_n(out.begin() + kTypeOffset, kTypeWidth, ' ');
  std::copy_n(message.message_type.begin(), std::min(kTypeWidth, message.message_type.size()),
              out.begin() + kTypeOffset);
  put_be(out, kSchemaOffset, 1, 4);
  put_be(out, kTimeOffset, wall_ms(), 8);
  put_be(out, kSequenceOffset, static_cast<std::uint64_t>(message.sequence_number), 8);
  put_be(out, kFlagsOffset, message.flags, 8);
  std::copy_n(message.message_id.begin() + 8, 8, out.begin() + kIdOffset);
  std::copy_n(message.message_id.begin(), 8, out.begin() + kIdOffset + 8);
  const std::string digest = sha256_raw(message.payload);
  std::copy(digest.begin(), digest.end(), out.begin() + kDigestOffset);
  put_be(out, kPayloadTypeOffset, message.payload_type, 4);
  put_be(out, kPayloadLengthOffset, n, 4);
  std::copy(message.payload.begin(), message.payload.end(), out.begin() + kAgentHeaderSize);
  return out;
}

std::variant<AgentMessage, DecodeFailure> decode_agent_message(std::string_view frame) {
  if (frame.size() < kAgentHeaderSize) return DecodeFailure{texts::kTruncated};
  // Both lengths come from the peer: every sum is taken in 64 bits, where 32-bit values cannot wrap.
  const std::uint64_t size = frame.size();
  const std::uint64_t header = get_be(frame, 0, 4);
  if (header < kWrittenHeaderLength || header + 4 > size) return DecodeFailure{texts::kBadHeader};
  const std::uint64_t length = get_be(frame, static_cast<std::size_t>(header), 4);
  if (header + 4 + length > size) return DecodeFailure{texts::kShortPayload};
  AgentMessage message;
  message.payload.assign(frame.substr(static_cast<std::size_t>(header + 4), static_cast<std::size_t>(length)));
  if (sha256_raw(message.payload) != frame.substr(kDigestOffset, 32)) return DecodeFailure{texts::kBadDigest};

  std::string type = repair_utf8(frame.substr(kTypeOffset, kTypeWidth));
  const auto first = std::find_if_not(type.begin(), type.end(), trimmed_char);
  const auto last = std::find_if_not(type.rbegin(), type.rend(), trimmed_char).base();
  message.message_type = first < last ? std::string(first, last) : std::string();
  std::copy_n(frame.begin() + kIdOffset, 8, message.message_id.begin() + 8);
  std::copy_n(frame.begin() + kIdOffset + 8, 8, message.message_id.begin());
  message.sequence_number = static_cast<std::int64_t>(get_be(frame, kSequenceOffset, 8));
  message.flags = get_be(frame, kFlagsOffset, 8);
  message.payload_type = static_cast<std::uint32_t>(get_be(frame, kPayloadTypeOffset, 4));
  return message;
}

AgentMessage build_acknowledge(const AgentMessage& received) {
  // Keys in byte order. The type is almost always a plain word; anything else is escaped.
  const std::string& type = received.message_type;
  const bool plain = std::all_of(type.begin(), type.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  AgentMessage ack;
  ack.message_type = std::string(kAcknowledge);
  ack.payload.reserve(180);
  ack.payload += R"({"AcknowledgedMessageId":")";
  ack.payload += uuid_text(received.message_id);
  ack.payload += R"(","AcknowledgedMessageSequenceNumber":)";
  ack.payload += std::to_string(received.sequence_number);
  ack.payload += R"(,"AcknowledgedMessageType":)";
  ack.payload += plain ? '"' + type + '"' : Json(type).dump();
  ack.payload += R"(,"IsSequentialMessage":true})";
  ack.sequence_number = 0;
  ack.flags = 3;
  ack.message_id = random_uuid();
  ack.payload_type = kPayloadAcknowledge;
  return ack;
}

}  // namespace calderix::ssm
