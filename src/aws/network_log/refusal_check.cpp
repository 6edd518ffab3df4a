/*
 * Looks for a fixed set of error codes, either in a header value reduced to its bare code or in
 * the start of a body. Comparison is exact and case-sensitive in both.
 */
#include "aws/network_log/refusal_check.hpp"

#include <array>

#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

namespace calderix::aws {

namespace {
constexpr std::array<std::string_view, 8> kRefusalCodes = {
    "AccessDenied",       "AccessDeniedException", "UnauthorizedOperation", "UnauthorizedException",
    "ForbiddenException", "AuthorizationError",    "NotAuthorized",         "NotAuthorizedException"};
}  // namespace

bool may_be_refusal(int status) { return status == 400 || status == 401 || status == 403; }

std::string errortype_code(std::string_view value) {
  // The colon is cut first, so a "#" after it is not mistaken for the prefix mark:
  // "aws.api#AccessDenied:x#y" gives "AccessDenied".
  value = value.substr(0, value.find(':'));
  auto hash = value.rfind('#');
  if (hash != std::string_view::npos) value = value.substr(hash + 1);
  return std::string(trim_ascii(value));
}

bool is_refusal_code(std::string_view code) {
  for (auto c : kRefusalCodes) {
    if (c == code) return true;
  }
  return false;
}

std::optional<std::string> find_refusal_code(std::string_view body) {
  // The cut can fall inside a multi-byte character, which the repair takes care of.
  const std::string text = repair_utf8(body.substr(0, kRefusalProbeLimit));
  for (auto code : kRefusalCodes) {
    std::string c(code);
    // The closing mark is part of each pattern, so "AccessDenied" does not match inside
    // "AccessDeniedException". With several codes in the body, the order of the table decides.
    if (text.find("<Code>" + c + "</Code>") != std::string::npos || text.find('"' + c + '"') != std::string::npos ||
        text.find('#' + c + '"') != std::string::npos) {
      return c;
    }
  }
  return std::nullopt;
}

}  // namespace calderix::aws
