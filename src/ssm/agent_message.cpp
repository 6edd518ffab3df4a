#include "ssm/agent_message.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>

#include "core/json/json.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/hash.hpp"
#include "core/text/utf8.hpp"
#include "ssm/ssm_texts.hpp"

namespace calderix::ssm {

namespace {

constexpr std::uint32_t kWrittenHeaderLength = 116;
constexpr std::size_t kTypeOffset = 4, kTypeWidth = 32, kSchemaOffset = 36, kTimeOffset = 40, kSequenceOffset = 48,
                      kFlagsOffset = 56, kIdOffset = 64, kDigestOffset = 80, kPayloadTypeOffset = 112,
                      kPayloadLengthOffset = 116;

void put_be(char* out, std::size_t at, std::uint64_t value, int width) {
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

bool plain_type(std::string_view type) {
  return std::all_of(type.begin(), type.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The header's creation time. The coarse clock (a few milliseconds of resolution) is read for
// every acknowledgement at a fraction of the precise one's cost.
std::uint64_t wall_ms() {
  timespec t{};
  if (::clock_gettime(CLOCK_REALTIME_COARSE, &t) != 0 || t.tv_sec < 0) {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
  }
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 + static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

// Reads an acknowledgement in the form the agent writes it without building a document: one
// object of plain members. Anything it is not sure of (escapes, non-ASCII text, nesting, long or
// fractional numbers, a repeated key) it leaves to the full reader, so both agree on every input.
class AcknowledgementScan {
 public:
  enum class Result { kFound, kAbsent, kRefused, kUnsure };

  explicit AcknowledgementScan(std::string_view text) : s_(text) {}

  Result run() {
    skip_space();
    if (!take('{')) return at_end() ? Result::kRefused : Result::kUnsure;
    skip_space();
    bool seen = false;
    bool integer = false;
    if (!take('}')) {
      for (;;) {
        std::string_view key;
        if (!plain_string(key)) return Result::kUnsure;
        skip_space();
        if (!take(':')) return Result::kUnsure;
        skip_space();
        if (key == "AcknowledgedMessageSequenceNumber") {
          if (seen) return Result::kUnsure;
          seen = true;
          const std::size_t start = i_;
          integer = sequence_integer();
          if (!integer) {
            // Any other number (long, fractional, -0) is the full reader's to judge.
            i_ = start;
            if (at_end() || s_[i_] == '-' || digit(s_[i_]) || !plain_value()) return Result::kUnsure;
          }
        } else if (!plain_value()) {
          return Result::kUnsure;
        }
        skip_space();
        if (take('}')) break;
        if (!take(',')) return Result::kUnsure;
        skip_space();
      }
    }
    skip_space();
    if (!at_end()) return Result::kUnsure;
    if (!seen || !integer) return seen ? Result::kRefused : Result::kAbsent;
    return Result::kFound;
  }

  std::int64_t value() const { return value_; }

 private:
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  bool at_end() const { return i_ >= s_.size(); }
  bool take(char c) {
    if (at_end() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  void skip_space() {
    while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  // A string of printable ASCII with no escapes.
  bool plain_string(std::string_view& out) {
    if (!take('"')) return false;
    const std::size_t start = i_;
    for (; !at_end(); ++i_) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        out = s_.substr(start, i_ - start);
        ++i_;
        return true;
      }
      if (c < 0x20 || c >= 0x7f || c == '\\') return false;
    }
    return false;
  }
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }
  std::size_t digits() {
    const std::size_t start = i_;
    while (!at_end() && digit(s_[i_])) ++i_;
    return i_ - start;
  }
  // -?(0|[1-9][0-9]*) with at most 18 digits, so it fits without a check, and not the start of
  // a fraction or an exponent.
  bool sequence_integer() {
    const bool negative = take('-');
    const std::size_t start = i_;
    const std::size_t n = digits();
    if (n == 0 || n > 18 || (n > 1 && s_[start] == '0') || (negative && n == 1 && s_[start] == '0')) return false;
    if (!at_end() && (s_[i_] == '.' || s_[i_] == 'e' || s_[i_] == 'E')) return false;
    std::int64_t v = 0;
    for (std::size_t k = start; k < i_; ++k) v = v * 10 + (s_[k] - '0');
    value_ = negative ? -v : v;
    return true;
  }
  // A plain string, true, false, null or a number.
  bool plain_value() {
    if (at_end()) return false;
    const char c = s_[i_];
    if (c == '"') {
      std::string_view ignored;
      return plain_string(ignored);
    }
    if (c == 't') return word("true");
    if (c == 'f') return word("false");
    if (c == 'n') return word("null");
    take('-');
    const std::size_t start = i_;
    const std::size_t n = digits();
    if (n == 0 || (n > 1 && s_[start] == '0')) return false;
    if (take('.') && digits() == 0) return false;
    if (take('e') || take('E')) {
      if (!take('+')) take('-');
      if (digits() == 0) return false;
    }
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  std::int64_t value_ = 0;
};

// The same question put to the full reader.
std::optional<std::int64_t> acknowledged_sequence_from_document(std::string_view payload) {
  try {
    const Json doc = json::parse(payload);
    if (!doc.is_object()) return std::nullopt;
    const auto seq = doc.find("AcknowledgedMessageSequenceNumber");
    if (seq == doc.end()) return std::nullopt;
    if (seq->is_number_unsigned()) {
      const auto v = seq->get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
      return static_cast<std::int64_t>(v);
    }
    if (seq->is_number_integer()) return seq->get<std::int64_t>();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

// The acknowledgement exactly as the agent lays it out (its members in this order, compact, an id
// of 36 plain characters, a plain integer): the number, read without the scan. Anything else is
// left to the scan (none).
std::optional<std::int64_t> acknowledgement_as_laid_out(std::string_view payload) {
  static constexpr std::string_view kHead = R"({"AcknowledgedMessageType":"input_stream_data","AcknowledgedMessageId":")";
  static constexpr std::string_view kNumber = R"(","AcknowledgedMessageSequenceNumber":)";
  static constexpr std::string_view kTrue = R"(,"IsSequentialMessage":true})";
  static constexpr std::string_view kFalse = R"(,"IsSequentialMessage":false})";
  constexpr std::size_t kIdLength = 36;
  if (!payload.starts_with(kHead)) return std::nullopt;
  payload.remove_prefix(kHead.size());
  if (payload.size() < kIdLength) return std::nullopt;
  for (std::size_t i = 0; i < kIdLength; ++i) {
    const auto c = static_cast<unsigned char>(payload[i]);
    if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') return std::nullopt;
  }
  payload.remove_prefix(kIdLength);
  if (!payload.starts_with(kNumber)) return std::nullopt;
  payload.remove_prefix(kNumber.size());
  std::size_t digits = 0;
  std::int64_t value = 0;
  while (digits < payload.size() && payload[digits] >= '0' && payload[digits] <= '9') {
    value = value * 10 + (payload[digits] - '0');
    if (++digits > 18) return std::nullopt;
  }
  if (digits == 0 || (digits > 1 && payload[0] == '0')) return std::nullopt;
  payload.remove_prefix(digits);
  if (payload != kTrue && payload != kFalse) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> acknowledged_sequence(std::string_view payload) {
  if (const auto laid_out = acknowledgement_as_laid_out(payload)) return laid_out;
  AcknowledgementScan scan(payload);
  switch (scan.run()) {
    case AcknowledgementScan::Result::kFound:
      return scan.value();
    case AcknowledgementScan::Result::kAbsent:
    case AcknowledgementScan::Result::kRefused:
      return std::nullopt;
    case AcknowledgementScan::Result::kUnsure:
      break;
  }
  return acknowledged_sequence_from_document(payload);
}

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

namespace {

// The header of a message whose payload is `length` bytes, all but the digest.
void put_header(char* h, std::string_view type, std::uint64_t created_ms, std::int64_t sequence_number,
                std::uint64_t flags, const Uuid& message_id, std::uint32_t payload_type, std::size_t length) {
  put_be(h, 0, kWrittenHeaderLength, 4);
  std::fill_n(h + kTypeOffset, kTypeWidth, ' ');
  std::copy_n(type.begin(), std::min(kTypeWidth, type.size()), h + kTypeOffset);
  put_be(h, kSchemaOffset, 1, 4);
  put_be(h, kTimeOffset, created_ms, 8);
  put_be(h, kSequenceOffset, static_cast<std::uint64_t>(sequence_number), 8);
  put_be(h, kFlagsOffset, flags, 8);
  std::copy_n(message_id.begin() + 8, 8, h + kIdOffset);
  std::copy_n(message_id.begin(), 8, h + kIdOffset + 8);
  put_be(h, kPayloadTypeOffset, payload_type, 4);
  put_be(h, kPayloadLengthOffset, length, 4);
}

}  // namespace

void append_agent_frame(std::string& out, std::string_view type, std::int64_t sequence_number, std::uint64_t flags,
                        const Uuid& message_id, std::uint32_t payload_type, std::string_view payload) {
  char h[kAgentHeaderSize];
  put_header(h, type, wall_ms(), sequence_number, flags, message_id, payload_type, payload.size());
  sha256_into(payload, h + kDigestOffset);
  out.append(h, kAgentHeaderSize);
  out.append(payload);
}

void append_agent_frames(std::string& out, std::string_view type, std::uint64_t flags, std::uint32_t payload_type,
                         std::string_view payloads, std::size_t piece) {
  if (piece == 0) return;
  const std::uint64_t created = wall_ms();
  const std::size_t count = (payloads.size() + piece - 1) / piece;
  out.reserve(out.size() + payloads.size() + count * kAgentHeaderSize);
  for (std::size_t at = 0; at < payloads.size(); at += piece) {
    const std::string_view payload = payloads.substr(at, piece);
    const std::size_t start = out.size();
    char h[kAgentHeaderSize];
    put_header(h, type, created, 0, flags, random_uuid(), payload_type, payload.size());
    out.append(h, kAgentHeaderSize);
    out.append(payload);
    char* frame = out.data() + start;
    sha256_into(std::string_view(frame + kAgentHeaderSize, payload.size()), frame + kDigestOffset);
  }
}

std::string encode_agent_frame(std::string_view type, std::int64_t sequence_number, std::uint64_t flags,
                               const Uuid& message_id, std::uint32_t payload_type, std::string_view payload) {
  std::string out;
  out.reserve(kAgentHeaderSize + payload.size());
  append_agent_frame(out, type, sequence_number, flags, message_id, payload_type, payload);
  return out;
}

void set_frame_sequence(std::string& frame, std::int64_t sequence_number) {
  put_be(frame.data(), kSequenceOffset, static_cast<std::uint64_t>(sequence_number), 8);
}

void set_frame_sequence(char* frame, std::int64_t sequence_number) {
  put_be(frame, kSequenceOffset, static_cast<std::uint64_t>(sequence_number), 8);
}

std::size_t written_frame_size(std::string_view bytes) {
  if (bytes.size() < kAgentHeaderSize) return bytes.size();
  return std::min(bytes.size(), kAgentHeaderSize + static_cast<std::size_t>(get_be(bytes, kPayloadLengthOffset, 4)));
}

std::string encode_agent_message(const AgentMessage& message) {
  return encode_agent_frame(message.message_type, message.sequence_number, message.flags, message.message_id,
                            message.payload_type, message.payload);
}

namespace {

// The checks of a frame in order, the digest's last unless it was checked before; the payload's
// place in it when they pass.
std::variant<std::pair<std::size_t, std::size_t>, DecodeFailure> check_frame(std::string_view frame,
                                                                             bool digest_checked = false) {
  if (frame.size() < kAgentHeaderSize) return DecodeFailure{texts::kTruncated};
  // Both lengths come from the peer: every sum is taken in 64 bits, where 32-bit values cannot wrap.
  const std::uint64_t size = frame.size();
  const std::uint64_t header = get_be(frame, 0, 4);
  if (header < kWrittenHeaderLength || header + 4 > size) return DecodeFailure{texts::kBadHeader};
  const std::uint64_t length = get_be(frame, static_cast<std::size_t>(header), 4);
  if (header + 4 + length > size) return DecodeFailure{texts::kShortPayload};
  const std::pair<std::size_t, std::size_t> payload{static_cast<std::size_t>(header + 4), static_cast<std::size_t>(length)};
  if (digest_checked) return payload;
  char digest[32];
  sha256_into(frame.substr(payload.first, payload.second), digest);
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

std::variant<AgentMessageRef, DecodeFailure> read_message(std::string_view frame, bool digest_checked) {
  auto checked = check_frame(frame, digest_checked);
  if (auto* failure = std::get_if<DecodeFailure>(&checked)) return std::move(*failure);
  const auto [at, length] = std::get<0>(checked);
  AgentMessageRef message;
  message.type_field = frame.substr(kTypeOffset, kTypeWidth);
  message.message_type = message.type_field;
  if (std::all_of(message.type_field.begin(), message.type_field.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string_view& type = message.message_type;
    while (!type.empty() && trimmed_char(type.front())) type.remove_prefix(1);
    while (!type.empty() && trimmed_char(type.back())) type.remove_suffix(1);
  }
  std::copy_n(frame.begin() + kIdOffset, 8, message.message_id.begin() + 8);
  std::copy_n(frame.begin() + kIdOffset + 8, 8, message.message_id.begin());
  message.sequence_number = static_cast<std::int64_t>(get_be(frame, kSequenceOffset, 8));
  message.flags = get_be(frame, kFlagsOffset, 8);
  message.payload_type = static_cast<std::uint32_t>(get_be(frame, kPayloadTypeOffset, 4));
  message.payload = frame.substr(at, length);
  return message;
}

}  // namespace

std::variant<AgentMessageRef, DecodeFailure> read_agent_message(std::string_view frame) { return read_message(frame, false); }

std::variant<AgentMessageRef, DecodeFailure> read_checked_agent_message(std::string_view frame) {
  return read_message(frame, true);
}

bool agent_digest_matches(std::string_view frame) {
  const auto checked = check_frame(frame);
  const auto* failure = std::get_if<DecodeFailure>(&checked);
  return failure == nullptr || failure->text != texts::kBadDigest;
}

AgentMessageRef AgentMessageRef::of(const AgentMessage& message) {
  return {message.message_type, message.payload, message.sequence_number, message.flags, message.message_id,
          message.payload_type, {}};
}

AgentMessage AgentMessageRef::owned() const {
  // A view made by of() holds the type as it was given; one read from a frame reads its field.
  std::string type = type_field.empty() ? std::string(message_type) : read_type(type_field);
  return {std::move(type), std::string(payload), sequence_number, flags, message_id, payload_type};
}

std::variant<AgentMessage, DecodeFailure> decode_agent_message(std::string_view frame) {
  auto read = read_agent_message(frame);
  if (auto* failure = std::get_if<DecodeFailure>(&read)) return std::move(*failure);
  return std::get<AgentMessageRef>(read).owned();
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

void append_acknowledge(std::string& out, const AgentMessageRef& received) {
  if (!plain_type(received.message_type) || received.message_type.size() > 64) {
    out += encode_agent_message(build_acknowledge(received.owned()));
    return;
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
  append_agent_frame(out, kAcknowledge, 0, 3, random_uuid(), kPayloadAcknowledge,
                     std::string_view(payload, static_cast<std::size_t>(at - payload)));
}

std::string encode_acknowledge(const AgentMessage& received) {
  std::string out;
  append_acknowledge(out, AgentMessageRef::of(received));
  return out;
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
