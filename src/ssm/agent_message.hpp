// Agent messages: the binary frames a Session Manager data channel carries after its opening
// text frame. Each frame is a 120-byte big-endian header (type, schema version, creation time,
// sequence number, flags, message id, payload digest, payload type, payload length) and the
// payload. The reader checks every length against the frame in 64-bit arithmetic, so a
// hostile header cannot make it read past the bytes it was given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace calderix::ssm {

// A UUID's 16 bytes in the standard textual order.
using Uuid = std::array<std::uint8_t, 16>;

// A new random (version 4) UUID.
Uuid random_uuid();
// Lower-case hyphenated 8-4-4-4-12 text.
std::string uuid_text(const Uuid& id);

inline constexpr std::string_view kInputStreamData = "input_stream_data";
inline constexpr std::string_view kOutputStreamData = "output_stream_data";
inline constexpr std::string_view kAcknowledge = "acknowledge";
inline constexpr std::string_view kChannelClosed = "channel_closed";
inline constexpr std::string_view kPausePublication = "pause_publication";
inline constexpr std::string_view kStartPublication = "start_publication";

// Payload types the session uses.
enum PayloadType : std::uint32_t {
  kPayloadAcknowledge = 0,
  kPayloadStreamData = 1,
  kPayloadHandshakeRequest = 5,
  kPayloadHandshakeResponse = 6,
  kPayloadHandshakeComplete = 7,
  kPayloadFlag = 10,
};

// Flag values carried in a payload of type kPayloadFlag.
inline constexpr std::uint32_t kFlagTerminateSession = 2;
inline constexpr std::uint32_t kFlagConnectToPortError = 3;

inline constexpr std::size_t kAgentHeaderSize = 120;

struct AgentMessage {
  std::string message_type;
  std::string payload;
  std::int64_t sequence_number = 0;
  std::uint64_t flags = 0;
  Uuid message_id{};
  std::uint32_t payload_type = 0;
};

// A received message read in place: its type and payload are views into the frame it came in,
// valid as long as that frame's bytes are. The type is the trimmed field when it is plain ASCII
// (every type the agent sends); a field holding other bytes is left raw here, which matches no
// type the session knows, and owned() gives it repaired as decode_agent_message reads it.
struct AgentMessageRef {
  std::string_view message_type;
  std::string_view payload;
  std::int64_t sequence_number = 0;
  std::uint64_t flags = 0;
  Uuid message_id{};
  std::uint32_t payload_type = 0;
  std::string_view type_field;  // the 32 bytes as received; empty in a view of a record

  static AgentMessageRef of(const AgentMessage& message);
  AgentMessage owned() const;
};

// The frame bytes: exactly 120 + payload length, stamped with the wall clock's time.
std::string encode_agent_message(const AgentMessage& message);
// The same from the fields, without a record to fill first.
std::string encode_agent_frame(std::string_view type, std::int64_t sequence_number, std::uint64_t flags,
                               const Uuid& message_id, std::uint32_t payload_type, std::string_view payload);

// Writes a sequence number into a frame encode_agent_frame made. The digest covers the payload
// alone, so a frame can be built anywhere and numbered last by whoever owns the numbering.
void set_frame_sequence(std::string& frame, std::int64_t sequence_number);
void set_frame_sequence(char* frame, std::int64_t sequence_number);
// Appends the frame encode_agent_frame returns to out.
void append_agent_frame(std::string& out, std::string_view type, std::int64_t sequence_number, std::uint64_t flags,
                        const Uuid& message_id, std::uint32_t payload_type, std::string_view payload);
// Cuts payloads into messages of at most piece bytes each (sequence 0, every one with a new id
// and its digest) and appends them to out back to back. One clock read stamps them all, and
// each payload is hashed where it lands in out, while its bytes are still in cache.
void append_agent_frames(std::string& out, std::string_view type, std::uint64_t flags, std::uint32_t payload_type,
                         std::string_view payloads, std::size_t piece);
// The length of the agent message at the start of bytes, which hold whole frames this program
// wrote back to back (its header length is 116, its payload length at 116); never more than
// bytes holds.
std::size_t written_frame_size(std::string_view bytes);

// One received binary frame as a message, or the sentence saying why it is not one.
struct DecodeFailure {
  std::string text;
};
std::variant<AgentMessage, DecodeFailure> decode_agent_message(std::string_view frame);
// The same, the payload taken over from the frame's own bytes instead of copied.
std::variant<AgentMessage, DecodeFailure> decode_agent_message(std::string&& frame);
// The same checks, the message left in the frame.
std::variant<AgentMessageRef, DecodeFailure> read_agent_message(std::string_view frame);
// The same for a frame whose digest agent_digest_matches has already checked: every other check.
std::variant<AgentMessageRef, DecodeFailure> read_checked_agent_message(std::string_view frame);
// False only for a frame whole enough to carry a payload digest that does not match it; the
// other faults are left to read_checked_agent_message. Safe on any thread.
bool agent_digest_matches(std::string_view frame);

// The acknowledgement of a received message (type "acknowledge", sequence 0, flags 3, a new id).
AgentMessage build_acknowledge(const AgentMessage& received);
// The acknowledgement's frame bytes, as encode_agent_message(build_acknowledge(received)).
std::string encode_acknowledge(const AgentMessage& received);
// The same appended to out.
void append_acknowledge(std::string& out, const AgentMessageRef& received);
// The sequence number an acknowledgement's JSON names, when the JSON is sound and names one as
// an integer within the signed 64-bit range.
std::optional<std::int64_t> acknowledged_sequence(std::string_view payload);

}  // namespace calderix::ssm
