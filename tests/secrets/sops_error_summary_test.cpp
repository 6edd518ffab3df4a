// The line of a failed sops run that reaches a sentence goes through the whole tool-output
// redaction, not only the document's own values.
#include <gtest/gtest.h>

#include "secrets/sops_runs.hpp"

namespace sops_error_summary_test {

using namespace calderix::secrets;

namespace sops_summary_cases {
namespace {

const std::string kMark = "\xE2\x80\xB9redacted\xE2\x80\xBA";

TEST(SopsErrorSummary, CredentialsAndKeyBlocksAreHiddenToo) {
  const struct {
    const char* name;
    std::string output;
    std::string want;
  } cases[] = {
      {"access key id", "first line\nauth with AKIAABCDEFGHIJKLMNOP failed", "auth with " + kMark + " failed"},
      {"credential value", "GET ?X-Amz-Signature=abcdef&x=1", "GET ?X-Amz-Signature=" + kMark + "&x=1"},
      {"key block", "bad -----BEGIN KEY----- abc -----END KEY----- end", "bad " + kMark + " end"},
      {"invalid bytes", "oops \xFF", "oops \xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(sops_error_summary(c.output, {}), c.want) << c.name;
}

}  // namespace
}  // namespace sops_summary_cases

}  // namespace sops_error_summary_test
