/*
 * Turns text and parsed JSON values into JSON output, appending to a string the caller owns. One
 * escaping loop serves both the quoted and the unquoted form, and the value writer uses the quoted
 * form for strings and member names alike. That writer walks the tree by recursion, orders the
 * members at each object and passes numbers through the canonical form. Calls share nothing but
 * the constant digit table.
 */
#include "secrets/deploy/json_text.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

namespace calderix::secrets::deploy {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void append_u_escape(unsigned code, std::string& out) {
  out += "\\u";
  out += kHexDigits[(code >> 12) & 0xF];
  out += kHexDigits[(code >> 8) & 0xF];
  out += kHexDigits[(code >> 4) & 0xF];
  out += kHexDigits[code & 0xF];
}

// Works byte by byte on UTF-8: apart from the two separators matched below, bytes of 0x80 and
// above are copied as they stand.
void append_escaped(std::string_view text, std::string& out) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the unsigned cast, a byte such as 0xE2 would be negative where char is signed and
    // would pass the test for control characters.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      case '&': case '<': case '>': append_u_escape(c, out); continue;
      default: break;
    }
    if (c < 0x20) {
      append_u_escape(c, out);
    } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      append_u_escape(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029, out);
      // Both separators take three bytes, E2 80 A8 and E2 80 A9; the loop's own step accounts for
      // the first.
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
}

}  // namespace

void write_json_string(std::string_view text, std::string& out) {
  out += '"';
  append_escaped(text, out);
  out += '"';
}

std::string json_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(text, out);
  return out;
}

// Gathers the digits without the point, keeps the power of ten in scale, then places the point
// anew. 1.50e3 gives digits 150 and scale 3 - 2 = 1; dropping the trailing zero leaves 15 with
// adjusted 2, so the text is 1500.
std::string canonical_number_text(std::string_view number) {
  std::string_view rest = number;
  std::string sign;
  if (!rest.empty() && rest.front() == '-') {
    sign = "-";
    rest.remove_prefix(1);
  }
  std::int64_t exponent = 0;
  const auto e = rest.find_first_of("eE");
  std::string_view mantissa = rest.substr(0, e);
  if (e != std::string_view::npos) {
    std::string_view ex = rest.substr(e + 1);
    // from_chars accepts a minus sign but no plus sign.
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(ex.data(), ex.data() + ex.size(), v);
    if (ec == std::errc() && ptr == ex.data() + ex.size() && !ex.empty()) exponent = v;
  }
  const auto dot = mantissa.find('.');
  std::string digits(mantissa.substr(0, dot));
  std::int64_t fraction = 0;
  if (dot != std::string_view::npos) {
    digits += mantissa.substr(dot + 1);
    fraction = static_cast<std::int64_t>(mantissa.size() - dot - 1);
  }
  // Scale as exponent minus fraction digits, saturated rather than wrapped.
  const std::int64_t scale = exponent < INT64_MIN + fraction ? INT64_MIN : exponent - fraction;
  const auto first = digits.find_first_not_of('0');
  // The sign survives: -0.00 and -0e5 both give -0, which stays distinct from 0.
  if (first == std::string::npos) return sign + "0";
  digits.erase(0, first);
  const std::int64_t length_before = static_cast<std::int64_t>(digits.size());
  std::size_t last = digits.find_last_not_of('0');
  const std::int64_t trailing = static_cast<std::int64_t>(digits.size() - last - 1);
  digits.erase(last + 1);
  const std::int64_t limit = static_cast<std::int64_t>(kMaxNumberText);
  const std::int64_t adjusted = scale > INT64_MAX - trailing ? INT64_MAX : scale + trailing;
  if (adjusted >= 0) {
    // The limit counts the zeros to append: 1e1024 is written out, 1e1025 comes back as it was
    // written.
    if (adjusted > limit) return std::string(number);
    return sign + digits + std::string(static_cast<std::size_t>(adjusted), '0');
  }
  // scale belongs to the digits before their trailing zeros went, hence length_before. 12.50 has
  // length 4 and scale -2, so two digits precede the point and the text is 12.5.
  const std::int64_t before_point = scale < INT64_MIN + length_before ? INT64_MIN : length_before + scale;
  if (before_point > 0) {
    const auto p = static_cast<std::size_t>(before_point);
    return sign + digits.substr(0, p) + "." + digits.substr(p);
  }
  // This test also catches the saturated INT64_MIN, whose negation below would overflow.
  if (before_point < -limit) return std::string(number);
  // For 0.0120 the length is 3 and scale -4, so before_point is -1 and one zero goes ahead of 12:
  // 0.012.
  return sign + "0." + std::string(static_cast<std::size_t>(-before_point), '0') + digits;
}

void write_json_compact(const json::JsonNode& value, std::string& out) {
  using Kind = json::JsonNode::Kind;
  switch (value.kind) {
    case Kind::Null: out += "null"; return;
    case Kind::Boolean: out += value.boolean ? "true" : "false"; return;
    case Kind::Number: out += canonical_number_text(value.text); return;
    case Kind::String: write_json_string(value.text, out); return;
    case Kind::Array:
      out += '[';
      for (std::size_t i = 0; i < value.items.size(); ++i) {
        if (i) out += ',';
        write_json_compact(value.items[i], out);
      }
      out += ']';
      return;
    case Kind::Object: {
      std::vector<const std::pair<std::string, json::JsonNode>*> members;
      members.reserve(value.members.size());
      for (const auto& m : value.members) members.push_back(&m);
      // Sorting pointers avoids copying whole subtrees, and the stable sort leaves repeated names
      // in document order.
      std::stable_sort(members.begin(), members.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
      out += '{';
      for (std::size_t i = 0; i < members.size(); ++i) {
        if (i) out += ',';
        write_json_string(members[i]->first, out);
        out += ':';
        write_json_compact(members[i]->second, out);
      }
      out += '}';
      return;
    }
  }
}

std::string json_compact(const json::JsonNode& value) {
  std::string out;
  write_json_compact(value, out);
  return out;
}

}  // namespace calderix::secrets::deploy
