// What the network log and the refusal check read off a request as it goes on the wire: the
// signing scope, the operation, whether its bodies must stay hidden, the attempt number, and
// the log entry that records it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "aws/http/http_types.hpp"
#include "aws/network_log/network_log_entry.hpp"

namespace calderix::aws {

struct SigningScope {
  std::string service;
  std::string region;
};

// The value of the first "&"-separated pair named exactly `name`, with "%2F" read as "/".
std::optional<std::string> find_form_param(std::string_view text, std::string_view name);

// From the authorization header's Credential=, else the query's X-Amz-Credential: a scope
// reads key id, date, region, service, "aws4_request".
std::optional<SigningScope> signing_scope(const std::string* authorization, std::optional<std::string_view> raw_query);

// The text after the first "?" of the URL, or none.
std::optional<std::string> raw_query_of(std::string_view url);

// X-Amz-Target's last part, else the query's Action, else a form body's Action.
std::optional<std::string> request_operation(const HttpRequest& request, std::optional<std::string_view> raw_query);

// The attempt number of an "amz-sdk-request" value ("attempt=2; max=3").
std::optional<std::uint32_t> attempt_number(std::string_view value);

// Bodies of calls that may carry credentials or secret values are never recorded. Gives the
// note that stands in for them, or none when the request may be shown.
std::optional<std::string> hidden_note(std::string_view host, const std::optional<SigningScope>& scope,
                                       const std::string* target);

// The entry of a request as captured (state "pending"); id, rev and startedAt are the caller's.
// hidden: set to whether its bodies are hidden (the response side follows it).
NetworkLogEntry capture_request(const HttpRequest& request, std::optional<std::string>& hidden);

}  // namespace calderix::aws
