#include "s3/previews/value_preview.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "core/json/json.hpp"
#include "core/json/json_check.hpp"
#include "core/json/json_members.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/base64.hpp"
#include "core/text/utf8.hpp"

namespace calderix::s3 {

namespace {

bool printable(char32_t cp) { return cp == 9 || cp == 10 || cp == 13 || (cp >= 32 && !(cp >= 127 && cp <= 159)); }

// Whether the bytes from i to the end are the start of a valid UTF-8 character that the capture cut off.
bool cut_off_character(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  const std::size_t want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 && lead < 0xF0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (want == 0 || s.size() - i >= want) return false;
  for (std::size_t k = i + 1; k < s.size(); ++k) {
    if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
  }
  // The bytes so far must be a prefix of some valid character: complete it with a filler and test.
  std::string probe(s.substr(i));
  const unsigned char filler = (lead == 0xE0) ? 0xA0 : (lead == 0xF0) ? 0x90 : 0x80;
  while (probe.size() < want) probe.push_back(static_cast<char>(probe.size() == 1 ? filler : 0x80));
  return utf8_sequence(probe, 0) == want;
}

// Checked without building the value: previews of many records are judged on one page.
bool whole_json(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || (text[first] != '{' && text[first] != '[')) return false;
  return json::is_json_text(text, json::kMaxDepth);
}

}  // namespace

namespace {

// owned: the captured bytes themselves when the caller hands them over, taken as the text
// instead of copied when the whole of them is shown.
ValuePreview preview_of(std::string_view captured, std::uint64_t full_size, std::string* owned) {
  ValuePreview p;
  p.truncated = captured.size() < full_size;
  p.size = std::max<std::uint64_t>(captured.size(), full_size);
  std::size_t end = captured.size();
  bool text = true;
  for (std::size_t i = 0; i < captured.size() && text;) {
    // Printable ASCII is one byte and needs no decoding: most previews are all of it.
    const auto byte = static_cast<unsigned char>(captured[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    const std::size_t n = utf8_sequence(captured, i, &cp);
    if (n == 0) {
      if (p.truncated && cut_off_character(captured, i)) {
        end = i;
        break;
      }
      text = false;
    } else if (!printable(cp)) {
      text = false;
    }
    i += n;
  }
  if (!text) {
    p.encoding = "base64";
    p.text = encode_base64(captured);
    return p;
  }
  if (owned && end == captured.size()) {
    p.text = std::move(*owned);
  } else {
    p.text = std::string(captured.substr(0, end));
  }
  // A JSON document must be whole, and lead with "{" or "[" after any JSON white space
  // (whole_json looks at that byte before reading any further).
  const bool json = !p.truncated && whole_json(p.text);
  p.encoding = json ? "json" : "utf8";
  return p;
}

}  // namespace

ValuePreview encode_value_preview(std::string_view captured, std::uint64_t full_size) {
  return preview_of(captured, full_size, nullptr);
}

ValuePreview take_value_preview(std::string captured, std::uint64_t full_size) {
  const std::string_view view(captured);
  return preview_of(view, full_size, &captured);
}

Json to_json(const ValuePreview& p) { return to_json(ValuePreview(p)); }

// A page of records holds one of these per field, so its four members go straight in.
Json to_json(ValuePreview&& p) {
  Json j = object_with_room(4);
  auto& members = j.get_ref<Json::object_t&>();
  append_member(members, "encoding", Json(std::move(p.encoding)));
  append_member(members, "text", Json(std::move(p.text)));
  append_member(members, "size", Json(p.size));
  append_member(members, "truncated", Json(p.truncated));
  return j;
}

std::string escape_nonprintable_bytes(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b <= 0x7E && b != 0x5C) out.push_back(c);
    else out += fmt::format("\\x{:02x}", b);
  }
  return out;
}

}  // namespace calderix::s3
