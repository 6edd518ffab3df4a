#include "aws/aws_error.hpp"

#include <fmt/format.h>

#include "aws/http/http_types.hpp"

namespace calderix::aws {

namespace {
std::string what_text(AwsErrorKind kind, const std::string& message, const std::string& code) {
  if (kind == AwsErrorKind::Service && !code.empty()) {
    return message.empty() ? code : code + ": " + message;
  }
  return message;
}
}  // namespace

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
  return "error";
}

std::string AwsError::full_text() const {
  std::string text = kind_name(kind_);
  if (!code_.empty()) text += ": " + code_;
  if (!message_.empty()) text += ": " + message_;
  if (!cause_.empty()) text += ": " + cause_;
  text += fmt::format(" (AwsError {{ kind: \"{}\", code: \"{}\", status: {}, request_id: \"{}\" }})",
                      kind_name(kind_), code_, http_status_, request_id_);
  return text;
}

}  // namespace calderix::aws
