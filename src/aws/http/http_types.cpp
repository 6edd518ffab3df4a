/*
 * Looks up and edits headers by name, ignoring ASCII case, and builds a request's URL text. url()
 * joins authority() and encoded_query(); the query is percent-encoded here, while the path goes in
 * as it stands.
 */
#include "aws/http/http_types.hpp"

#include "core/text/ascii.hpp"
#include "core/text/percent.hpp"

namespace calderix::aws {

const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (ascii_iequals(k, name)) return &v;
  }
  return nullptr;
}

// Overwrites the first match where it stands and keeps its spelling, so header order holds; a new
// name goes last.
void set_header(Headers& headers, std::string_view name, std::string value) {
  for (auto& [k, v] : headers) {
    if (ascii_iequals(k, name)) {
      v = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

void remove_header(Headers& headers, std::string_view name) {
  std::erase_if(headers, [&](const auto& kv) { return ascii_iequals(kv.first, name); });
}

std::string HttpRequest::authority() const {
  // For https, port 443 or 0 gives the host alone and 8443 gives "host:8443".
  bool default_port = port == 0 || (scheme == "https" && port == 443) || (scheme == "http" && port == 80);
  return default_port ? host : host + ":" + std::to_string(port);
}

std::string HttpRequest::encoded_query() const {
  std::string out;
  for (const auto& [k, v] : query) {
    if (!out.empty()) out.push_back('&');
    out += percent_encode(k);
    out.push_back('=');
    out += percent_encode(v);
  }
  return out;
}

std::string HttpRequest::url() const {
  std::string out = scheme + "://" + authority() + (path.empty() ? "/" : path);
  std::string q = encoded_query();
  if (!q.empty()) out += "?" + q;
  return out;
}

}  // namespace calderix::aws
