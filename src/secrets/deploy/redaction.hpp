// Hiding secrets in the output of external tools before it is shown or put into a sentence.
//
// Four passes, each on the result of the one before: the caller's sensitive values (each of at
// least 6 characters, also in its JSON-escaped form and, for a value of several lines, each of
// its lines of at least 6 characters), AWS access key ids (AKIA/ASIA and 16 capitals or
// digits), the values after credential markers such as "X-Amz-Signature=", and key blocks from
// "-----BEGIN " through the closing dashes of their "-----END " line. Every place where any
// sensitive value occurs is hidden, also where two values overlap: overlapping or touching
// occurrences become one marker, so no tail of a value is left in view.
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

// The whole text through all four passes.
std::string redact_tool_output(std::string_view text, const std::vector<std::string>& values);
std::string redact_tool_output(std::string_view text, const SensitiveValues& values);

// Passes 2 and 3 alone: access key ids and credential values.
std::string hide_credentials(std::string_view text);

// Each line is scanned once for the sensitive values and once, quickly, for anything the other
// passes could change (an "AKIA"/"ASIA", a credential marker, a key block); a line with none of
// those, which is nearly every line, is handed back as it came, without a copy.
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
