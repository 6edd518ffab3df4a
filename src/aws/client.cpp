/*
 * Builds, signs and sends requests to AWS services and decides what happens when one fails. RPC
 * calls and REST requests take the same path: prepare settles the address, the method fills in the
 * request, and execute runs the attempt loop, which signs afresh for each attempt that has
 * credentials. Presigning shares the first step but signs a URL without sending it. The clock skew
 * outlives a single call: the loop corrects it, and later signatures, presigned ones included, use
 * it.
 */
#include "aws/client.hpp"

#include <random>

#include "core/text/ascii.hpp"
#include "core/text/hex.hpp"
#include "core/text/percent.hpp"
#include "core/text/time_text.hpp"
#include "aws/endpoints.hpp"
#include "aws/protocol/protocol.hpp"
#include "aws/http/retry.hpp"
#include "aws/http/sigv4.hpp"
#include "aws/protocol/xml_json.hpp"

namespace calderix::aws {

namespace {

// One generator per thread needs no lock. The value lies from 0 up to, but not including, 1.
double default_jitter() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  return std::uniform_real_distribution<double>(0.0, 1.0)(rng);
}

std::string invocation_id() {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  std::uniform_int_distribution<std::uint64_t> dist;
  // Shapes 16 random bytes, 32 hex digits, as a version 4 UUID. Counting from 0, digit 12 gives
  // way to the version "4" and digit 16 to the variant "a", which is why the pieces leave those
  // two out.
  std::string raw = hex_lower(std::string_view(reinterpret_cast<const char*>(std::array<std::uint64_t, 2>{dist(rng), dist(rng)}.data()), 16));
  return raw.substr(0, 8) + "-" + raw.substr(8, 4) + "-4" + raw.substr(13, 3) + "-a" + raw.substr(17, 3) + "-" + raw.substr(20, 12);
}

// Tells whether the bucket can stand as a single label in the host name. A dot is refused because
// a wildcard certificate covers just one label, so "my.bucket" is addressed in the path instead.
// The length test comes first, so front() and back() never meet an empty view.
bool dns_compatible_bucket(std::string_view bucket) {
  if (bucket.size() < 3 || bucket.size() > 63) return false;
  for (char c : bucket) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return bucket.front() != '-' && bucket.back() != '-';
}

struct Prepared {
  HttpRequest request;
  std::string signing_region;
  bool s3 = false;
};

// For bucket "photos" and path "a.txt", the host gets "photos." in front and the path is "/a.txt";
// in path style the host stays as it is and the path is "/photos/a.txt". The endpoint's base path
// precedes either. The bucket is percent-encoded here, the path is taken as given.
Prepared prepare(const SdkConfig& config, const ServiceInfo& service, std::string path, const std::string& bucket) {
  Endpoint ep = resolve_endpoint(config, service);
  Prepared p;
  p.s3 = &service == &services::s3 || service.signing_name == "s3";
  p.signing_region = ep.signing_region;
  p.request.scheme = ep.scheme;
  p.request.host = ep.host;
  p.request.port = ep.port;
  p.request.context = RequestContext{config.profile, config.region_text.value_or(config.region)};
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (!bucket.empty()) {
    // An overridden endpoint keeps its host, since a custom address need not resolve with a bucket
    // name in front.
    bool virtual_host = !ep.overridden && !config.s3_force_path_style && dns_compatible_bucket(bucket);
    if (virtual_host) {
      p.request.host = bucket + "." + p.request.host;
    } else {
      path = "/" + percent_encode(bucket) + path;
    }
  }
  p.request.path = ep.base_path + path;
  return p;
}

Task<void> default_sleep(std::chrono::milliseconds d) { co_await sleep_for(d); }

// Sends one logical request with the configuration's retry policy.
Task<HttpResponse> execute_attempts(const SdkConfig& config, const ServiceInfo& service, Prepared prepared,
                                    const CallOptions& options, bool check_200_body) {
  // At least one attempt is made, even for a setting of 0 or less. The call's own limit takes
  // precedence over the configured one.
  const int max_attempts = std::max(1, options.max_attempts.value_or(config.retry.max_attempts));
  const Clock& clock = config.timers.clock ? *config.timers.clock : system_clock();
  ClockSkew& skew = config.skew ? *config.skew : process_clock_skew();
  auto http = config.http ? config.http : default_http_client();
  // One id for the whole call: its attempts share it and differ in the amz-sdk-request header.
  const std::string invocation = invocation_id();
  // The call's deadline, on the configuration's clock so tests need not wait for it.
  const HttpSettings& limits = http->settings();
  // An answer streamed into a sink has no overall deadline, since its duration depends on its
  // size. A call_deadline of 0 turns the deadline off too.
  const bool bounded = !options.sink && limits.call_deadline.count() > 0;
  const auto deadline = clock.steady_now() + limits.call_deadline;
  auto time_left = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock.steady_now());
  };

  bool unknown_before = false;  // an attempt so far may have been acted on
  for (int attempt = 1;; ++attempt) {
    // Each attempt works on a copy, because signing changes the request and sending moves it away.
    // A streamed body may already have been read, so it must be rewound before a repeat.
    HttpRequest request = prepared.request;
    if (request.stream && attempt > 1 && (!request.stream->rewind || !request.stream->rewind())) {
      throw AwsError(AwsErrorKind::Construction, "the streamed request body cannot be sent again")
          .with_earlier_attempt_unknown(unknown_before);
    }
    set_header(request.headers, "amz-sdk-invocation-id", invocation);
    set_header(request.headers, "amz-sdk-request", fmt::format("attempt={}; max={}", attempt, max_attempts));
    set_header(request.headers, "user-agent", "calderix/0.1 aws-client");

    std::optional<Credentials> creds;
    // Asked for on each attempt, so that credentials renewed after the invalidate() below are
    // picked up. Without a provider, or with an empty access key id, the request goes out
    // unsigned.
    if (config.credentials) creds = co_await config.credentials->credentials();
    if (creds && !creds->access_key_id.empty()) {
      SigningParams params;
      params.service = std::string(service.signing_name);
      params.region = prepared.signing_region;
      params.time = clock.wall_now() + skew.get();
      params.s3 = prepared.s3;
      sign_request(request, *creds, params);
    }

    std::optional<AwsError> error;
    std::optional<HttpResponse> response;
    try {
      SendOptions send_options{options.timeout, options.sink, options.idle_timeout, options.cancel};
      send_options.ca_bundle = config.ca_bundle;
      send_options.ca_bundle_setting = config.ca_bundle_setting;
      send_options.proxy = proxy_route(config.env ? *config.env : process_environment(), request.scheme, request.host,
                                       request.port);
      if (bounded) {
        // At least 1 ms, because a timeout of 0 counts as none on the next line. With 30 s set and
        // 12 s left, the attempt gets 12 s.
        auto left = std::max(time_left(), std::chrono::milliseconds(1));
        if (send_options.timeout.count() == 0 || left < send_options.timeout) send_options.timeout = left;
      }
      response = co_await http->send(std::move(request), std::move(send_options));
      error = response_error(service.protocol, *response, check_200_body);
      if (error) error->with_service(service.signing_name);
    } catch (const AwsError& e) {
      error = e;
    }
    if (!error) co_return std::move(*response);
    // Where the refused credentials came from, for the sentence that tells how to mend them.
    if (creds) error->with_credential_origin(creds->origin);
    if (unknown_before) error->with_earlier_attempt_unknown();

    // AWS's clock, from its answer's Date, against the one the request was signed with.
    std::optional<std::chrono::milliseconds> server_offset;
    if (is_clock_skew_error(*error)) {
      std::chrono::system_clock::time_point server;
      // When send threw there is no response and so no Date, and server_offset stays empty.
      const std::string* date = response ? find_header(response->headers, "date") : nullptr;
      if (date && parse_time(*date, server)) {
        server_offset = std::chrono::duration_cast<std::chrono::milliseconds>(server - clock.wall_now());
        // A request signed five minutes or more away from AWS's time is refused for its time.
        if (std::chrono::abs(*server_offset - skew.get()) >= std::chrono::minutes(5)) {
          // The sign is reversed, so the fault carries how far the local clock is ahead: local
          // 12:10 against AWS's 12:00 gives an offset of -600 s and a fault value of 600.
          error->with_fault(AwsFault::ClockSkew,
                            -std::chrono::duration_cast<std::chrono::seconds>(*server_offset).count());
        }
      }
    }

    // The tests below can withdraw the retry but not grant one past the limit. Their order
    // matters: the guard for calls with effects comes before the clock and credential cases, so
    // neither of those can repeat a write that may have run.
    bool retry = attempt < max_attempts;
    if (options.cancel && options.cancel->load()) {
      retry = false;
    } else if (options.effects && !proves_not_acted_on(*error)) {
      retry = false;  // it may have run: a second copy would run it again
    } else if (is_clock_skew_error(*error)) {
      // Only a real difference of clocks is corrected and retried; a bad signature is final.
      const auto offset = server_offset.value_or(std::chrono::milliseconds::zero());
      if (std::chrono::abs(offset - skew.get()) > std::chrono::minutes(4)) {
        // Set even on the last attempt, so later calls sign with the corrected time. This does not
        // loop: with AWS 10 minutes behind, the skew goes from 0 to -10 minutes, and a second
        // refusal finds a difference near 0 and is final.
        skew.set(offset);
      } else {
        retry = false;
      }
    } else if (is_expired_credentials_error(*error)) {
      if (config.credentials) config.credentials->invalidate();
    } else if (!is_retryable_error(*error)) {
      retry = false;
    }
    if (!retry) throw *error;
    // Once true it stays true: a final error that proves its own attempt did nothing must still
    // tell that an earlier one may have run.
    unknown_before = unknown_before || outcome_unknown(*error);
    auto delay = backoff_delay(config.retry, attempt, config.timers.jitter ? config.timers.jitter() : default_jitter());
    // No attempt is begun that could not have its answer before the deadline.
    if (bounded && delay >= time_left()) throw *error;
    if (config.timers.sleep) {
      co_await config.timers.sleep(delay);
    } else {
      co_await default_sleep(delay);
    }
  }
}

