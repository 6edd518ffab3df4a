#include "secrets/deploy/redaction.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "secrets/canonical_json.hpp"

namespace calderix::secrets::deploy {

namespace {

constexpr std::size_t kMinValueChars = 6;
constexpr std::string_view kBegin = "-----BEGIN ";
constexpr std::string_view kEnd = "-----END ";
constexpr std::string_view kDashes = "-----";
constexpr std::array<std::string_view, 5> kCredentialMarkers = {
    "X-Amz-Signature=", "X-Amz-Credential=", "X-Amz-Security-Token=", "aws_secret_access_key=", "aws_session_token="};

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

bool is_upper_or_digit(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_ascii_alnum(char c) { return is_upper_or_digit(c) || (c >= 'a' && c <= 'z'); }

std::string hide_access_keys(std::string_view text) {
  if (text.find("IA") == std::string_view::npos) return std::string(text);  // neither AKIA nor ASIA
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 20 <= text.size() && (text.compare(i, 4, "AKIA") == 0 || text.compare(i, 4, "ASIA") == 0) &&
        std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i + 4), text.begin() + static_cast<std::ptrdiff_t>(i + 20),
                    is_upper_or_digit) &&
        (i + 20 == text.size() || !is_ascii_alnum(text[i + 20]))) {
      out += kRedactedMarker;
      i += 20;
      continue;
    }
    out += text[i++];
  }
  return out;
}

// The end of a credential value: the first white space, quotation mark, apostrophe or "&".
std::size_t credential_value_end(std::string_view text, std::size_t from) {
  std::size_t i = from;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\'' || c == '&') return i;
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(text, i, &cp);
    if (is_white_space(cp)) return i;
    i += n == 0 ? 1 : n;
  }
  return i;
}

std::string hide_credential_values(std::string text) {
  for (std::string_view marker : kCredentialMarkers) {
    std::size_t pos = 0;
    while ((pos = text.find(marker, pos)) != std::string::npos) {
      const std::size_t start = pos + marker.size();
      const std::size_t end = credential_value_end(text, start);
      text.replace(start, end - start, kRedactedMarker);
      pos = start + kRedactedMarker.size();
    }
  }
  return text;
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

// Whether the passes for access keys, credential values and key blocks could change the text
// at byte i: an "AKIA" or "ASIA" with room for a key after it, a credential marker ending at i
// (each ends in "=" after one of "e", "l", "n" or "y"), or a "-----BEGIN " there.
bool needs_passes_at(std::string_view text, std::size_t i) {
  const char* const d = text.data();
  const std::size_t n = text.size();
  switch (d[i]) {
    case 'A': return n - i >= 20 && d[i + 2] == 'I' && d[i + 3] == 'A' && (d[i + 1] == 'K' || d[i + 1] == 'S');
    case '=':
      if (i == 0) return false;
      switch (d[i - 1]) {
        case 'e': case 'l': case 'n': case 'y': break;
        default: return false;
      }
      return std::any_of(kCredentialMarkers.begin(), kCredentialMarkers.end(),
                         [&](std::string_view marker) { return text.substr(0, i + 1).ends_with(marker); });
    case '-': return text.substr(i).starts_with(kBegin);
    default: return false;
  }
}

// Whether those passes could change the line anywhere. The line is read sixteen bytes at a
// time (two blocks to a test while they last) for an 'A', an '=' or two dashes in a row, and
// only those places are looked at closer; nearly every line of a run has none that matter.
bool may_need_passes(std::string_view text) {
  const char* const d = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  if (n >= 17) {
    const __m128i a = _mm_set1_epi8('A'), equals = _mm_set1_epi8('='), dash = _mm_set1_epi8('-');
    // Each block is read with the byte after it, for the second dash.
    const auto hits = [&](std::size_t block) {
      const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + block));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + block + 1));
      return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(here, a), _mm_cmpeq_epi8(here, equals)),
                          _mm_and_si128(_mm_cmpeq_epi8(here, dash), _mm_cmpeq_epi8(next, dash)));
    };
    const auto closer = [&](std::size_t block, unsigned mask) {
      for (; mask != 0; mask &= mask - 1)
        if (needs_passes_at(text, block + static_cast<std::size_t>(__builtin_ctz(mask)))) return true;
      return false;
    };
    std::size_t at = 0;
    for (; at + 33 <= n; at += 32) {
      const __m128i first = hits(at), second = hits(at + 16);
      if (_mm_movemask_epi8(_mm_or_si128(first, second)) == 0) continue;
      if (closer(at, static_cast<unsigned>(_mm_movemask_epi8(first))) ||
          closer(at + 16, static_cast<unsigned>(_mm_movemask_epi8(second)))) {
        return true;
      }
    }
    // The rest a block at a time, the last one moved back to end one byte before the line does,
    // leaving out the bytes already seen.
    for (; at + 1 < n; at += 16) {
      const std::size_t block = at + 17 <= n ? at : n - 17;
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits(block)));
      if (mask != 0 && closer(block, mask & (0xFFFFu << (at - block)))) return true;
    }
    // The last byte: of all the openings only an '=' ending a marker fits there.
    return d[n - 1] == '=' && needs_passes_at(text, n - 1);
  }
#endif
  for (std::size_t i = 0; i < n; ++i)
    if ((d[i] == 'A' || d[i] == '=' || d[i] == '-') && needs_passes_at(text, i)) return true;
  return false;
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

std::string hide_credentials(std::string_view text) { return hide_credential_values(hide_access_keys(text)); }

std::string redact_tool_output(std::string_view text, const SensitiveValues& values) {
  return hide_key_blocks(hide_credentials(values.hide(text)));
}

std::string redact_tool_output(std::string_view text, const std::vector<std::string>& values) {
  return redact_tool_output(text, SensitiveValues(values));
}

std::string StreamRedactor::line(std::string text) {
  if (values_ && !values_->empty()) {
    values_->covered(text, spans_);
    if (!spans_.empty()) put_markers(text, spans_);
  }
  if (!in_block_ && !may_need_passes(text)) return text;
  return key_blocks(hide_credentials(text));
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
