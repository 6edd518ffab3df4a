// How the network log shows a captured body: the text, masked, and a note on what is left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace calderix::aws {

// The most the log keeps of a response body.
inline constexpr std::size_t kBodyCaptureLimit = 65536;

struct BodyPreview {
  std::optional<std::string> text;  // the body as shown, masked; none for a binary body
  std::optional<std::string> note;  // "Binary body, 1.9 MB", "Showing the first 64.0 KB of 97.7 KB"
};

// "512 B", "1.5 KB", "1.9 MB".
std::string size_text(std::uint64_t bytes);

// bytes: what was captured (captured of them); total: the body's whole size. JSON is shown
// masked and pretty-printed with sorted keys; a form body with its sensitive pairs masked;
// anything else with sensitive elements masked. A body cut short never shows a secret whose
// closing quote or tag lies past the cut.
BodyPreview preview_body(std::string_view bytes, std::size_t captured, std::uint64_t total,
                         std::string_view content_type);

}  // namespace calderix::aws
