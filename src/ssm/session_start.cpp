#include "ssm/session_start.hpp"

#include <boost/url/parse.hpp>

#include "aws/failure_class.hpp"
#include "aws/call.hpp"
#include "aws/client.hpp"
#include "aws/fault_text.hpp"
#include "aws/http/proxy.hpp"
#include "aws/http/sigv4.hpp"
#include "core/with_timeout.hpp"
#include "ssm/agent_message.hpp"
#include "ssm/session_stream.hpp"
#include "ssm/ssm_texts.hpp"
#include "ssm/tls_client_config.hpp"
#include "ssm/websocket_channel.hpp"

namespace calderix::ssm {

namespace {

using Class = SessionStartError::Class;

SessionStartError failure(Class kind, const char* text) { return {kind, text}; }

// Bytes 0 to 8, 10 to 31 and 127 may not stand in a header value; a tab may.
bool clean_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 32 && b != '\t') || b == 127;
  });
}

bool is_token_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool valid_header_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), is_token_char);
}

// The upgrade target of a stream URL, or none when it is not a usable wss:// address.
std::optional<WebSocketTarget> target_of(const std::string& url, aws::HttpRequest& signing) {
  const auto parsed = boost::urls::parse_uri(url);
  if (!parsed || parsed->scheme() != "wss" || !parsed->has_authority() || parsed->encoded_host().empty()) {
    return std::nullopt;
  }
  WebSocketTarget target;
  target.host = parsed->host_address();
  if (target.host.size() > 2 && target.host.front() == '[') target.host = target.host.substr(1, target.host.size() - 2);
  target.port = parsed->has_port() ? std::string(parsed->port()) : "443";
  target.authority = std::string(parsed->encoded_host_and_port());
  target.target = std::string(parsed->encoded_path().empty() ? "/" : parsed->encoded_path());
  if (parsed->has_query()) target.target += "?" + std::string(parsed->encoded_query());

  signing.method = "GET";
  signing.scheme = "https";
  signing.host = parsed->encoded_host();
  signing.port = parsed->has_port() ? static_cast<int>(parsed->port_number()) : 0;
  signing.path = std::string(parsed->encoded_path().empty() ? "/" : parsed->encoded_path());
  for (const auto& param : parsed->params()) signing.query.emplace_back(param.key, param.has_value ? param.value : "");
  return target;
}

