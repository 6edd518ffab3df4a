// Hiding secrets in the output of external tools (sops' messages, Terraform's lines) before it
// is shown or put into a sentence.
//
// Three passes, each on the result of the one before: the caller's sensitive values (each of at
// least 6 characters, also in its JSON-escaped form and, for a value of several lines, each of
// its lines of at least 6 characters), key blocks from "-----BEGIN " through the closing dashes
// of their "-----END " line, and then the program's one secret classifier (redact_secrets in
// core/text/secret_text.hpp: secret-named values, access keys, tokens by shape, signed links,
// command-line passwords, ...). Every place where any sensitive value occurs is hidden, also
// where two values overlap: overlapping or touching occurrences become one marker, so no tail
// of a value is left in view.
//
// A stream of lines (a running Terraform) goes through a StreamRedactor, which carries "inside a
// key block" from one line to the next, since a key block spans lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/string_set_search.hpp"

namespace calderix::secrets::deploy {

inline constexpr std::string_view kRedactedMarker = "\u2039redacted\u203a";

// The search list built once from a run's sensitive values.
class SensitiveValues {
 public:
  SensitiveValues() = default;
  explicit SensitiveValues(const std::vector<std::string>& values);

  bool empty() const { return entries_.empty(); }
  const std::vector<std::string>& entries() const { return entries_; }
  // Hides every occurrence of every entry in the text.
  std::string hide(std::string_view text) const;
  // The byte ranges to hide, merged, into a vector the caller keeps (emptied first).
  void covered(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>& spans) const;

 private:
  std::vector<std::string> entries_;  // longest first, no repeats, each at least 6 characters
  // All entries in one automaton: a text is scanned once whatever the number of values.
  StringSetSearch search_;
};

// The whole text through all three passes.
std::string redact_tool_output(std::string_view text, const std::vector<std::string>& values);
std::string redact_tool_output(std::string_view text, const SensitiveValues& values);

// The classifier's pass alone, with this file's marker.
std::string hide_credentials(std::string_view text);

// Each line is scanned once for the sensitive values, then for key blocks where one is open or
// begins, then by the classifier, whose quick test hands back a line none of its rules can
// change as it came.
class StreamRedactor {
 public:
  explicit StreamRedactor(std::shared_ptr<const SensitiveValues> values) : values_(std::move(values)) {}
  // One line of the stream, without its line ending.
  std::string line(std::string text);
  bool inside_key_block() const { return in_block_; }

 private:
  std::string key_blocks(std::string_view line);

  std::shared_ptr<const SensitiveValues> values_;
  std::vector<std::pair<std::size_t, std::size_t>> spans_;  // kept from line to line
  bool in_block_ = false;
};

}  // namespace calderix::secrets::deploy
