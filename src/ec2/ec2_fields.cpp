#include "ec2/ec2_fields.hpp"

#include <charconv>
#include <limits>

#include "core/text/utf8.hpp"

namespace calderix::ec2 {

const Json* child(const Json& node, std::string_view key) {
  if (!node.is_object()) return nullptr;
  auto it = node.find(key);
  if (it == node.end()) return nullptr;
  return &*it;
}

std::optional<std::string> text(const Json& node, std::string_view key) {
  const Json* v = child(node, key);
  if (!v) return std::nullopt;
  if (v->is_null()) return std::string();
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number() || v->is_boolean()) return v->dump();
  return std::nullopt;
}

std::optional<std::string> nonempty_text(const Json& node, std::string_view key) {
  auto t = text(node, key);
  if (!t || t->empty()) return std::nullopt;
  return t;
}

std::vector<const Json*> entries(const Json* list) {
  std::vector<const Json*> out;
  if (!list) return out;
  if (list->is_array()) {
    for (const auto& e : *list) out.push_back(&e);
  } else if (list->is_object()) {
    // A list that arrived as one object holding its repeated <item> children.
    if (const Json* inner = child(*list, "item")) {
      if (inner->is_array()) {
        for (const auto& e : *inner) out.push_back(&e);
      } else {
        out.push_back(inner);
      }
    } else {
      out.push_back(list);
    }
  }
  return out;
}

std::vector<const Json*> items(const Json& node, std::string_view key) { return entries(child(node, key)); }

std::optional<bool> boolean(const Json& node, std::string_view key) {
  const Json* v = child(node, key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_string()) {
    const auto& s = v->get_ref<const std::string&>();
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return std::nullopt;
}

std::optional<std::int32_t> int32(const Json& node, std::string_view key) {
  const Json* v = child(node, key);
  if (!v) return std::nullopt;
  if (v->is_number_integer()) {
    auto i = v->get<std::int64_t>();
    if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(i);
  }
  if (!v->is_string()) return std::nullopt;
  const auto& s = v->get_ref<const std::string&>();
  std::int32_t out = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return out;
}

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::optional<std::int64_t> parse_iso8601_ms(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
      !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, hour) ||
      s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::size_t pos = 19;
  std::int64_t millis = 0;
  if (pos < s.size() && s[pos] == '.') {
    ++pos;
    int taken = 0;
    const std::size_t start = pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      if (taken < 3) {
        millis = millis * 10 + (s[pos] - '0');
        ++taken;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    while (taken < 3) {
      millis *= 10;
      ++taken;
    }
  }
  std::int64_t offset_seconds = 0;
  if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
    ++pos;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    const int sign = s[pos] == '-' ? -1 : 1;
    int oh, om;
    if (!digits(s, pos + 1, 2, oh)) return std::nullopt;
    std::size_t mpos = pos + 3;
    if (mpos < s.size() && s[mpos] == ':') ++mpos;
    if (!digits(s, mpos, 2, om)) return std::nullopt;
    offset_seconds = sign * (oh * 3600 + om * 60);
    pos = mpos + 2;
  }
  if (pos != s.size()) return std::nullopt;
  const std::int64_t days = days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  const std::int64_t secs = days * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return secs * 1000 + millis;
}

std::optional<std::int64_t> time_ms(const Json& node, std::string_view key) {
  auto t = text(node, key);
  if (!t) return std::nullopt;
  return parse_iso8601_ms(*t);
}

namespace {

bool is_space_at(std::string_view s, std::size_t i, std::size_t* len) {
  char32_t cp = 0;
  const std::size_t n = utf8_sequence(s, i, &cp);
  if (n == 0) return false;
  *len = n;
  // Unicode White_Space.
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t begin = 0;
  std::size_t len = 0;
  while (begin < s.size() && is_space_at(s, begin, &len)) begin += len;
  std::size_t end = s.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (is_space_at(s, start, &len) && start + len == end) {
      end = start;
    } else {
      break;
    }
  }
  return s.substr(begin, end - begin);
}

}  // namespace calderix::ec2
