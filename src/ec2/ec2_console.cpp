/*
 * Decodes the console text of an instance, strips what only a terminal understands, and wraps the
 * rest in a record. Input that is missing or not Base64 gives an empty output, not an error.
 */
#include "ec2/ec2_console.hpp"

#include "ec2/ec2_fields.hpp"
#include "core/text/base64.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::ec2 {

std::string decode_console_output(std::string_view base64) {
  const auto bytes = decode_base64_strict(trim_whitespace(base64));
  if (!bytes) return {};
  const std::string text = repair_utf8(*bytes);
  // Works on code points, since the bytes 0x80 to 0x9F also occur inside ordinary characters: "À"
  // is C3 80.
  std::u32string chars;
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = utf8_sequence(text, i, &cp);
    if (n == 0) {  // cannot happen after repair; keep going safely
      cp = 0xFFFD;
      n = 1;
    }
    chars.push_back(cp);
    i += n;
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (c == 0x1B) {
      if (i + 1 >= chars.size()) break;
      if (chars[i + 1] == U'[') {
        // For ESC [ 3 1 m the scan starts at "3" and stops at "m" (0x6D), so the next round begins
        // after the colour code.
        std::size_t j = i + 2;
        while (j < chars.size() && !(chars[j] >= 0x40 && chars[j] <= 0x7E)) ++j;
        i = j;  // the final byte (or the end) is dropped with the rest
      } else {
        ++i;  // the one character after ESC goes too
      }
      continue;
    }
    if (c == U'\t' || c == U'\n') {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // Must follow the TAB and LF test, as both lie below 0x20.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
    append_utf8(out, c);
  }
  return out;
}

Json to_json(const Ec2ConsoleOutput& out) {
  Json j = Json::object();
  j["instanceId"] = out.instance_id;
  j["output"] = out.output;
  j["timestamp"] = or_null(out.timestamp);
  j["latest"] = out.latest;
  return j;
}

Ec2ConsoleOutput console_output_of(const Json& answer, const std::string& id, bool latest) {
  Ec2ConsoleOutput out;
  out.instance_id = id;
  if (auto b64 = text(answer, "output")) out.output = decode_console_output(*b64);
  out.timestamp = time_ms(answer, "timestamp");
  out.latest = latest;
  return out;
}

}  // namespace calderix::ec2