// As execute_attempts; a failure names the profile the request was made for, unless it names
// one already (the profile whose credentials failed), so that a sign-in sentence can give it.
Task<HttpResponse> execute(const SdkConfig& config, const ServiceInfo& service, Prepared prepared,
                           const CallOptions& options, bool check_200_body) {
  try {
    co_return co_await execute_attempts(config, service, std::move(prepared), options, check_200_body);
  } catch (AwsError& e) {
    // Changes the caught exception in place; the bare throw passes on that same object, so the
    // profile set here is kept.
    if (e.profile().empty()) e.with_profile(config.profile);
    throw;
  }
}

}  // namespace

Json RestResponse::json() const { return read_json_answer(body, status); }

Json RestResponse::xml() const {
  // A blank body is not an XML document, so it becomes an empty object without reaching the
  // parser.
  if (trim_ascii(body).empty()) return Json::object();
  return xml_to_json_text(body);
}

// Replaces the whole retry configuration in a copy; this client keeps its own.
ServiceClient ServiceClient::with_retry(RetryConfig retry) const {
  ServiceClient copy = *this;
  copy.config_.retry = retry;
  return copy;
}

std::string ServiceClient::endpoint() const {
  Endpoint ep = resolve_endpoint(config_, *service_);
  HttpRequest r;
  r.scheme = ep.scheme;
  r.host = ep.host;
  r.port = ep.port;
  return ep.scheme + "://" + r.authority() + ep.base_path;
}

