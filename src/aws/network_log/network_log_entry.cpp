/*
 * Prices an entry for the log's budget and writes it as JSON. Both JSON forms go through
 * write_entry, so they have the same keys and differ only in headers and bodies. The log adds and
 * subtracts entry_cost, so it must depend on nothing but the entry's own content.
 */
#include "aws/network_log/network_log_entry.hpp"

#include "core/json/json.hpp"

namespace calderix::aws {

namespace {

std::uint64_t text_cost(const std::optional<std::string>& text) { return text ? text->size() : 0; }

// A header "host" with the value "abc" costs 48 + 4 + 3 = 55.
std::uint64_t headers_cost(const LogHeaders& headers) {
  std::uint64_t cost = 0;
  for (const auto& [name, value] : headers) cost += 48 + name.size() + value.size();
  return cost;
}

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// A list of pairs keeps the order and repeated names, which an object keyed by name would lose.
Json headers_json(const LogHeaders& headers) {
  Json out = Json::array();
  for (const auto& [name, value] : headers) out.push_back(Json::array({name, value}));
  return out;
}

Json write_entry(const NetworkLogEntry& e, bool whole) {
  static const LogHeaders kNone;
  static const std::optional<std::string> kNoBody;
  Json j = Json::object();
  j["id"] = e.id;
  j["rev"] = e.rev;
  j["startedAt"] = e.startedAt;
  j["method"] = e.method;
  j["url"] = e.url;
  j["host"] = e.host;
  j["path"] = e.path;
  j["query"] = or_null(e.query);
  j["service"] = or_null(e.service);
  j["region"] = or_null(e.region);
  j["operation"] = or_null(e.operation);
  j["attempt"] = or_null(e.attempt);
  j["invocationId"] = or_null(e.invocationId);
  j["requestHeaders"] = headers_json(whole ? e.requestHeaders : kNone);
  j["requestBody"] = or_null(whole ? e.requestBody : kNoBody);
  j["requestBodyNote"] = or_null(e.requestBodyNote);
  j["requestSize"] = or_null(e.requestSize);
  j["state"] = e.state;
  j["status"] = or_null(e.status);
  j["requestId"] = or_null(e.requestId);
  j["ttfbMs"] = or_null(e.ttfbMs);
  j["durationMs"] = or_null(e.durationMs);
  j["responseHeaders"] = headers_json(whole ? e.responseHeaders : kNone);
  j["responseBody"] = or_null(whole ? e.responseBody : kNoBody);
  j["responseBodyNote"] = or_null(e.responseBodyNote);
  j["responseSize"] = e.responseSize;
  j["error"] = or_null(e.error);
  return j;
}

}  // namespace

std::uint64_t entry_cost(const NetworkLogEntry& e) {
  std::uint64_t cost = 520 + e.method.size() + e.url.size() + e.host.size() + e.path.size();
  // Pointers, because a braced list of the optionals themselves would copy every body. A text
  // field added to the entry must be listed here, or the budget does not see it.
  for (const auto* text : {&e.query, &e.service, &e.region, &e.operation, &e.invocationId, &e.requestBody,
                           &e.requestBodyNote, &e.requestId, &e.responseBody, &e.responseBodyNote, &e.error}) {
    cost += text_cost(*text);
  }
  return cost + headers_cost(e.requestHeaders) + headers_cost(e.responseHeaders);
}

Json entry_json(const NetworkLogEntry& entry) { return write_entry(entry, true); }
Json entry_summary_json(const NetworkLogEntry& entry) { return write_entry(entry, false); }

}  // namespace calderix::aws
