/*
 * Turns a parsed JSON value into the single text that stands for it. write_json_compact walks the
 * tree and appends to one caller-owned string, handing strings and member names to
 * write_json_string and numbers to append_canonical_number. A number is never converted to
 * floating point: split_number keeps its digits as text beside a power of ten, so no precision is
 * lost. canonical_number_fits, and through it find_unwritable_number, runs the same number writer
 * on a scratch string, so the check and the real write cannot disagree.
 */
#include "secrets/canonical_json.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace calderix::secrets {
namespace {

// For "-12.50e3" negative is true, digits is "1250" and scale is 3 - 2 = 1, giving -1250 × 10^1.
// When fits is false the other fields must not be used.
struct NumberParts {
  bool negative = false;
  std::string digits;     // integer and fraction digits joined
  std::int64_t scale = 0;  // value = digits × 10^scale
  bool fits = true;
};

// The exponent as a signed 64-bit integer with an optional sign; none when it is not one.
std::optional<std::int64_t> read_exponent(std::string_view text) {
  // An empty text or a lone sign gives none, as does any character that is not a digit.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Tests magnitude * 10 + digit against the 64-bit limit before computing it, because unsigned
    // arithmetic would wrap silently.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  // The negative range reaches one further than the positive. That last magnitude, 2^63, has no
  // positive int64 counterpart to negate, so the minimum is returned directly.
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// Only splits and counts: the text is taken to be a valid JSON number, and the digits are not
// checked here.
NumberParts split_number(std::string_view text) {
  NumberParts parts;
  if (!text.empty() && text.front() == '-') {
    parts.negative = true;
    text.remove_prefix(1);
  }
  std::string_view mantissa = text;
  std::int64_t exponent = 0;
  if (auto e = text.find_first_of("eE"); e != std::string_view::npos) {
    mantissa = text.substr(0, e);
    auto read = read_exponent(text.substr(e + 1));
    if (read) exponent = *read;
    else parts.fits = false;
  }
  std::string_view integer = mantissa, fraction;
  if (auto dot = mantissa.find('.'); dot != std::string_view::npos) {
    integer = mantissa.substr(0, dot);
    fraction = mantissa.substr(dot + 1);
  }
  parts.digits.reserve(integer.size() + fraction.size());
  parts.digits.append(integer).append(fraction);
  // exponent - fraction digits, kept inside 64 bits; a scale beyond them cannot be written.
  auto frac = static_cast<std::int64_t>(fraction.size());
  // Compares before subtracting, since exponent - frac could pass below the smallest int64, which
  // is undefined behaviour. The scale set here is only a placeholder, as fits is already false.
  if (exponent < std::numeric_limits<std::int64_t>::min() + frac) {
    parts.fits = false;
    parts.scale = std::numeric_limits<std::int64_t>::min() / 2;
  } else {
    parts.scale = exponent - frac;
  }
  return parts;
}

// How many zeros the plain text pads with for a number already split and trimmed.
bool padding_fits(std::int64_t scale_after_trim, std::int64_t digits_before_trim, std::int64_t scale_before_trim) {
  // The limit is inclusive: 1e4096 is accepted and 1e4097 is not. Below one, only the zeros
  // between the point and the first digit count, so 1e-4097 (4096 zeros) still fits.
  constexpr auto kMax = static_cast<std::int64_t>(kMaxExponentPadding);
  if (scale_after_trim >= 0) return scale_after_trim <= kMax;
  // Digits before the point; below zero means zeros after "0.".
  if (scale_before_trim < -(std::numeric_limits<std::int64_t>::max() / 2)) return false;
  // The guard above keeps this sum, and its negation below, within 64 bits.
  std::int64_t before_point = digits_before_trim + scale_before_trim;
  return before_point > 0 || -before_point <= kMax;
}

// Writes the canonical text, or answers false (writing nothing) when it cannot be written.
bool append_canonical_number(std::string_view number, std::string& out) {
  // Each return of false comes before the first append to out, which is what keeps out untouched
  // on refusal.
  NumberParts parts = split_number(number);
  if (!parts.fits) return false;
  std::string_view d = parts.digits;
  // Zero is settled before the padding check, so 0e9999 is written as "0" and -0.00 as "-0".
  auto first = d.find_first_not_of('0');
  if (first == std::string_view::npos) {
    if (parts.negative) out += '-';
    out += '0';
    return true;
  }
  // Leading zeros dropped; the count before trailing zeros are dropped is what positions the point.
  d.remove_prefix(first);
  // For 0.00120 the digits are now "120" with scale -5. Trimming gives "12" with scale -4, while
  // the point stays at 3 - 5 = -2, so the text is "0." then two zeros then "12".
  const auto digits_before_trim = static_cast<std::int64_t>(d.size());
  const std::int64_t scale_before_trim = parts.scale;
  std::int64_t scale = parts.scale;
  auto last = d.find_last_not_of('0');
  auto trailing = static_cast<std::int64_t>(d.size() - 1 - last);
  d = d.substr(0, last + 1);
  // Adding the trimmed zeros back to a scale near the int64 limit would overflow, so that is
  // refused first.
  if (scale > std::numeric_limits<std::int64_t>::max() - trailing) return false;
  scale += trailing;
  if (!padding_fits(scale, digits_before_trim, scale_before_trim)) return false;
  if (parts.negative) out += '-';
  if (scale >= 0) {
    out.append(d);
    out.append(static_cast<std::size_t>(scale), '0');
    return true;
  }
  std::int64_t before_point = digits_before_trim + scale_before_trim;
  // The scale is negative here, so before_point is smaller than the number of digits left and at
  // least one digit follows the point: "125" with scale -1 splits after 2 digits into 12.5.
  if (before_point > 0) {
    auto p = static_cast<std::size_t>(before_point);
    out.append(d.substr(0, p));
    out += '.';
    out.append(d.substr(p));
  } else {
    out.append("0.");
    out.append(static_cast<std::size_t>(-before_point), '0');
    out.append(d);
  }
  return true;
}

constexpr char kHex[] = "0123456789abcdef";

// Writes exactly four lower-case hex digits, so code must not exceed 0xFFFF. The letter case is
// part of the canonical text.
void append_u_escape(std::string& out, unsigned code) {
  out.append("\\u");
  out += kHex[(code >> 12) & 0xF];
  out += kHex[(code >> 8) & 0xF];
  out += kHex[(code >> 4) & 0xF];
  out += kHex[code & 0xF];
}

}  // namespace

NumberOutOfRange::NumberOutOfRange() : UserError("A number is too large to write.") {}

void write_json_string(std::string_view text, std::string& out) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed, so the cast keeps UTF-8 bytes from 0x80 up out of the
    // control-character test below.
    auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case '\b': out.append("\\b"); continue;
      case '\t': out.append("\\t"); continue;
      case '\n': out.append("\\n"); continue;
      case '\f': out.append("\\f"); continue;
      case '\r': out.append("\\r"); continue;
      case '&': case '<': case '>': append_u_escape(out, c); continue;
      default: break;
    }
    if (c < 0x20) {
      // In UTF-8, U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9. The length test keeps a
      // string ending in E2 from being read past its end.
      append_u_escape(out, c);
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      append_u_escape(out, static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
      // Skips the two continuation bytes; the loop's own step passes the first.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

bool canonical_number_fits(std::string_view number) {
  std::string scratch;
  return append_canonical_number(number, scratch);
}

std::string canonical_number_text(std::string_view number) {
  std::string out;
  if (!append_canonical_number(number, out)) throw NumberOutOfRange();
  return out;
}

// Recurses once per nesting level. If a number is refused part way, out keeps what was appended
// before the exception.
void write_json_compact(const json::JsonNode& value, std::string& out) {
  using Kind = json::JsonNode::Kind;
  switch (value.kind) {
    case Kind::Null: out.append("null"); return;
    case Kind::Boolean: out.append(value.boolean ? "true" : "false"); return;
    case Kind::Number:
      if (!append_canonical_number(value.text, out)) throw NumberOutOfRange();
      return;
    case Kind::String: write_json_string(value.text, out); return;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& item : value.items) {
        if (!first) out += ',';
        first = false;
        write_json_compact(item, out);
      }
      out += ']';
      return;
    }
    case Kind::Object: {
      // Sorts pointers, so the members are neither copied nor reordered in the node itself.
      std::vector<const std::pair<std::string, json::JsonNode>*> members;
      members.reserve(value.members.size());
      for (const auto& m : value.members) members.push_back(&m);
      // Names compare byte by byte, so "Z" comes before "a". Members with the same name are all
      // written, in document order, which the stable sort guarantees.
      std::stable_sort(members.begin(), members.end(),
                       [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      bool first = true;
      for (const auto* m : members) {
        if (!first) out += ',';
        first = false;
        write_json_string(m->first, out);
        out += ':';
        write_json_compact(m->second, out);
      }
      out += '}';
      return;
    }
  }
}

std::string compact_json(const json::JsonNode& value) {
  std::string out;
  write_json_compact(value, out);
  return out;
}

const json::JsonNode* find_unwritable_number(const json::JsonNode& value) {
  using Kind = json::JsonNode::Kind;
  // The returned pointer points into value and is valid only as long as that tree. Members are
  // visited unsorted, unlike in the writer; null means that no number was refused.
  if (value.kind == Kind::Number) return canonical_number_fits(value.text) ? nullptr : &value;
  for (const auto& item : value.items)
    if (const auto* bad = find_unwritable_number(item)) return bad;
  for (const auto& [key, member] : value.members)
    if (const auto* bad = find_unwritable_number(member)) return bad;
  return nullptr;
}

}  // namespace calderix::secrets
