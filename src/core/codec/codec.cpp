/*
 * Turns Json trees into compact or indented text and builds the refusal sentences that the codec's
 * readers throw. Both sides share format_float, so a float in a refusal has the same digits as in
 * written JSON. When a read from text fails, Ctx::fail looks up the byte offset of the offending
 * node and throws it inside a Fault. TextDocument, which owns the parsed value and its position
 * map, turns that offset into a line and column and throws the Refusal that callers see.
 */
#include "core/codec/codec.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "core/json/json_escape.hpp"
#include "core/json/json_reader.hpp"

namespace calderix::codec {

// ---------------------------------------------------------------------------------------
// Numbers and strings as text.

std::string format_float(double value) {
  // NaN and infinities must leave here: to_chars writes them without an 'e', and the layout below
  // relies on finding one. write_value never passes them in, so these spellings only reach refusal
  // sentences.
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest digits that read back to the same value, then laid out without an exponent
  // where the number is of moderate size ("1.0", "0.001", "123.5") and with one otherwise.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::string out;
  if (sci.front() == '-') {
    out.push_back('-');
    sci.remove_prefix(1);
  }
  // The mantissa loses its point and becomes a bare digit run: 123.5 arrives as "1.235e+02" and
  // leaves digits "1235".
  auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  // from_chars accepts a minus sign but not a plus, so a '+' has to be stepped over or the
  // exponent would stay 0.
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp10);
  int length = static_cast<int>(digits.size());
  // For 123.5, exp10 is 2 and length is 4, so k is -1 and kk is 3: three digits stand before the
  // point.
  int k = exp10 - (length - 1);  // exponent of the last digit
  int kk = length + k;           // position of the decimal point
  // Whole numbers are padded with k zeros and keep ".0", so they still read back as floats. 1e15
  // has kk 16 and is written out in full, while 1e16 has kk 17 and falls through to "1e16".
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else if (length == 1) {
    out += digits;
    out += 'e';
    out += std::to_string(kk - 1);
  } else {
    // The point returns after the first digit, so the exponent is kk - 1: digits "15" with kk 301
    // give "1.5e300".
    out.push_back(digits[0]);
    out.push_back('.');
    out.append(digits, 1);
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

namespace {

void append_indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// Appends v to out, recursing into containers. The level is the depth of v itself: children are
// indented one level deeper and the closing bracket returns to this level. It affects only pretty
// output.
void write_value(std::string& out, const Json& v, bool pretty, int level) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary: out += "null"; return;
    case Json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
    // Signed and unsigned integers are fetched through their own types, so values above the signed
    // 64-bit maximum keep their digits.
    case Json::value_t::number_integer: fmt::format_to(std::back_inserter(out), "{}", v.get<std::int64_t>()); return;
    case Json::value_t::number_unsigned: fmt::format_to(std::back_inserter(out), "{}", v.get<std::uint64_t>()); return;
    case Json::value_t::number_float: {
      double d = v.get<double>();
      // JSON has no spelling for NaN or infinity, so they are written as null and do not come back
      // as numbers.
      if (!std::isfinite(d)) out += "null";
      else out += format_float(d);
      return;
    }
    case Json::value_t::string:
      out.push_back('"');
      json::append_escaped(out, v.get_ref<const std::string&>());
      out.push_back('"');
      return;
    case Json::value_t::array: {
      const auto& items = v.get_ref<const Json::array_t&>();
      // Empty containers return early, which keeps them as "[]" or "{}" in indented output too,
      // instead of splitting the brackets over two lines.
      if (items.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : items) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) {
          out.push_back('\n');
          append_indent(out, level + 1);
        }
        write_value(out, item, pretty, level + 1);
      }
      if (pretty) {
        out.push_back('\n');
        append_indent(out, level);
      }
      out.push_back(']');
      return;
    }
    case Json::value_t::object: {
      const auto& members = v.get_ref<const Json::object_t&>();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [key, value] : members) {
        if (!first) out.push_back(',');
        first = false;
        if (pretty) {
          out.push_back('\n');
          append_indent(out, level + 1);
        }
        out.push_back('"');
        json::append_escaped(out, key);
        out += pretty ? "\": " : "\":";
        write_value(out, value, pretty, level + 1);
      }
      if (pretty) {
        out.push_back('\n');
        append_indent(out, level);
      }
      out.push_back('}');
      return;
    }
  }
}

// A text as a debugging quote: quotes, backslashes and control characters escaped.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    switch (c) {
      // Each continue here moves on to the next byte of the loop, skipping the generic handling
      // after the switch.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", c);
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      // C1 control characters (U+0080 to U+009F)
      fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<unsigned char>(s[i + 1]));
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace

