#include "secrets/deploy/redaction.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "core/text/secret_text.hpp"
#include "core/text/utf8.hpp"
#include "secrets/canonical_json.hpp"

namespace calderix::secrets::deploy {

namespace {

constexpr std::size_t kMinValueChars = 6;
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
// The program's secret classifier marks what it finds with the same marker as the values.
constexpr SecretMarks kToolOutputMarks{kRedactedMarker, kRedactedMarker, kRedactedMarker};

// The value as it stands inside a JSON string literal, without the quotation marks.
std::string escaped_in_string(std::string_view value) {
  std::string quoted;
  write_json_string(value, quoted);
  return quoted.substr(1, quoted.size() - 2);
}

void add_candidate(std::vector<std::string>& list, std::string_view value) {
  if (count_chars(value) < kMinValueChars) return;
  list.emplace_back(value);
  std::string escaped = escaped_in_string(value);
  if (escaped != value) list.push_back(std::move(escaped));
}

// Key blocks of a whole text: a "-----BEGIN " without a later "-----END " is left alone.
std::string hide_key_blocks(std::string text) {
  std::size_t from = 0;
  for (;;) {
    const std::size_t begin = text.find(kBegin, from);
    if (begin == std::string::npos) return text;
    const std::size_t end = text.find(kEnd, begin);
    if (end == std::string::npos) return text;
    const std::size_t dashes = text.find(kDashes, end + kEnd.size());
    const std::size_t stop = dashes == std::string::npos ? text.size() : dashes + kDashes.size();
    text.replace(begin, stop - begin, kRedactedMarker);
    from = begin + kRedactedMarker.size();
  }
}

// The text with each span replaced by one marker.
std::string with_markers(std::string_view text, const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  std::string out;
  out.reserve(text.size() + spans.size() * kRedactedMarker.size());
  std::size_t at = 0;
  for (const auto& [begin, end] : spans) {
    out.append(text.substr(at, begin - at));
    out += kRedactedMarker;
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

// The same in the text's own bytes where that is safe, so that a line with room for its markers
// is not copied: from the front when no span is shorter than the marker (the text only shrinks
// up to each point, so what is written never reaches what is still to be read), from the back
// when none is longer (after one resize the text only grows). Otherwise a copy.
void put_markers(std::string& text, const std::vector<std::pair<std::size_t, std::size_t>>& spans) {
  const std::size_t marker = kRedactedMarker.size();
  bool shrinks = true, grows = true;
  std::size_t size = text.size();
  for (const auto& [begin, end] : spans) {
    shrinks = shrinks && end - begin >= marker;
    grows = grows && end - begin <= marker;
    size = size - (end - begin) + marker;
  }
  char* d = text.data();
  if (shrinks) {
    std::size_t write = spans.front().first, read = write;
    for (const auto& [begin, end] : spans) {
      std::memmove(d + write, d + read, begin - read);
      write += begin - read;
      std::memcpy(d + write, kRedactedMarker.data(), marker);
      write += marker;
      read = end;
    }
    std::memmove(d + write, d + read, text.size() - read);
    text.resize(size);
  } else if (grows) {
    std::size_t read = text.size();
    text.resize(size);
    d = text.data();
    std::size_t write = size;
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
      write -= read - it->second;
      std::memmove(d + write, d + it->second, read - it->second);
      write -= marker;
      std::memcpy(d + write, kRedactedMarker.data(), marker);
      read = it->first;
    }
  } else {
    text = with_markers(text, spans);
  }
}

}  // namespace

SensitiveValues::SensitiveValues(const std::vector<std::string>& values) {
  std::vector<std::string> list;
  for (const auto& value : values) {
    add_candidate(list, value);
    // A value of several lines is also looked for line by line: a tool may print it that way.
    if (value.find('\n') != std::string::npos) {
      std::size_t start = 0;
      while (start <= value.size()) {
        std::size_t nl = value.find('\n', start);
        if (nl == std::string::npos) nl = value.size();
        std::string_view part(value.data() + start, nl - start);
        if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
        add_candidate(list, part);
        start = nl + 1;
      }
    }
  }
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::unordered_set<std::string> seen;
  entries_.reserve(list.size());
  for (const auto& entry : list)
    if (seen.insert(entry).second) entries_.push_back(entry);
  search_ = StringSetSearch(entries_);
}

std::string SensitiveValues::hide(std::string_view text) const {
  if (entries_.empty()) return std::string(text);
  // The spans covered by any occurrence of any entry, merged where they overlap or touch.
  return with_markers(text, search_.covered(text));
}

void SensitiveValues::covered(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>& spans) const {
  search_.covered(text, spans);
}

std::string hide_credentials(std::string_view text) { return redact_secrets(text, kToolOutputMarks); }

std::string redact_tool_output(std::string_view text, const SensitiveValues& values) {
  return hide_credentials(hide_key_blocks(values.hide(text)));
}

std::string redact_tool_output(std::string_view text, const std::vector<std::string>& values) {
  return redact_tool_output(text, SensitiveValues(values));
}

std::string StreamRedactor::line(std::string text) {
  if (values_ && !values_->empty()) {
    values_->covered(text, spans_);
    if (!spans_.empty()) put_markers(text, spans_);
  }
  if (in_block_ || text.find(kBegin) != std::string::npos) text = key_blocks(text);
  if (!may_hold_secret(text)) return text;
  return hide_credentials(text);
}

std::string StreamRedactor::key_blocks(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t at = 0;
  for (;;) {
    if (in_block_) {
      const std::size_t end = s.find(kEnd, at);
      if (end == std::string_view::npos) {
        out += kRedactedMarker;  // the whole rest of the line lies inside the block
        return out;
      }
      const std::size_t dashes = s.find(kDashes, end + kEnd.size());
      out += kRedactedMarker;
      in_block_ = false;
      if (dashes == std::string_view::npos) return out;  // the end line without its closing dashes
      at = dashes + kDashes.size();
      continue;
    }
    const std::size_t begin = s.find(kBegin, at);
    if (begin == std::string_view::npos) {
      out.append(s.substr(at));
      return out;
    }
    // Text before the block stays; the marker of the block is written when the block closes
    // (on this line or a later one) or at the end of this line.
    out.append(s.substr(at, begin - at));
    in_block_ = true;
    at = begin + kBegin.size();
    const std::size_t end = s.find(kEnd, at);
    if (end == std::string_view::npos) {
      out += kRedactedMarker;
      return out;
    }
  }
}

}  // namespace calderix::secrets::deploy
