/*
 * Builds commands as length-prefixed byte strings and parses replies from input that may stop at
 * any byte. Between calls to parse, the place in a reply is held in frames_, one entry per open
 * array, and in pending_, a bulk string still arriving. complete() files a finished value in the
 * innermost array and closes the arrays it fills, until the outermost value can be returned.
 * Announced lengths are tested against the limits before memory is reserved for them. A returned
 * failure sentence leaves this state as it stood, so the reader cannot go on to a fresh reply
 * after one.
 */
#include "valkey/resp.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

namespace {

void append_decimal(std::string& out, std::uint64_t n) {
  // The largest unsigned 64-bit value has 20 digits, so 24 places suffice and the error code needs
  // no check.
  char digits[24];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, n);
  out.append(digits, end);
}

}  // namespace

// TYPE with the key k becomes *2, $4, TYPE, $1 and k, each ended by CR LF. The lengths count
// bytes, so an argument may itself contain CR LF.
std::string encode_command(const std::vector<std::string>& arguments) {
  std::size_t size = 16;
  for (const auto& a : arguments) size += a.size() + 16;
  std::string out;
  out.reserve(size);
  out += '*';
  append_decimal(out, arguments.size());
  out += "\r\n";
  for (const auto& a : arguments) {
    out += '$';
    append_decimal(out, a.size());
    out += "\r\n";
    out += a;
    out += "\r\n";
  }
  return out;
}

