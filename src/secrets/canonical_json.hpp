// The one canonical text of a secrets document's values: strings escaped the same way every
// time, object members sorted by name, numbers in plain decimal notation. Digests of deployed
// values are taken over this text, so it must never change from one version to the next.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/errors.hpp"
#include "core/json/json_document.hpp"

namespace calderix::secrets {

// Zeros a number's exponent may add to its plain text. A document holding a number that needs
// more (or whose exponent does not fit 64 bits) is refused before anything is written.
inline constexpr std::size_t kMaxExponentPadding = 4096;

// A number whose canonical text cannot be written: its exponent is beyond 64 bits or asks
// for more than kMaxExponentPadding zeros.
class NumberOutOfRange : public UserError {
 public:
  NumberOutOfRange();
};

// Appends `text` as a JSON string literal: quotes and backslashes escaped, \b \t \n \f \r,
// other controls as \u00xx, and & < > U+2028 U+2029 as \u escapes; everything else as is.
void write_json_string(std::string_view text, std::string& out);

// True when the number's canonical text can be written (see NumberOutOfRange).
bool canonical_number_fits(std::string_view number);

// The number in plain decimal notation: exponent applied, no leading zeros, no trailing zeros
// after the point, "-" kept (also on zero). Throws NumberOutOfRange.
std::string canonical_number_text(std::string_view number);

// Appends the value as compact JSON with members sorted by name (byte order, stable).
// Throws NumberOutOfRange.
void write_json_compact(const json::JsonNode& value, std::string& out);
std::string compact_json(const json::JsonNode& value);

// The first number under `value` (document order) whose canonical text cannot be written.
const json::JsonNode* find_unwritable_number(const json::JsonNode& value);

}  // namespace calderix::secrets