// The coroutine reads this client's members while it runs, so the client must outlive the task.
Task<Json> ServiceClient::call(std::string_view operation, Json params, CallOptions options) const {
  Prepared prepared = prepare(config_, *service_, "/", "");
  build_rpc_request(prepared.request, *service_, operation, params);
  HttpResponse response = co_await execute(config_, *service_, std::move(prepared), options, false);
  co_return parse_rpc_result(*service_, operation, std::move(response));
}

Task<RestResponse> ServiceClient::call_raw(std::string_view operation, Json params, CallOptions options) const {
  Prepared prepared = prepare(config_, *service_, "/", "");
  build_rpc_request(prepared.request, *service_, operation, params);
  HttpResponse response = co_await execute(config_, *service_, std::move(prepared), options, false);
  co_return RestResponse{response.status, std::move(response.headers), std::move(response.body)};
}

Task<RestResponse> ServiceClient::send(RestRequest request, CallOptions options) const {
  Prepared prepared = prepare(config_, *service_, request.path, request.bucket);
  // Copied rather than moved, because check_200 reads the method again below.
  prepared.request.method = request.method;
  prepared.request.query = std::move(request.query);
  prepared.request.headers = std::move(request.headers);
  prepared.request.body = std::move(request.body);
  prepared.request.stream = std::move(request.stream);
  // S3 reports some failures of copies and multipart completions as 200 with an <Error> body.
  bool check_200 = prepared.s3 && request.method != "GET" && request.method != "HEAD";
  HttpResponse response = co_await execute(config_, *service_, std::move(prepared), options, check_200);
  co_return RestResponse{response.status, std::move(response.headers), std::move(response.body)};
}

