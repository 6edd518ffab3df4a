/*
 * Moves one request and its answer at a time over a broker stream, and takes a newly tunnelled
 * stream through TLS, version discovery and SASL until it can serve requests. The steps share the
 * BrokerConnection record and must run in that order: start_connection fills the version table,
 * and authenticate_msk_iam negotiates its own requests from it. Both go through timed, which adds
 * a deadline to round_trip, and that ends in round_trip_bytes, where framing, the size cap and the
 * correlation check live. Failures leave as KafkaErrors, and a connection that fails while opening
 * is destroyed with the exception.
 */
#include "kafka/broker_connection.hpp"
#include <map>

#include "aws/failure_class.hpp"
#include "aws/credentials/credentials_provider.hpp"
#include "aws/http/sigv4.hpp"
#include "core/json/json.hpp"
#include "core/text/ascii.hpp"
#include "core/with_timeout.hpp"
#include "kafka/kafka_messages.hpp"
#include "ssm/tls_client_config.hpp"

namespace calderix::kafka {

namespace {

// Upper version bounds passed to negotiate_api_version along with the broker's advertised ranges;
// raising one requires that the request type can encode and decode the newer version.
constexpr std::int16_t kSaslHandshakeMax = 1;
constexpr std::int16_t kSaslAuthenticateMax = 2;

// A round trip raced against the exchange limit.
template <class Request>
Task<typename Request::Response> timed(BrokerConnection& c, const Request& request, std::int16_t version,
                                       std::chrono::milliseconds limit) {
  auto exchange = round_trip(c, request, version);
  auto answer = co_await with_timeout(std::move(exchange), limit);
  // An empty result means the limit passed, perhaps with a frame half sent or an answer still to
  // come. The stream is then no longer in step, so the connection must not carry another request.
  if (!answer) throw kafka_connection_error(texts::kNoAnswerInTime);
  co_return std::move(*answer);
}

}  // namespace

std::int32_t next_correlation(BrokerConnection& c) {
  // The addition is done unsigned because signed overflow is undefined: after 2147483647 comes
  // -2147483648. The counter starts at 0, so the first id is 1.
  c.correlation = static_cast<std::int32_t>(static_cast<std::uint32_t>(c.correlation) + 1u);
  return c.correlation;
}

std::string request_frame(std::int16_t api_key, std::int16_t version, std::int32_t correlation_id,
                          bool flexible_header, std::string_view body) {
  // The sizes for a classic header are 2 + 2 + 4 bytes plus a 2-byte length and the 8 letters of
  // the client id, 18 in all; the flexible form adds one zero byte for an empty tag section.
  Writer header;
  header.i16(api_key);
  header.i16(version);
  header.i32(correlation_id);
  header.string(kClientId);  // classic nullable string in every header version
  if (flexible_header) header.uvarint(0);
  std::size_t n = header.buffer().size() + body.size();
  std::string frame;
  frame.reserve(4 + n);
  Writer length;
  // The length counts header and body but not its own 4 bytes: a classic header of 18 bytes with
  // an empty body gives 18 here and a frame of 22 bytes.
  length.i32(static_cast<std::int32_t>(n));
  frame += length.buffer();
  frame += header.buffer();
  frame += body;
  return frame;
}

Task<std::string> round_trip_bytes(BrokerConnection& c, std::int32_t id, std::int16_t api_key, std::int16_t version,
                                   bool request_flexible, bool response_flexible, std::string body) {
  if (!c.stream) throw kafka_connection_error(texts::kConnectionLost);
  {
    // The frame holds its own copy of the body and is released at the end of this block, so it
    // does not stay in memory while the answer is awaited.
    auto frame = request_frame(api_key, version, id, request_flexible, body);
    body.clear();
    co_await c.stream->write_all(frame);
  }
  char prefix[4];
  co_await c.stream->read_exact(prefix, 4);
  std::uint32_t length = 0;
  // Big-endian: bytes 0, 0, 1, 2 give 258. Without the cast to unsigned char, a byte of 0x80 or
  // more could be sign-extended and overwrite the higher bits.
  for (char b : prefix) length = (length << 8) | static_cast<unsigned char>(b);
  // Checked before the allocation, so a bad prefix cannot ask for gigabytes. A length negative on
  // the wire reads as a huge unsigned number and is refused here too; exactly kResponseCap still
  // passes.
  if (length > kResponseCap) throw kafka_connection_error(texts::kResponseTooLarge);
  std::string response(length, '\0');
  if (length > 0) co_await c.stream->read_exact(response.data(), length);
  std::size_t header_size = 0;
  std::int32_t answered = 0;
  try {
    Reader r(response, true);
    answered = r.i32();
    if (response_flexible) r.tags();
    header_size = r.position();
  } catch (const CodecError&) {
    throw kafka_connection_error(texts::kUnreadableResponse);
  }
  // With one request in flight, the next answer must carry the id just sent; anything else means
  // the stream is out of step.
  if (answered != id) throw kafka_connection_error(texts::kOutOfOrder);
  // Drops the 4-byte id, and the tag section if there was one, so that the caller decodes from the
  // first byte of the body.
  response.erase(0, header_size);
  co_return response;
}

Task<std::unique_ptr<BrokerConnection>> start_connection(std::unique_ptr<BrokerStream> stream,
                                                         std::chrono::milliseconds limit, const Clock& clock) {
  auto connection = std::make_unique<BrokerConnection>();
  connection->last_used = clock.steady_now();
  connection->stream = std::move(stream);
  ApiVersionsRequest request;
  // Version 0 is fixed because the version table is still empty and there is nothing to negotiate
  // from.
  auto answer = co_await timed(*connection, request, 0, limit);
  connection->last_used = clock.steady_now();
  if (answer.error_code != 0) throw kafka_error_text(answer.error_code, "the cluster");
  for (const auto& key : answer.api_keys) connection->versions[key.api_key] = {key.min_version, key.max_version};
  co_return connection;
}

std::string build_msk_iam_payload(const std::string& host, const std::string& region,
                                  const aws::Credentials& credentials, std::chrono::system_clock::time_point when) {
  try {
    aws::HttpRequest request;
    request.method = "GET";
    request.host = host;
    request.path = "/";
    request.query.emplace_back("Action", "kafka-cluster:Connect");
    request.headers.emplace_back("host", host);
    aws::SigningParams params;
    params.service = "kafka-cluster";
    params.region = region;
    params.time = when;
    // Presigning adds its parameters to request.query, which the loop below reads, so it has to
    // come first. The signature is valid for 900 seconds.
    aws::presign_request(request, credentials, params, std::chrono::seconds(900));
    std::map<std::string, std::string> members{{"version", "2020_10_22"},
                                               {"host", host},
                                               {"user-agent", kClientId},
                                               {"action", "kafka-cluster:Connect"}};
    for (const auto& [name, value] : request.query) {
      auto lower = ascii_lower(name);
      // Only the signing parameters are copied, under lower-case names such as x-amz-date. The
      // Action parameter does not match the prefix; it is already present as "action".
      if (lower.rfind("x-amz-", 0) == 0) members[lower] = value;
    }
    Json payload = Json::object();
    for (const auto& [name, value] : members) payload[name] = value;  // ascending byte order
    return payload.dump();
  } catch (...) {
    throw kafka_fatal_error(texts::kCouldNotSign);
  }
}

Task<void> authenticate_msk_iam(BrokerConnection& c, const std::string& host, const std::string& region,
                                std::shared_ptr<aws::CredentialsProvider> credentials, std::chrono::milliseconds limit,
                                const Clock& clock) {
  if (!credentials) throw kafka_fatal_error(texts::kNotAuthenticated);
  std::optional<aws::Credentials> keys;
  std::exception_ptr keys_failure;
  try {
    keys = co_await credentials->credentials();
  } catch (...) {
    keys_failure = std::current_exception();
  }
  if (!keys) {
    throw kafka_fatal_error(aws::credential_failure_text(keys_failure, "").value_or(texts::kNotAuthenticated));
  }
  // The payload is built before anything is sent, so a credential or signing failure surfaces
  // without starting a SASL exchange.
  SaslAuthenticateRequest authenticate{build_msk_iam_payload(host, region, *keys, clock.wall_now())};
  keys.reset();

  auto handshake_version = negotiate_api_version(c.versions, SaslHandshakeRequest::kApiKey, kSaslHandshakeMax);
  SaslHandshakeRequest handshake{"AWS_MSK_IAM"};
  auto offered = co_await timed(c, handshake, handshake_version, limit);
  c.last_used = clock.steady_now();
  if (offered.error_code != 0) throw kafka_fatal_error(texts::kNoIamMechanism);

  auto version = negotiate_api_version(c.versions, SaslAuthenticateRequest::kApiKey, kSaslAuthenticateMax);
  auto answer = co_await timed(c, authenticate, version, limit);
  c.last_used = clock.steady_now();
  if (answer.error_code != 0) throw kafka_fatal_error(texts::kCredentialsRejected);
  // Renewal falls at four fifths of the session: 900000 ms gives 720000 ms, 12 minutes from now.
  // Dividing first keeps a large lifetime from overflowing. With zero or less no renewal is set,
  // and checkout_connection then never closes the connection on that ground.
  if (answer.session_lifetime_ms > 0)
    c.renewal = clock.steady_now() + std::chrono::milliseconds(answer.session_lifetime_ms / 5 * 4);
}

Task<std::unique_ptr<BrokerConnection>> open_broker_connection(ssm::LocalStream owned, std::string host, std::string region,
                                                               std::shared_ptr<aws::CredentialsProvider> credentials,
                                                               std::chrono::milliseconds exchange_limit,
                                                               const Clock& clock) {
  if (!valid_server_name(host)) throw kafka_fatal_error(texts::kHostNotValid);
  auto config = ssm::build_tls_client_config();
  if (auto* text = std::get_if<std::string>(&config)) throw kafka_fatal_error(*text);
  // The string alternative was ruled out above, so the variant holds the TLS configuration.
  auto tls_config = std::get<0>(config);
  auto handshake = BrokerStream::tls(owned.release(), std::move(tls_config), host);
  // The TLS handshake is not under exchange_limit; the pool bounds the opening as a whole with its
  // own opening limit.
  auto stream = co_await std::move(handshake);
  auto start = start_connection(std::move(stream), exchange_limit, clock);
  auto connection = co_await std::move(start);
  auto authentication = authenticate_msk_iam(*connection, host, region, std::move(credentials), exchange_limit, clock);
  co_await std::move(authentication);
  co_return connection;
}

}  // namespace calderix::kafka
