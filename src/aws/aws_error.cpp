/*
 * Builds the texts of an AwsError. The constructor fixes what() from the kind, code and message,
 * while detail() and full_text() put theirs together on each call, so a cause added later can
 * appear in those two but not in what(). with_body_line cuts an answer down to one short line,
 * which detail() uses for a service error without a code.
 */
#include "aws/aws_error.hpp"

#include <fmt/format.h>

#include "aws/http/http_types.hpp"

namespace calderix::aws {

namespace {

constexpr std::size_t kBodyLineCharacters = 200;

// Unlike std::isspace, this does not depend on the locale and accepts the negative char values
// that UTF-8 bytes can have.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The first n characters of UTF-8 text: a character is a lead byte and its continuation bytes.
std::string_view first_characters(std::string_view s, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    // Stops at the lead byte of character n + 1, so no character is split: with n = 2, "aéb" is
    // cut before b and keeps 3 bytes.
    if (count++ == n) return s.substr(0, i);
  }
  return s;
}

std::string what_text(AwsErrorKind kind, const std::string& message, const std::string& code) {
  if (kind == AwsErrorKind::Service && !code.empty()) {
    return message.empty() ? code : code + ": " + message;
  }
  return message;
}
}  // namespace

// The base class is initialised before the members, so what_text reads message and code before
// they are moved from.
AwsError::AwsError(AwsErrorKind kind, std::string message, std::string code, int http_status,
                   std::string request_id)
    : std::runtime_error(what_text(kind, message, code)),
      kind_(kind),
      message_(std::move(message)),
      code_(std::move(code)),
      http_status_(http_status),
      request_id_(std::move(request_id)) {}

const std::string* AwsError::response_header(std::string_view name) const {
  return find_header(response_headers_, name);
}

const char* AwsError::kind_name(AwsErrorKind kind) {
  switch (kind) {
    case AwsErrorKind::Service: return "service error";
    case AwsErrorKind::Credentials: return "failed to load credentials";
    case AwsErrorKind::DispatchFailure: return "dispatch failure";
    case AwsErrorKind::TimedOut: return "timed out";
    case AwsErrorKind::Response: return "response error";
    case AwsErrorKind::TooLarge: return "response too large";
    case AwsErrorKind::Construction: return "failed to construct request";
  }
  // Reached only by a value outside the enum; without a default case, the compiler can warn when a
  // new kind has no name.
  return "error";
}

AwsError& AwsError::with_body_line(std::string_view body) {
  std::string_view rest = trimmed(body);
  // Blank lines at the front are already gone, so "\n Bad gateway\r\nmore" gives "Bad gateway".
  // Without a line break, find_first_of returns npos and substr keeps everything.
  const std::string_view line = trimmed(rest.substr(0, rest.find_first_of("\r\n")));
  body_line_ = std::string(first_characters(line, kBodyLineCharacters));
  return *this;
}

std::string AwsError::detail() const {
  if (!code_.empty()) return message_.empty() ? code_ : code_ + ": " + message_;
  // Here the message is left out: status 502 with that body line gives "HTTP 502: Bad gateway".
  if (kind_ == AwsErrorKind::Service) {
    std::string text = "HTTP " + std::to_string(http_status_);
    if (!body_line_.empty()) text += ": " + body_line_;
    return text;
  }
  std::string text = kind_name(kind_);
  if (!message_.empty()) text += ": " + message_;
  if (!cause_.empty()) text += ": " + cause_;
  return text;
}

std::string AwsError::full_text() const {
  std::string text = kind_name(kind_);
  if (!code_.empty()) text += ": " + code_;
  if (!message_.empty()) text += ": " + message_;
  if (!cause_.empty()) text += ": " + cause_;
  // Doubled braces print as single ones in fmt.
  text += fmt::format(" (AwsError {{ kind: \"{}\", code: \"{}\", status: {}, request_id: \"{}\" }})",
                      kind_name(kind_), code_, http_status_, request_id_);
  return text;
}

}  // namespace calderix::aws