namespace {

// parse_length, inlined into the reader, which reads one for every reply and array item.
inline std::optional<std::int64_t> read_length(std::string_view payload) {
  bool negative = false;
  if (!payload.empty() && (payload[0] == '+' || payload[0] == '-')) {
    negative = payload[0] == '-';
    payload.remove_prefix(1);
  }
  if (payload.empty()) return std::nullopt;
  // Up to 18 digits cannot overflow: the common case, without the per-digit bound.
  if (payload.size() <= 18) {
    std::int64_t value = 0;
    for (char c : payload) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
  }
  // Accumulate as a negative number so that the most negative value fits.
  std::int64_t value = 0;
  constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
  for (char c : payload) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tests the bound before the multiplication could overflow. With value at -922337203685477580,
    // digit 8 gives that same number as the bound and passes; digit 9 gives -922337203685477579
    // and is refused.
    if (value < (lowest + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // 9223372036854775808 without a minus has no signed 64-bit form, and negating lowest would
  // overflow.
  if (value == lowest) return std::nullopt;
  return -value;
}

}  // namespace

std::optional<std::int64_t> parse_length(std::string_view payload) { return read_length(payload); }

std::optional<std::int64_t> reply_as_integer(const RespValue& reply) {
  if (const auto* n = std::get_if<std::int64_t>(&reply.v)) return *n;
  std::string text;
  if (const auto* s = std::get_if<RespSimple>(&reply.v)) {
    text = s->text;
  } else if (const auto* b = std::get_if<RespBulk>(&reply.v)) {
    text = repair_utf8(b->bytes);
  } else {
    return std::nullopt;
  }
  return parse_length(trim_whitespace(text));
}

std::optional<std::string> reply_as_string(const RespValue& reply) {
  if (const auto* s = std::get_if<RespSimple>(&reply.v)) return s->text;
  if (const auto* b = std::get_if<RespBulk>(&reply.v)) return repair_utf8(b->bytes);
  return std::nullopt;
}

// A filled array becomes the value for the array around it, so the last item of several nested
// arrays closes them all in one call. Dropped items still count in received; otherwise an array
// over the item limit would never close.
std::optional<RespValue> ReplyReader::complete(RespValue value) {
  while (!frames_.empty()) {
    auto& frame = frames_.back();
    ++frame.received;
    if (frame.items.size() < item_limit_) frame.items.push_back(std::move(value));
    else ++items_dropped_;
    if (frame.received < frame.expected) return std::nullopt;
    value = RespValue{std::move(frame.items)};
    frames_.pop_back();
  }
  reply_bytes_ = 0;
  return value;
}

ReplyReader::Outcome ReplyReader::parse(std::string_view& input) {
  for (;;) {
    std::optional<RespValue> done;
    if (pending_) {
      auto& bulk = *pending_;
      // remaining counts the payload and its CR LF. A length of 5 starts at 7: if "hello" and the
      // CR arrive, 6 bytes are taken, 5 kept and 1 checked, and the LF is checked later with
      // remaining at 1.
      const std::uint64_t take = std::min<std::uint64_t>(input.size(), bulk.remaining);
      if (take == 0) return NeedMore{};
      const std::uint64_t payload_left = bulk.remaining >= 2 ? bulk.remaining - 2 : 0;
      const std::uint64_t room =
          capture_limit_ > bulk.value.bytes.size() ? capture_limit_ - bulk.value.bytes.size() : 0;
      // Bytes past the capture limit are consumed but not stored, which keeps the stream in step.
      const auto keep = static_cast<std::size_t>(std::min({take, payload_left, room}));
      bulk.value.bytes.append(input.data(), keep);
      // The two bytes after the payload must be CR LF; anything else means the stream is out
      // of step with the announced length.
      for (std::uint64_t i = payload_left < take ? payload_left : take; i < take; ++i) {
        const char expected = bulk.remaining - i == 2 ? '\r' : '\n';
        if (input[static_cast<std::size_t>(i)] != expected) return std::string(texts::kNotResp2);
      }
      input.remove_prefix(static_cast<std::size_t>(take));
      bulk.remaining -= take;
      reply_bytes_ += take;
      if (reply_bytes_ > kMaxReplyBytes) return std::string(texts::kReplyTooLarge);
      if (bulk.remaining > 0) return NeedMore{};
      bulk.value.truncated = bulk.value.bytes.size() < bulk.value.full_length;
      RespValue value{std::move(bulk.value)};
      pending_.reset();
      done = complete(std::move(value));
      if (done) return std::move(*done);
      continue;
    }

    const auto end = input.size() >= 2 ? input.find("\r\n") : std::string_view::npos;
    if (end == std::string_view::npos) {
      if (input.size() > kMaxLine) return std::string(texts::kLineTooLong);
      // Nothing of an unfinished line is consumed, so the caller has to offer those bytes again
      // with more behind them.
      return NeedMore{};
    }
    const auto line = input.substr(0, end);
    input.remove_prefix(end + 2);
    reply_bytes_ += end + 2;
    if (reply_bytes_ > kMaxReplyBytes) return std::string(texts::kReplyTooLarge);
    // An empty line has no type byte for line[0] to read.
    if (line.empty()) return std::string(texts::kNotResp2);
    const auto payload = line.substr(1);

    RespValue value;
    switch (line[0]) {
      case '+':
        value.v = RespSimple{repair_utf8(payload)};
        break;
      case '-':
        value.v = RespError{repair_utf8(payload)};
        break;
      case ':': {
        auto n = read_length(payload);
        if (!n) return std::string(texts::kMalformedLength);
        value.v = *n;
        break;
      }
      case '$': {
        auto n = read_length(payload);
        if (!n) return std::string(texts::kMalformedLength);
        if (*n < 0) {
          value.v = RespNil{};
          break;
        }
        if (*n > kMaxBulkLength) return std::string(texts::kValueTooLarge);
        // A bulk string that has fully arrived is taken at once; the rest wait as a pending bulk.
        if (const auto length = static_cast<std::size_t>(*n); input.size() >= 2 && input.size() - 2 >= length) {
          if (input[length] != '\r' || input[length + 1] != '\n') return std::string(texts::kNotResp2);
          reply_bytes_ += length + 2;
          if (reply_bytes_ > kMaxReplyBytes) return std::string(texts::kReplyTooLarge);
          const std::string_view bytes(input.data(), std::min(length, capture_limit_));
          input.remove_prefix(length + 2);
          // A bulk string outside an array leaves through the break and is returned at the end of
          // the loop. One inside an array is counted and stored here, and complete() is called
          // only once it fills that array.
          if (frames_.empty()) {
            value.v = RespBulk{std::string(bytes), length, bytes.size() < length};
            break;
          }
          // An item of an array (a page of fields or members) is written straight into its
          // place, or not at all when the array has its fill.
          auto& frame = frames_.back();
          ++frame.received;
          if (frame.items.size() < item_limit_) {
            frame.items.emplace_back().v.emplace<RespBulk>(RespBulk{std::string(bytes), length, bytes.size() < length});
          } else {
            ++items_dropped_;
          }
          if (frame.received < frame.expected) continue;
          RespValue whole{std::move(frame.items)};
          frames_.pop_back();
          done = complete(std::move(whole));
          if (done) return std::move(*done);
          continue;
        }
        PendingBulk bulk;
        bulk.value.full_length = static_cast<std::uint64_t>(*n);
        bulk.value.bytes.reserve(std::min<std::size_t>(static_cast<std::size_t>(*n), capture_limit_));
        bulk.remaining = static_cast<std::uint64_t>(*n) + 2;
        // The next pass of the loop enters the pending branch and takes whatever part of the
        // payload is already here.
        pending_ = std::move(bulk);
        continue;
      }
      case '*': {
        auto n = read_length(payload);
        if (!n) return std::string(texts::kMalformedLength);
        if (*n < 0) {
          value.v = RespNil{};
          break;
        }
        // An empty array must not open a frame: no item would come to close it, and the next value
        // would be taken as its item.
        if (*n == 0) {
          value.v = RespArray{};
          break;
        }
        if (*n > kMaxArrayItems) return std::string(texts::kTooManyItems);
        // Eight arrays may be open at once; a ninth that has items is refused.
        if (frames_.size() >= kMaxDepth) return std::string(texts::kTooDeep);
        Frame frame;
        frame.expected = *n;
        frame.items.reserve(static_cast<std::size_t>(std::min<std::int64_t>(*n, 1024)));
        frames_.push_back(std::move(frame));
        continue;
      }
      default:
        return std::string(texts::kNotResp2);
    }
    if (frames_.empty()) {
      // The byte count covers one outermost reply, so it restarts here as it does in complete().
      reply_bytes_ = 0;
      return Outcome{std::in_place_type<RespValue>, std::move(value)};
    }
    done = complete(std::move(value));
    if (done) return std::move(*done);
  }
}

}  // namespace calderix::valkey