std::string to_compact(const Json& value) {
  std::string out;
  write_value(out, value, false, 0);
  return out;
}

std::string to_indented(const Json& value) {
  std::string out;
  write_value(out, value, true, 0);
  return out;
}

std::string json_string_body(std::string_view text) {
  std::string out;
  // The 2 is for the quotes; escapes can make the text longer, and then the string grows as usual.
  out.reserve(text.size() + 2);
  out.push_back('"');
  json::append_escaped(out, text);
  out.push_back('"');
  return out;
}

// ---------------------------------------------------------------------------------------
// Sentences.

namespace detail {

std::string found_text(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", format_float(v.get<double>()));
    case Json::value_t::string: return "string " + debug_quoted(v.get_ref<const std::string&>());
    case Json::value_t::binary: return "byte array";
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
  }
  return "null";
}

// Expects at least one name; with none it would return a bare "one of ", so unknown_field and
// unknown_variant deal with empty lists first. Two names give "`a` or `b`", three give "one of
// `a`, `b`, `c`".
std::string name_list(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    fmt::format_to(std::back_inserter(out), "`{}`", names[i]);
  }
  return out;
}

std::string unknown_field(std::string_view key, std::span<const std::string_view> keys) {
  if (keys.empty()) return fmt::format("unknown field `{}`, there are no fields", key);
  return fmt::format("unknown field `{}`, expected {}", key, name_list(keys));
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
  if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", name);
  return fmt::format("unknown variant `{}`, expected {}", name, name_list(names));
}

std::string elements(std::size_t n) { return n == 1 ? "1 element" : fmt::format("{} elements", n); }

// The entries point at the values inside the given object, so it must outlive them and stay
// unchanged. Calling this on anything but an object throws from get_ref.
std::vector<Entry> entries_of(const Json& object) {
  std::vector<Entry> out;
  const auto& members = object.get_ref<const Json::object_t&>();
  out.reserve(members.size());
  for (const auto& [key, value] : members) out.push_back(Entry{key, &value});
  return out;
}

// Always throws. The offset is filled in only when reading from text with a map that knows the
// node; otherwise it stays kNoStop and the sentence is thrown without a place.
void Ctx::fail(const std::string& sentence, const Json* node, At at) const {
  std::size_t stop = kNoStop;
  if (source == Source::Text && map && node) {
    if (const json::Span* s = map->find(*node)) {
      switch (at) {
        case At::End: stop = s->end; break;
        case At::Begin: stop = s->begin; break;
        // A node without a recorded key end, such as one that is not an object member, falls back
        // to the start of its value.
        case At::KeyEnd: stop = s->key_end != json::Span::npos ? s->key_end : s->begin; break;
        case At::First: stop = s->begin + 1; break;
      }
    }
  }
  throw Fault(sentence, stop);
}

// A refused array or object is placed at its start, a scalar at its end, so the reported column
// depends on the kind of value found.
void Ctx::invalid_type(const Json& found, std::string_view expected) const {
  bool container = found.is_array() || found.is_object();
  fail(fmt::format("invalid type: {}, expected {}", found_text(found), expected), &found,
       container ? At::Begin : At::End);
}

// Here the caller words the found part itself, and the node serves only to locate the fault.
void Ctx::invalid_value(const std::string& found, std::string_view expected, const Json& node) const {
  bool container = node.is_array() || node.is_object();
  fail(fmt::format("invalid value: {}, expected {}", found, expected), &node, container ? At::Begin : At::End);
}

TextDocument::TextDocument(std::string_view text) {
  try {
    parsed_ = std::make_unique<json::Parsed>(json::parse_with_positions(text));
  } catch (const json::SyntaxError& e) {
    // Syntax errors already carry their line and column, so they become a Refusal directly,
    // without going through rethrow.
    throw Refusal(fmt::format("{} at line {} column {}", e.reason, e.line, e.column));
  }
}

TextDocument::~TextDocument() = default;

const Json& TextDocument::value() const { return parsed_->value(); }

// The context borrows the map held by this document and must not be used after the document is
// gone.
Ctx TextDocument::ctx() const { return Ctx{Source::Text, &parsed_->map, nullptr}; }

void TextDocument::rethrow(const Fault& fault) const {
  // A fault with no known offset is reported at the end of the text, so every sentence leaving
  // here still has a position.
  std::size_t stop = fault.stop == kNoStop ? parsed_->map.text().size() : fault.stop;
  json::Position p = parsed_->map.stopped_at(stop);
  throw Refusal(fmt::format("{} at line {} column {}", fault.what(), p.line, p.column));
}

}  // namespace detail
}  // namespace calderix::codec
