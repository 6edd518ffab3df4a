/*
 * Opens a long-lived AWS answer stream: it builds the request, signs it if there are credentials,
 * sends it once and hands over the transfer when the status is 2xx. Any other status is turned
 * into an exception after a bounded read of the body. The steps depend on their order: host, path,
 * body and headers must be final before signing, and the observer must see the request before it
 * is moved into the transfer.
 */
#include "aws/stream_call.hpp"

#include "aws/endpoints.hpp"
#include "aws/http/sigv4.hpp"
#include "aws/protocol/protocol.hpp"

namespace calderix::aws {

namespace {
// An error answer's body is read for its code and message, never more than this.
constexpr std::size_t kErrorBodyLimit = 1u << 20;
}  // namespace

// The client, params and both views are held by reference across suspension points, so the caller
// must keep them alive until the task completes.
Task<std::unique_ptr<StreamTransfer>> open_event_stream(const ServiceClient& client, std::string_view operation,
                                                        const Json& params, std::string_view host_prefix) {
  const SdkConfig& config = client.config();
  const ServiceInfo& service = client.service();
  Endpoint ep = resolve_endpoint(config, service);
  HttpRequest request;
  request.scheme = ep.scheme;
  // With the prefix "stream-", a resolved host "logs.example" becomes "stream-logs.example". This
  // comes before signing because the signature covers the host.
  request.host = ep.overridden ? ep.host : std::string(host_prefix) + ep.host;
  request.port = ep.port;
  request.path = ep.base_path + "/";
  request.context = RequestContext{config.profile, config.region_text.value_or(config.region)};
  build_rpc_request(request, service, operation, params);
  set_header(request.headers, "user-agent", "calderix/0.1 aws-client");

  const Clock& clock = config.timers.clock ? *config.timers.clock : system_clock();
  ClockSkew& skew = config.skew ? *config.skew : process_clock_skew();
  CredentialOrigin origin;
  // Without a provider, or with an empty access key, the request goes out unsigned; `origin` is
  // kept outside this block for the error path below.
  if (config.credentials) {
    Credentials creds = co_await config.credentials->credentials();
    origin = creds.origin;
    if (!creds.access_key_id.empty()) {
      SigningParams signing;
      signing.service = std::string(service.signing_name);
      signing.region = ep.signing_region;
      // AWS refuses signatures whose time is too far from its own, so the known skew is added to
      // the local clock.
      signing.time = clock.wall_now() + skew.get();
      sign_request(request, creds, signing);
    }
  }

  // The HTTP client lends its settings and hooks here; the sending is done by StreamTransfer.
  auto http = config.http ? config.http : default_http_client();
  StreamOptions options;
  options.connect_timeout = http->settings().connect_timeout;
  options.proxy_tunnel_timeout = http->settings().proxy_tunnel_timeout;
  options.head_timeout = http->settings().read_timeout;
  options.ca_bundle = config.ca_bundle;
  // The proxy is chosen for the final host, prefix included, so exclusions by host name apply to
  // the address really called.
  options.proxy = proxy_route(config.env ? *config.env : process_environment(), request.scheme, request.host, request.port);
  std::shared_ptr<AttemptObserver> observer;
  if (auto hooks = http->hooks()) observer = hooks->request_built(request);

  auto transfer = co_await StreamTransfer::open(std::move(request), options, std::move(observer));
  if (transfer->status() >= 200 && transfer->status() < 300) co_return transfer;
  HttpResponse answer;
  answer.status = transfer->status();
  answer.headers = transfer->headers();
  // Reads at most 1 << 20 = 1,048,576 bytes, so a huge or endless error body can't fill memory.
  answer.body = co_await transfer->rest(kErrorBodyLimit);
  if (auto error = response_error(service.protocol, answer)) {
    throw error->with_service(service.signing_name).with_profile(config.profile).with_credential_origin(origin);
  }
  // Reached when the status is outside 200 to 299 but response_error made no error of it; the
  // caller still gets an exception and not an unusable stream.
  throw AwsError(AwsErrorKind::Response, "unexpected answer status " + std::to_string(answer.status), {},
                 answer.status);
}

}  // namespace calderix::aws
