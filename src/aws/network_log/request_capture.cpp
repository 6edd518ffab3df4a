/*
 * Turns an outgoing request into a log entry, with its address split up, its signing scope and
 * operation worked out, and its query, headers and body masked or left out. The scope comes first
 * because it names the service and helps hidden_note decide whether bodies may be shown at all.
 * Lookups work on the raw query and headers, while the entry stores the redacted query and
 * headers. The small parsers return none for input they cannot read, so an odd request leaves gaps
 * in its entry.
 */
#include "aws/network_log/request_capture.hpp"

#include <algorithm>
#include <array>

#include "aws/network_log/body_preview.hpp"
#include "aws/network_log/log_masking.hpp"
#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

namespace calderix::aws {

namespace {

// Empty pieces are kept: "a//b" gives "a", "" and "b", and an empty text gives one empty piece.
// The pieces are views, so the text must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(sep, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains the pattern is not
  // replaced again. The pattern must not be empty, or the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::optional<std::string> find_form_param(std::string_view text, std::string_view name) {
  for (std::string_view piece : split(text, '&')) {
    auto eq = piece.find('=');
    // A piece without "=" is skipped even when it equals the name, and the first match wins.
    if (eq == std::string_view::npos || piece.substr(0, eq) != name) continue;
    // Only this escape is decoded, which restores the slashes that signing_scope splits on; other
    // escapes stay as they came.
    return replace_all(std::string(piece.substr(eq + 1)), "%2F", "/");
  }
  return std::nullopt;
}

std::optional<SigningScope> signing_scope(const std::string* authorization, std::optional<std::string_view> raw_query) {
  std::optional<std::string> credential;
  if (authorization) {
    auto at = authorization->find("Credential=");
    if (at != std::string::npos) {
      // Skips the 11 characters of "Credential=".
      std::string_view rest = std::string_view(*authorization).substr(at + 11);
      credential = std::string(rest.substr(0, rest.find_first_of(", ")));
    }
  }
  // The query is tried only when the header gave no credential, as with a presigned URL.
  if (!credential && raw_query) credential = find_form_param(*raw_query, "X-Amz-Credential");
  if (!credential) return std::nullopt;
  auto pieces = split(*credential, '/');
  // "KEY/DAY/eu-west-1/s3/aws4_request" has five pieces: the region is the third and the service
  // the fourth. With fewer, these positions cannot be relied on.
  if (pieces.size() < 5) return std::nullopt;
  return SigningScope{std::string(pieces[3]), std::string(pieces[2])};
}

std::optional<std::string> raw_query_of(std::string_view url) {
  auto q = url.find('?');
  if (q == std::string_view::npos) return std::nullopt;
  // A URL that ends in "?" gives an empty query, which is not the same as none.
  return std::string(url.substr(q + 1));
}

std::optional<std::string> request_operation(const HttpRequest& request, std::optional<std::string_view> raw_query) {
  if (const std::string* target = find_header(request.headers, "x-amz-target")) {
    // Only the part after the last dot is kept: "Service.ListTables" gives "ListTables".
    auto dot = target->rfind('.');
    return dot == std::string::npos ? *target : target->substr(dot + 1);
  }
  if (raw_query) {
    if (auto action = find_form_param(*raw_query, "Action")) return action;
  }
  const std::string* type = find_header(request.headers, "content-type");
  // A stream is not searched, since reading it here would consume what is to be sent.
  if (!request.stream && type && type->find("x-www-form-urlencoded") != std::string::npos &&
      is_valid_utf8(request.body)) {
    return find_form_param(request.body, "Action");
  }
  return std::nullopt;
}

// "attempt=2; max=3" gives 2. The first "attempt=" piece decides: if its number is malformed the
// result is none, and later pieces are not tried.
std::optional<std::uint32_t> attempt_number(std::string_view value) {
  for (std::string_view piece : split(value, ';')) {
    piece = trim_ascii(piece);
    if (piece.rfind("attempt=", 0) != 0) continue;
    std::string_view digits = piece.substr(8);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
      // Checked after each digit, so n is at most 4294967295 before the next step and the 64-bit
      // product cannot overflow.
      if (n > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

// Any one of the three signs is enough. The scope and the target still recognise a service reached
// through a host name that does not show it.
std::optional<std::string> hidden_note(std::string_view host, const std::optional<SigningScope>& scope,
                                       const std::string* target) {
  static constexpr std::array<std::string_view, 8> kHosts = {
      "sts.", "sso.", "portal.sso.", "oidc.", "kms.", "secretsmanager.", "169.254.169.254", "[fd00:ec2::254]"};
  static constexpr std::array<std::string_view, 5> kServices = {"sts", "sso", "kms", "secretsmanager", "awsssoportal"};
  bool hidden = false;
  std::string lower = ascii_lower(host);
  // Matches at the start of the lower-cased host. The dot in "kms." keeps a host such as
  // "kmsdata.example" from matching, and a port at the end does no harm.
  for (auto prefix : kHosts) hidden = hidden || lower.rfind(prefix, 0) == 0;
  for (auto name : kServices) hidden = hidden || (scope && scope->service == name);
  if (target) hidden = hidden || target->rfind("secretsmanager.", 0) == 0 || target->rfind("TrentService.", 0) == 0;
  if (!hidden) return std::nullopt;
  std::string who = scope ? scope->service : std::string(host);
  return "Hidden: " + who + " may carry credentials or secret values";
}

NetworkLogEntry capture_request(const HttpRequest& request, std::optional<std::string>& hidden) {
  NetworkLogEntry e;
  const std::string full = request.url();
  const std::optional<std::string> raw_query = raw_query_of(full);
  // Without a "?" the find gives npos and the whole URL is the base.
  std::string_view base = std::string_view(full).substr(0, full.find('?'));
  auto scheme_end = base.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? base : base.substr(scheme_end + 3);
  auto slash = rest.find('/');
  e.host = std::string(rest.substr(0, slash));
  // For "host:8443/a/b" the host is "host:8443" and the path "/a/b"; with no slash the path is
  // "/".
  e.path = slash == std::string_view::npos ? "/" : "/" + std::string(rest.substr(slash + 1));
  auto scope = signing_scope(find_header(request.headers, "authorization"), raw_query);
  if (scope) {
    e.service = scope->service;
    e.region = scope->region;
  }
  // Only the entry gets the redacted form. raw_query stays as it was, because request_operation
  // still reads from it below.
  if (raw_query) e.query = redact_query(*raw_query);
  e.url = std::string(base) + (e.query ? "?" + *e.query : "");
  // Set before the body is looked at, and handed back so the caller can treat the response the
  // same way.
  hidden = hidden_note(e.host, scope, find_header(request.headers, "x-amz-target"));

  // The stream itself is left untouched; only its length is noted, when it is known.
  if (request.stream) {
    e.requestBodyNote = "Streamed body";
    if (request.stream->length) {
      *e.requestBodyNote += ", " + size_text(*request.stream->length);
      e.requestSize = *request.stream->length;
    }
  } else {
    // The full size is recorded even when the body is hidden or previewed only in part.
    e.requestSize = request.body.size();
    if (!request.body.empty()) {
      if (hidden) {
        e.requestBodyNote = *hidden;
      } else {
        const std::string* type = find_header(request.headers, "content-type");
        // As much of the body as the log keeps of an answer: a 5 MiB part is not read through
        // (nor kept) for the log.
        const std::size_t captured = std::min(request.body.size(), kBodyCaptureLimit);
        auto preview = preview_body(std::string_view(request.body).substr(0, captured), captured, request.body.size(),
                                    type ? *type : "");
        e.requestBody = std::move(preview.text);
        e.requestBodyNote = std::move(preview.note);
      }
    }
  }
  e.operation = request_operation(request, raw_query);
  e.method = request.method;
  if (const std::string* value = find_header(request.headers, "amz-sdk-request")) e.attempt = attempt_number(*value);
  if (const std::string* value = find_header(request.headers, "amz-sdk-invocation-id")) e.invocationId = *value;
  e.requestHeaders.reserve(request.headers.size());
  for (const auto& [name, value] : request.headers) e.requestHeaders.push_back(redact_header(name, value));
  return e;
}

}  // namespace calderix::aws
