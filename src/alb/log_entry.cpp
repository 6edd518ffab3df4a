#include "alb/log_entry.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/text/time_text.hpp"
#include "core/text/white_space.hpp"

namespace calderix::alb {

const std::vector<std::string_view>& LineSplitter::split(std::string_view line) {
  fields_.clear();
  unescaped_.clear();
  // Unescaped text is never longer than the line, so views into it stay valid while it fills.
  unescaped_.reserve(line.size());
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    while (i < n && line[i] == ' ') ++i;
    if (i == n) break;
    if (line[i] != '"') {
      const void* space = std::memchr(line.data() + i, ' ', n - i);
      const std::size_t end = space ? static_cast<std::size_t>(static_cast<const char*>(space) - line.data()) : n;
      fields_.push_back(line.substr(i, end - i));
      i = end;
      continue;
    }
    ++i;  // the opening quote
    std::size_t j = i;
    while (j < n && line[j] != '"' && line[j] != '\\') ++j;
    if (j == n || line[j] == '"') {  // no escapes: a view of the line
      fields_.push_back(line.substr(i, j - i));
      i = j == n ? n : j + 1;
      continue;
    }
    const std::size_t start = unescaped_.size();
    unescaped_.append(line.data() + i, j - i);
    while (j < n && line[j] != '"') {
      if (line[j] == '\\') {
        if (j + 1 < n) unescaped_.push_back(line[j + 1]);
        j += 2;
      } else {
        unescaped_.push_back(line[j++]);
      }
    }
    fields_.push_back(std::string_view(unescaped_).substr(start));
    i = j >= n ? n : j + 1;
  }
  return fields_;
}

namespace {

// "-" is -1; anything else must be a finite decimal number.
bool processing_time(std::string_view text, double& out) {
  if (text == "-") {
    out = -1;
    return true;
  }
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last && first != last && std::isfinite(out);
}

// Decimal digits after an optional "+", fitting `max`; none otherwise.
std::optional<std::uint64_t> unsigned_number(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint16_t> status(std::string_view text) {
  auto v = unsigned_number(text, 65535);
  if (!v) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}

bool has_offset(std::string_view t) {
  if (t.size() < 20) return false;
  if (t.back() == 'Z' || t.back() == 'z') return true;
  const std::size_t sign = t.find_last_of("+-");
  return sign != std::string_view::npos && sign >= 19;
}

}  // namespace

std::optional<AlbLogEntry> parse_log_entry(const std::vector<std::string_view>& fields) {
  if (fields.size() < 13) return std::nullopt;
  AlbLogEntry e;
  e.fields = &fields;
  if (!has_offset(fields[1])) return std::nullopt;
  auto time = parse_iso8601_ms(fields[1]);
  if (!time) return std::nullopt;
  e.time = *time;
  if (!processing_time(fields[5], e.request_time) || !processing_time(fields[6], e.target_time) ||
      !processing_time(fields[7], e.response_time)) {
    return std::nullopt;
  }
  e.elb_status = status(fields[8]);
  e.target_status = status(fields[9]);
  e.received_bytes = unsigned_number(fields[10], UINT64_MAX).value_or(0);
  e.sent_bytes = unsigned_number(fields[11], UINT64_MAX).value_or(0);
  return e;
}

RequestParts split_request(std::string_view request) {
  request = trim_whitespace(request);
  const std::size_t space = request.find(' ');
  if (space == std::string_view::npos) return {"-", request};
  std::string_view method = request.substr(0, space);
  std::string_view rest = request.substr(space + 1);
  const std::size_t last = rest.rfind(' ');
  if (last != std::string_view::npos) {
    const std::string_view protocol = rest.substr(last + 1);
    if ((protocol.size() >= 4 && protocol.starts_with("HTTP")) || protocol == "-") rest = rest.substr(0, last);
  }
  return {method, rest};
}

std::string_view client_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    bool digits = true;
    for (std::size_t i = colon + 1; i < text.size(); ++i) digits = digits && text[i] >= '0' && text[i] <= '9';
    if (digits) text = text.substr(0, colon);
  }
  while (!text.empty() && text.front() == '[') text.remove_prefix(1);
  while (!text.empty() && text.back() == ']') text.remove_suffix(1);
  return text;
}

}  // namespace calderix::alb
