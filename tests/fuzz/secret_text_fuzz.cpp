// Any text through the secret classifier, as the application log, the problem report and the
// network log hand it their texts: no crash, a bounded result (every mark replaces at least
// one byte, so the text grows by at most a mark per byte), and an element masking of a cut
// text that never grows past the text and one mask.
#include <cstdlib>

#include "core/text/secret_text.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = calderix::fuzzing::bytes_of(data, size);
  const std::string cleaned = calderix::redact_secrets(text);
  if (cleaned.size() > text.size() * 23 + 32) std::abort();
  const calderix::SecretMarks dots{"*", "*", "*"};
  const std::string dotted = calderix::redact_secrets(text, dots);
  if (dotted.size() > text.size() + 1) std::abort();
  if (calderix::mask_secret_elements(text, true, "*").size() > text.size() + 1) std::abort();
  if (!calderix::may_hold_secret(text) && cleaned != text) std::abort();
  return 0;
}
