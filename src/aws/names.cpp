#include "aws/names.hpp"

#include "aws/protocol/encoding.hpp"

namespace calderix::aws {

namespace {
// Decodes one UTF-8 code point at i (advancing i); bytes that do not form one count as
// themselves, which is enough to find control characters.
std::uint32_t next_code_point(std::string_view s, size_t& i) {
  auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
  std::uint32_t cp = c & (0x3F >> extra);
  if (extra == 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += extra + 1;
  return cp;
}
}  // namespace

std::optional<std::string> validate_profile_name(std::string_view name) {
  if (trim(name).empty()) return std::string("Select an AWS profile first.");
  bool ok = name.size() <= 128;
  for (size_t i = 0; ok && i < name.size();) {
    std::uint32_t cp = next_code_point(name, i);
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) ok = false;
  }
  if (!ok) return std::string("The AWS profile name is not valid.");
  return std::nullopt;
}

bool is_valid_region_name(std::string_view region) {
  if (region.empty() || region.size() > 32) return false;
  if (region.front() == '-' || region.back() == '-') return false;
  for (char c : region) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

}  // namespace calderix::aws
