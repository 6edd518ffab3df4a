// One broker connection and what runs on it: the length-prefixed frame with its request and
// response headers, one request round trip per API (correlation ids 1, 2, 3 ... per
// connection, answers capped at 64 MiB), and the opening of a connection: TLS over the tunnel
// stream, ApiVersions at version 0, then SASL AWS_MSK_IAM. The authentication payload is a
// secret and is never logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/runtime.hpp"
#include "kafka/broker_stream.hpp"
#include "kafka/kafka_codec.hpp"
#include "kafka/kafka_error.hpp"
#include "kafka/kafka_texts.hpp"
#include "ssm/session_stream.hpp"

namespace calderix::aws {
class CredentialsProvider;
struct Credentials;
}  // namespace calderix::aws

namespace calderix::kafka {

inline constexpr std::uint32_t kResponseCap = 67'108'864;
inline constexpr char kClientId[] = "calderix";

struct BrokerConnection {
  std::chrono::steady_clock::time_point last_used{};
  std::optional<std::chrono::steady_clock::time_point> renewal;
  std::unique_ptr<BrokerStream> stream;
  ApiVersionTable versions;
  std::int32_t correlation = 0;
};

// The frame of one request: length, header (version 2 with tagged fields when flexible), body.
std::string request_frame(std::int16_t api_key, std::int16_t version, std::int32_t correlation_id,
                          bool flexible_header, std::string_view body);

// Advances the connection's correlation counter (wrapping) and answers the new id.
std::int32_t next_correlation(BrokerConnection& connection);

// Sends the encoded body and answers the response body that follows the response header.
// Throws the round-trip sentences as KafkaErrors.
// The response header has tagged fields when response_flexible (never for ApiVersions).
Task<std::string> round_trip_bytes(BrokerConnection& connection, std::int32_t correlation_id, std::int16_t api_key,
                                   std::int16_t version, bool request_flexible, bool response_flexible, std::string body);

// One round trip of a request type at the given version.
template <class Request>
Task<typename Request::Response> round_trip(BrokerConnection& connection, const Request& request,
                                            std::int16_t version) {
  bool flexible = version >= Request::kFirstFlexible;
  std::int32_t id = next_correlation(connection);  // used up even when encoding fails
  std::string body;
  try {
    Writer w(flexible);
    request.encode(w, version);
    body = w.take();
  } catch (const CodecError&) {
    throw kafka_fatal_error(texts::kCouldNotEncode);
  }
  bool response_flexible = flexible && Request::kApiKey != 18;
  auto bytes =
      co_await round_trip_bytes(connection, id, Request::kApiKey, version, flexible, response_flexible, std::move(body));
  try {
    Reader r(bytes, flexible);
    co_return Request::Response::decode(r, version);
  } catch (const CodecError&) {
    throw kafka_connection_error(texts::kUnreadableResponse);
  }
}

// Steps after the stream exists: the record, then ApiVersions v0 under the exchange limit.
Task<std::unique_ptr<BrokerConnection>> start_connection(std::unique_ptr<BrokerStream> stream,
                                                         std::chrono::milliseconds limit, const Clock& clock);

// The MSK IAM payload: compact JSON, keys in byte order; or kCouldNotSign.
std::string build_msk_iam_payload(const std::string& host, const std::string& region,
                                  const aws::Credentials& credentials, std::chrono::system_clock::time_point when);

// SaslHandshake and SaslAuthenticate with the payload; sets the session renewal time.
Task<void> authenticate_msk_iam(BrokerConnection& connection, const std::string& host, const std::string& region,
                                std::shared_ptr<aws::CredentialsProvider> credentials, std::chrono::milliseconds limit,
                                const Clock& clock);

// The whole opening over a tunnel stream (or any connected socket): server name check, TLS, ApiVersions, SASL.
Task<std::unique_ptr<BrokerConnection>> open_broker_connection(ssm::LocalStream stream, std::string host, std::string region,
                                                               std::shared_ptr<aws::CredentialsProvider> credentials,
                                                               std::chrono::milliseconds exchange_limit,
                                                               const Clock& clock);

}  // namespace calderix::kafka
