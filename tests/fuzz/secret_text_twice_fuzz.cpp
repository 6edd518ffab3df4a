// Any text cleaned twice by the secret classifier, as the application log cleans an entry and
// the problem report cleans the log's lines again: the second cleaning changes nothing, with
// the log's marks, the network log's and the secrets tools' marker alike, and a text none of
// the rules can apply to comes back as it was.
#include <cstdlib>

#include "core/text/secret_text.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = calderix::fuzzing::bytes_of(data, size);
  static const calderix::SecretMarks kDots{"\u2022\u2022\u2022\u2022\u2022\u2022", "\u2022\u2022\u2022\u2022\u2022\u2022",
                                          "\u2022\u2022\u2022\u2022\u2022\u2022"};
  static const calderix::SecretMarks kTool{"\u2039redacted\u203a", "\u2039redacted\u203a", "\u2039redacted\u203a"};
  for (const calderix::SecretMarks* marks : {&calderix::kLogSecretMarks, &kDots, &kTool}) {
    const std::string once = calderix::redact_secrets(text, *marks);
    if (calderix::redact_secrets(once, *marks) != once) std::abort();
    if (!calderix::may_hold_secret(text) && once != text) std::abort();
  }
  return 0;
}