Task<std::string> ServiceClient::presign(RestRequest request, std::chrono::seconds expires) const {
  Prepared prepared = prepare(config_, *service_, request.path, request.bucket);
  prepared.request.method = request.method;
  prepared.request.query = std::move(request.query);
  prepared.request.headers = std::move(request.headers);
  // A sent request may go out unsigned, but a presigned URL needs a signature, so a missing
  // provider is an error here.
  if (!config_.credentials) throw AwsError(AwsErrorKind::Credentials, "no credentials to presign with");
  Credentials creds = co_await config_.credentials->credentials();
  const Clock& clock = config_.timers.clock ? *config_.timers.clock : system_clock();
  ClockSkew& skew = config_.skew ? *config_.skew : process_clock_skew();
  SigningParams params;
  params.service = std::string(service_->signing_name);
  params.region = prepared.signing_region;
  // The URL's lifetime counts from this time, so a wrong local clock would shorten it or shift it
  // into the future. With temporary credentials the URL stops working when they expire, even if
  // that comes before the lifetime ends.
  params.time = clock.wall_now() + skew.get();
  params.s3 = prepared.s3;
  presign_request(prepared.request, creds, params, expires);
  co_return prepared.request.url();
}

Task<void> paginate(const ServiceClient& client, std::string_view operation, Json params, std::string_view input_token,
                    std::string_view output_token, const std::function<bool(const Json& page)>& on_page,
                    CallOptions options) {
  std::string previous;
  for (;;) {
    // Passes params as a copy, since the next round needs them again with just the token changed.
    Json page = co_await client.call(operation, params, options);
    if (!on_page(page)) co_return;
    std::string token;
    if (page.is_object()) {
      auto it = page.find(std::string(output_token));
      if (it != page.end() && it->is_string()) token = it->get<std::string>();
    }
    // The repeat test prevents an endless loop on a service that returns the same token again.
    // With answers carrying "t1", "t2" and "t2", on_page sees three pages and no fourth call is
    // made. A missing, null or non-string token leaves the text empty and ends the loop as well.
    if (token.empty() || token == previous) co_return;
    previous = token;
    params[std::string(input_token)] = token;
  }
}

}  // namespace calderix::aws
