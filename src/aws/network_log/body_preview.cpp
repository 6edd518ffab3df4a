#include "aws/network_log/body_preview.hpp"

#include <fmt/format.h>

#include "aws/network_log/json_preview.hpp"
#include "aws/network_log/log_masking.hpp"
#include "core/text/utf8.hpp"

namespace calderix::aws {

namespace {

// Offset of the first byte that does not start a valid UTF-8 sequence, or the size.
std::size_t valid_utf8_prefix(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    i += ascii_run(bytes, i);
    if (i == bytes.size()) break;
    std::size_t n = utf8_sequence(bytes, i);
    if (n == 0) return i;
    i += n;
  }
  return i;
}

bool looks_like_json(std::string_view text) {
  std::size_t i = text.find_first_not_of(" \t\r\n");
  return i != std::string_view::npos && (text[i] == '{' || text[i] == '[');
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  if (bytes < 1048576) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1048576.0);
}

BodyPreview preview_body(std::string_view bytes, std::size_t captured, std::uint64_t total,
                         std::string_view content_type) {
  BodyPreview preview;
  std::string_view text = bytes;
  std::size_t valid = valid_utf8_prefix(bytes);
  if (valid < bytes.size()) {
    // Only a character cut by the capture is forgiven.
    if (captured >= kBodyCaptureLimit && bytes.size() - valid <= 3) {
      text = bytes.substr(0, valid);
    } else {
      preview.note = "Binary body, " + size_text(total);
      return preview;
    }
  }
  const bool cut = captured < total;
  bool shown = false;
  if (auto json = masked_json_preview(text)) {
    preview.text = std::move(*json);
    shown = true;
  }
  if (!shown) {
    if (content_type.find("x-www-form-urlencoded") != std::string_view::npos) {
      preview.text = redact_query(text);
    } else if (looks_like_json(text)) {
      // JSON that did not parse: cut by the capture, or malformed. Its members are masked
      // by a scanner that reads to wherever the text stops.
      preview.text = mask_text(mask_json_text(text), cut);
    } else {
      preview.text = mask_text(text, cut);
    }
  }
  if (cut) preview.note = fmt::format("Showing the first {} of {}", size_text(captured), size_text(total));
  return preview;
}

}  // namespace calderix::aws
