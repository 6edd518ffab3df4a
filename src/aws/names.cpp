/*
 * Judges both texts as given and changes nothing, so spaces around a profile name count toward its
 * length and any space refuses a region.
 */
#include "aws/names.hpp"

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix::aws {

std::optional<std::string> validate_profile_name(std::string_view name) {
  if (trim_whitespace(name).empty()) return std::string("Select an AWS profile first.");
  bool ok = name.size() <= 128;
  for (size_t i = 0; ok && i < name.size();) {
    char32_t cp = 0;
    // Decoded first because "À" is C3 80, whose second byte alone would pass for a control.
    const std::size_t n = utf8_sequence(name, i, &cp);
    // Bytes that are not UTF-8 are no control characters; the JSON reader refuses them anyway.
    if (n != 0 && (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))) ok = false;
    // A malformed byte steps by one, so the scan still advances.
    i += n == 0 ? 1 : n;
  }
  if (!ok) return std::string("The AWS profile name is not valid.");
  return std::nullopt;
}

// Shape only: "a--1" passes, "US-east-1" does not.
bool is_valid_region_name(std::string_view region) {
  if (region.empty() || region.size() > 32) return false;
  if (region.front() == '-' || region.back() == '-') return false;
  for (char c : region) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace calderix::aws
