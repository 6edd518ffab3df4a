// One HTTP request and response as the AWS client layer sees them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aws/denied_action.hpp"

namespace calderix::aws {

using Headers = std::vector<std::pair<std::string, std::string>>;
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// Finds a header by name, ignoring ASCII case. Null when absent.
const std::string* find_header(const Headers& headers, std::string_view name);
void set_header(Headers& headers, std::string_view name, std::string value);
void remove_header(Headers& headers, std::string_view name);

// A request body read piece by piece (an upload from a file). read fills at most len bytes of
// buf and returns how many it wrote, 0 at the end. It runs on a blocking-pool thread.
struct BodySource {
  std::function<size_t(char* buf, size_t len)> read;
  std::optional<std::uint64_t> length;
  // Puts the source back at its start so the request can be retried; false when it cannot.
  std::function<bool()> rewind;
};

struct HttpRequest {
  std::string method = "GET";
  std::string scheme = "https";
  std::string host;      // without port
  int port = 0;          // 0: the scheme's default
  std::string path = "/";  // as sent on the wire: already percent-encoded
  QueryParams query;     // decoded names and values, in order
  Headers headers;
  std::string body;      // the body when held in memory
  std::shared_ptr<BodySource> stream;  // set for streamed bodies; body is then ignored
  RequestContext context;  // the profile and region text of the command that makes the request

  // "host" or "host:port" when the port is not the scheme's default.
  std::string authority() const;
  // scheme://authority/path?query with names and values percent-encoded.
  std::string url() const;
  std::string encoded_query() const;
};

// Called with each piece of a response body as it arrives, on a blocking-pool thread.
// Return false to stop reading (the transfer is then dropped).
using BodySink = std::function<bool(std::string_view chunk)>;

struct HttpResponse {
  int status = 0;
  Headers headers;
  std::string body;  // empty when the body went to a sink
};

}  // namespace calderix::aws