// A string member of an answer; empty when it is absent or not a string.
std::string string_field(const Json& answer, const char* name) {
  const auto it = answer.find(name);
  return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string opening_frame(const std::string& token) {
  Json frame = {{"ClientId", uuid_text(random_uuid())},
                {"ClientVersion", "1.3.0.0"},
                {"MessageSchemaVersion", "1.0"},
                {"RequestId", uuid_text(random_uuid())},
                {"TokenValue", token}};
  return frame.dump();
}

SessionStartError session_start_error(const aws::Outcome& failed) {
  const std::string text = failed.failure.value_or(texts::kNotAuthenticated);
  const bool sign_in = failed.sign_in || !failed.failure;
  if (failed.code == "InvalidDocument" || failed.code == "InvalidDocumentOperation" ||
      failed.code == "AccessDeniedException") {
    return {Class::Final, text};
  }
  if (failed.code == "TargetNotConnected") return {Class::Retry, text};
  // Credentials AWS refused that signing in does not mend (access keys, the environment's, a
  // credential_process's): asking again with them is refused again; their sentence says what to do.
  if (!sign_in && aws::classify_code(failed.code) == aws::FailureClass::SignedOut) return {Class::Final, text};
  return {sign_in ? Class::SignInNeeded : Class::Retry, text};
}

Task<ChannelResult> open_data_channel(std::string stream_url, std::string token, const StartRequest& request) {
  aws::HttpRequest signing;
  auto target = target_of(stream_url, signing);
  if (!target) co_return failure(Class::Final, texts::kBadStreamUrl);

  const auto& config = request.ssm->config();
  if (stream_url.find("X-Amz-Signature=") == std::string::npos) {
    if (!config.credentials) {
      co_return SessionStartError{Class::SignInNeeded, aws::sign_in_text(config.profile, aws::SsoTokenState::Unknown)};
    }
    std::optional<aws::Credentials> credentials;
    std::exception_ptr credentials_failure;
    try {
      credentials = co_await config.credentials->credentials();
    } catch (...) {
      credentials_failure = std::current_exception();
    }
    if (!credentials) {
      // Only a needed sign-in waits for one; any other cause is told as it is.
      auto told = aws::credential_failure_text(credentials_failure, config.profile);
      const bool sign_in = !told || aws::classify_failure(credentials_failure) == aws::FailureClass::SignedOut;
      const std::string text = told.value_or(aws::sign_in_text(config.profile, aws::SsoTokenState::Unknown));
      co_return SessionStartError{sign_in ? Class::SignInNeeded : Class::Final, text};
    }
    try {
      aws::SigningParams params;
      params.service = "ssmmessages";
      params.region = config.region;
      params.time = config.timers.clock->wall_now();
      params.payload_hash = std::string(aws::kEmptySha256);
      aws::sign_request(signing, *credentials, params);
    } catch (...) {
      co_return failure(Class::Retry, texts::kCannotSign);
    }
    for (const auto& [name, value] : signing.headers) {
      if (!valid_header_name(name) || !clean_header_value(value)) co_return failure(Class::Retry, texts::kCannotSign);
      if (name != "host") target->headers.emplace_back(name, value);
    }
  }

  // The route and the trust of the AWS requests: the proxy the environment names for the stream
  // host, and the profile's CA bundle beside the system's roots.
  const int port = std::atoi(target->port.c_str());
  target->proxy = aws::proxy_route(config.env ? *config.env : aws::process_environment(), "https", target->host, port).url;
  target->proxy_reach = request.timings.proxy_reach_limit;
  // The payload digests are checked beside the session, which so has less to do per message.
  target->check_binary = agent_digest_matches;
  auto tls = build_tls_client_config(config.ca_bundle, config.ca_bundle_setting);
  if (auto* text = std::get_if<std::string>(&tls)) co_return SessionStartError{Class::Final, *text};
  bool certificate_refused = false;
  std::optional<aws::AwsError> proxy_failure;
  auto channel = co_await connect_websocket(std::move(*target), std::get<0>(std::move(tls)),
                                            request.timings.connect_limit, request.timings.max_message,
                                            &certificate_refused, &proxy_failure);
  if (!channel && proxy_failure) {
    // The proxy's answer, in the sentence every family gives it. A login refused, a tunnel
    // refused or a proxy URL the channel cannot speak to is not tried again by a reconnect; a
    // proxy out of reach, closing or slow may be.
    const aws::AwsFault fault = proxy_failure->fault();
    const Class kind = fault == aws::AwsFault::ProxyLogin || fault == aws::AwsFault::ProxyRefused ||
                               fault == aws::AwsFault::ProxyScheme
                           ? Class::Final
                           : Class::Retry;
    co_return SessionStartError{kind, aws::transport_fault_text(*proxy_failure, texts::kChannelAction).value_or(texts::kChannelNetwork)};
  }
  if (!channel) co_return failure(Class::Retry, certificate_refused ? texts::kChannelCertificate : texts::kChannelNetwork);
  // The opening frame is the one text frame of the channel.
  if (!co_await channel->write_text(opening_frame(token))) co_return failure(Class::Retry, texts::kChannelOpen);
  co_return std::move(channel);
}

Task<StartResult<StartedSession>> start_ssm_session(const StartRequest& request) {
  Json parameters = Json::object();
  for (const auto& [name, value] : request.parameters) parameters[name] = Json::array({value});
  Json params = {{"Target", request.instance_id}, {"DocumentName", request.document_name}, {"Parameters", parameters}};
  const auto answer = co_await aws::try_call(*request.ssm, "StartSession", std::move(params), texts::kStartAction,
                                             texts::start_codes());
  if (!answer.ok()) co_return session_start_error(answer);
  const std::string id = string_field(answer.value, "SessionId"), token = string_field(answer.value, "TokenValue"),
                    url = string_field(answer.value, "StreamUrl");
  if (id.empty() || token.empty() || url.empty()) co_return failure(Class::Retry, texts::kNoDataChannel);
  auto channel = co_await open_data_channel(url, token, request);
  if (auto* error = std::get_if<SessionStartError>(&channel)) {
    co_await terminate_session_id(*request.ssm, id);
    co_return *error;
  }
  co_return StartedSession{id, std::get<0>(std::move(channel))};
}

Task<ChannelResult> resume_ssm_session(const StartRequest& request, std::string session_id) {
  Json params = {{"SessionId", std::move(session_id)}};  // built apart: GCC 12 mishandles braced lists in co_await
  const auto answer = co_await aws::try_call(*request.ssm, "ResumeSession", std::move(params), texts::kStartAction,
                                             texts::start_codes());
  if (!answer.ok()) co_return session_start_error(answer);
  std::string token = string_field(answer.value, "TokenValue"), url = string_field(answer.value, "StreamUrl");
  if (token.empty() || url.empty()) co_return failure(Class::Retry, texts::kResumedWithoutChannel);
  co_return co_await open_data_channel(std::move(url), std::move(token), request);
}

Task<void> terminate_session_id(const aws::ServiceClient& ssm, std::string session_id) {
  Json params = {{"SessionId", std::move(session_id)}};
  (void)co_await aws::try_call(ssm, "TerminateSession", std::move(params), texts::kTerminateAction);
}

Task<void> terminate_ssm_session(SessionHandle& handle) {
  // The flag goes out on the data channel before the call that ends the session, which closes
  // the channel: the loop lets `written` go once it has.
  auto [written, sent] = Mailbox<bool>::make();
  if (handle.commands.send(Terminate{std::move(written)})) {
    (void)co_await with_timeout(sent->receive(), handle.close_limit);
  }
  co_await terminate_session_id(*handle.ssm, handle.shared->current_session_id());
}

}  // namespace calderix::ssm
