#include "ssm/agent_message.hpp"

#include <openssl/evp.h>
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

// SHA-256 of a payload into out. Every message needs one: the digest and its context are set
// up once per thread rather than looked up and allocated per call.
void payload_digest(std::string_view bytes, char* out) {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  unsigned int n = 0;
  if (!md || !ctx || EVP_DigestInit_ex2(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out), &n) != 1 || n != 32) {
    const std::string digest = sha256_raw(bytes);
    std::copy(digest.begin(), digest.end(), out);
  }
}

// The type field as read: lossy UTF-8, NUL and space trimmed from both ends. Plain ASCII (every
// type the agent sends) needs no repair.
std::string read_type(std::string_view field) {
  const bool ascii = std::all_of(field.begin(), field.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string repaired;
  if (!ascii) {
    repaired = repair_utf8(field);
    field = repaired;
  }
  const auto first = std::find_if_not(field.begin(), field.end(), trimmed_char);
  const auto last = std::find_if_not(field.rbegin(), field.rend(), trimmed_char).base();
  return first < last ? std::string(first, last) : std::string();
}

// Writes a decimal integer at out; the end.
char* put_decimal(char* out, std::int64_t value) {
  char digits[24];
  int n = 0;
  std::uint64_t v = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) *out++ = '-';
  while (n > 0) *out++ = digits[--n];
  return out;
}

bool plain_type(const std::string& type) {
  return std::all_of(type.begin(), type.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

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

std::string encode_agent_frame(std::string_view type, std::int64_t sequence_number, std::uint64_t flags,
                               const Uuid& message_id, std::uint32_t payload_type, std::string_view payload) {
  const std::size_t n = payload.size();
  std::string out(kAgentHeaderSize + n, '\0');
  put_be(out, 0, kWrittenHeaderLength, 4);
  std::fill_n(out.begin() + kTypeOffset, kTypeWidth, ' ');
  std::copy_n(type.begin(), std::min(kTypeWidth, type.size()), out.begin() + kTypeOffset);
  put_be(out, kSchemaOffset, 1, 4);
  put_be(out, kTimeOffset, wall_ms(), 8);
  put_be(out, kSequenceOffset, static_cast<std::uint64_t>(sequence_number), 8);
  put_be(out, kFlagsOffset, flags, 8);
  std::copy_n(message_id.begin() + 8, 8, out.begin() + kIdOffset);
  std::copy_n(message_id.begin(), 8, out.begin() + kIdOffset + 8);
  payload_digest(payload, out.data() + kDigestOffset);
  put_be(out, kPayloadTypeOffset, payload_type, 4);
  put_be(out, kPayloadLengthOffset, n, 4);
  std::copy(payload.begin(), payload.end(), out.begin() + kAgentHeaderSize);
  return out;
}

std::string encode_agent_message(const AgentMessage& message) {
  return encode_agent_frame(message.message_type, message.sequence_number, message.flags, message.message_id,
                            message.payload_type, message.payload);
}

namespace {

// The checks of a frame in order; the payload's place in it when they pass.
std::variant<std::pair<std::size_t, std::size_t>, DecodeFailure> check_frame(std::string_view frame) {
  if (frame.size() < kAgentHeaderSize) return DecodeFailure{texts::kTruncated};
  // Both lengths come from the peer: every sum is taken in 64 bits, where 32-bit values cannot wrap.
  const std::uint64_t size = frame.size();
  const std::uint64_t header = get_be(frame, 0, 4);
  if (header < kWrittenHeaderLength || header + 4 > size) return DecodeFailure{texts::kBadHeader};
  const std::uint64_t length = get_be(frame, static_cast<std::size_t>(header), 4);
  if (header + 4 + length > size) return DecodeFailure{texts::kShortPayload};
  const std::pair<std::size_t, std::size_t> payload{static_cast<std::size_t>(header + 4), static_cast<std::size_t>(length)};
  char digest[32];
  payload_digest(frame.substr(payload.first, payload.second), digest);
  if (frame.substr(kDigestOffset, 32) != std::string_view(digest, 32)) return DecodeFailure{texts::kBadDigest};
  return payload;
}

// Every field but the payload.
AgentMessage read_header(std::string_view frame) {
  AgentMessage message;
  message.message_type = read_type(frame.substr(kTypeOffset, kTypeWidth));
  std::copy_n(frame.begin() + kIdOffset, 8, message.message_id.begin() + 8);
  std::copy_n(frame.begin() + kIdOffset + 8, 8, message.message_id.begin());
  message.sequence_number = static_cast<std::int64_t>(get_be(frame, kSequenceOffset, 8));
  message.flags = get_be(frame, kFlagsOffset, 8);
  message.payload_type = static_cast<std::uint32_t>(get_be(frame, kPayloadTypeOffset, 4));
  return message;
}

}  // namespace

std::variant<AgentMessage, DecodeFailure> decode_agent_message(std::string_view frame) {
  auto checked = check_frame(frame);
  if (auto* failure = std::get_if<DecodeFailure>(&checked)) return std::move(*failure);
  const auto [at, length] = std::get<0>(checked);
  AgentMessage message = read_header(frame);
  message.payload.assign(frame.substr(at, length));
  return message;
}

std::variant<AgentMessage, DecodeFailure> decode_agent_message(std::string&& frame) {
  auto checked = check_frame(frame);
  if (auto* failure = std::get_if<DecodeFailure>(&checked)) return std::move(*failure);
  const auto [at, length] = std::get<0>(checked);
  AgentMessage message = read_header(frame);
  frame.resize(at + length);
  frame.erase(0, at);
  message.payload = std::move(frame);
  return message;
}

std::string encode_acknowledge(const AgentMessage& received) {
  if (!plain_type(received.message_type) || received.message_type.size() > 64) {
    return encode_agent_message(build_acknowledge(received));
  }
  // The same JSON as build_acknowledge, written into one buffer on the stack.
  constexpr std::string_view kId = R"({"AcknowledgedMessageId":")", kSequence = R"(","AcknowledgedMessageSequenceNumber":)",
                             kType = R"(,"AcknowledgedMessageType":")", kEnd = R"(","IsSequentialMessage":true})";
  char payload[256];
  char* at = payload;
  at = std::copy(kId.begin(), kId.end(), at);
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < received.message_id.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) *at++ = '-';
    *at++ = kHex[received.message_id[i] >> 4];
    *at++ = kHex[received.message_id[i] & 0x0f];
  }
  at = std::copy(kSequence.begin(), kSequence.end(), at);
  at = put_decimal(at, received.sequence_number);
  at = std::copy(kType.begin(), kType.end(), at);
  at = std::copy(received.message_type.begin(), received.message_type.end(), at);
  at = std::copy(kEnd.begin(), kEnd.end(), at);
  return encode_agent_frame(kAcknowledge, 0, 3, random_uuid(), kPayloadAcknowledge,
                            std::string_view(payload, static_cast<std::size_t>(at - payload)));
}

AgentMessage build_acknowledge(const AgentMessage& received) {
  // Keys in byte order. The type is almost always a plain word; anything else is escaped.
  const std::string& type = received.message_type;
  const bool plain = plain_type(type);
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
