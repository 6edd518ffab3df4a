// The one error type of the AWS client layer: what failed, and how.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aws/credentials/credential_origin.hpp"

namespace calderix::aws {

enum class AwsErrorKind {
  Service,          // AWS answered with an error: code, message, status and request id are set
  Credentials,      // the profile's credentials could not be loaded (our own wording)
  DispatchFailure,  // the request never got an answer: connection refused, DNS, TLS, reset
  TimedOut,         // no answer within the attempt's time limit
  Response,         // an answer came but could not be read (cut body, malformed document)
  TooLarge,         // the answer was larger than the transport keeps in memory
  Construction,     // the request could not be built (bad parameters, no endpoint)
};

// What the transport or the reader could tell of a failure beyond its kind, so that its
// sentence names the real cause.
enum class AwsFault {
  None,
  Certificate,  // the server's TLS certificate could not be verified
  ClockSkew,    // AWS refused the request's time; figure: this computer's clock minus AWS's, in seconds
  CutShort,     // the answer broke off before its end
  TooDeep,      // the answer nests deeper than the reader goes; figure: that depth
  TooLarge,     // the answer is larger than the transport keeps; figure: that bound in bytes
  CaBundle,     // the CA bundle named to trust could not be read; the message is the sentence
  // The proxy stood between us and AWS and the request never got past it; the subject is the
  // proxy's host and port (never its login).
  ProxyUnreachable,  // no connection to the proxy
  ProxyLogin,        // the proxy asked for a login (407); figure: 1 when one was given and refused
  ProxyRefused,      // the proxy refused the tunnel; figure: its status
  ProxyClosed,       // the proxy closed the connection before the tunnel stood
  ProxySlow,         // the proxy did not open the tunnel in time
  // The proxy's URL asks for a way of reaching the proxy this connection does not speak (a
  // tunnel's data channel reaches its proxy over plain HTTP only); the subject is the URL's
  // scheme, host and port.
  ProxyScheme,
};

// Why a profile's credentials could not be loaded (errors of kind Credentials). Only
// SignInNeeded is mended by signing in; each other cause is named in the error's message.
enum class CredentialCause {
  Unknown,          // not told (an error made outside the profile chain)
  ProfileNotFound,  // no such profile in the configuration or credentials file
  NoCredentials,    // no files, no keys in the environment, or a profile without any source
  ProcessFailed,    // credential_process did not start, failed, timed out or printed no keys
  RoleRefused,      // STS (or the SSO portal) refused the role
  SignInNeeded,     // the SSO token is missing, expired or refused
  Settings,         // the profile's settings cannot be used (a cycle, an MFA role, a missing session)
};

// What is known of the SSO token of a profile that must sign in: none cached, one past its
// expiry, or nothing (AWS refused the request's credentials as expired or unknown, or the SSO
// portal refused the cached token).
enum class SsoTokenState { Unknown, Missing, Expired };

class AwsError : public std::runtime_error {
 public:
  AwsError(AwsErrorKind kind, std::string message, std::string code = {}, int http_status = 0,
           std::string request_id = {});

  AwsErrorKind kind() const { return kind_; }
  CredentialCause credential_cause() const { return credential_cause_; }
  AwsError& with_credential_cause(CredentialCause cause) {
    credential_cause_ = cause;
    return *this;
  }
  // The profile whose credentials failed (the one to sign in when a sign-in is needed), or the
  // profile the request was made for; empty when not told (a request without a profile).
  const std::string& profile() const { return profile_; }
  AwsError& with_profile(std::string_view profile) {
    profile_ = std::string(profile);
    return *this;
  }
  // For a needed sign-in: what the credential chain found of the SSO token.
  SsoTokenState sso_token() const { return sso_token_; }
  AwsError& with_sso_token(SsoTokenState token) {
    sso_token_ = token;
    return *this;
  }
  // Where the request's credentials came from (told by the client for a request's failure), so
  // that AWS refusing them names the step that mends that source.
  const CredentialOrigin& credential_origin() const { return credential_origin_; }
  AwsError& with_credential_origin(CredentialOrigin origin) {
    credential_origin_ = std::move(origin);
    return *this;
  }
  // AWS's error code ("AccessDeniedException"); empty unless kind() is Service.
  const std::string& code() const { return code_; }
  std::optional<std::string> code_opt() const {
    return code_.empty() ? std::nullopt : std::optional<std::string>(code_);
  }
  const std::string& message() const { return message_; }
  int http_status() const { return http_status_; }
  const std::string& request_id() const { return request_id_; }
  // The signing name of the service that answered ("s3", "states"); empty when not told. Some
  // codes mean different things in different services (InvalidToken: S3's session token, Step
  // Functions' page token).
  const std::string& service() const { return service_; }
  AwsError& with_service(std::string_view service) {
    service_ = std::string(service);
    return *this;
  }
  // A lower-level failure this one wraps (a service error met while loading credentials,
  // for example), rendered as text.
  const std::string& cause() const { return cause_; }
  AwsError& with_cause(std::string cause) {
    cause_ = std::move(cause);
    return *this;
  }
  // A header of the answer the error was read from (S3 names a bucket's region in
  // x-amz-bucket-region even when it refuses or redirects a HeadBucket); null when the answer
  // had none or there was no answer.
  const std::string* response_header(std::string_view name) const;
  AwsError& with_response_headers(std::vector<std::pair<std::string, std::string>> headers) {
    response_headers_ = std::move(headers);
    return *this;
  }

  // The first line of an answer that was not an AWS error document (a proxy's HTML page),
  // at most 200 characters; empty when AWS gave a code or the answer had no body.
  const std::string& body_line() const { return body_line_; }
  AwsError& with_body_line(std::string_view body);

  // True when the request's bytes may have reached the server before it failed: the connection
  // was made and the request was being written when the time ran out or the answer broke off.
  // A request with effects is then not sent again (it may have run).
  bool request_sent() const { return request_sent_; }
  AwsError& with_request_sent(bool sent = true) {
    request_sent_ = sent;
    return *this;
  }

  // An earlier attempt of the same call failed in a way that leaves open whether AWS acted on
  // it (a request retried because it carries an idempotency token, say): whatever this
  // attempt's own failure, the call's outcome is not known.
  bool earlier_attempt_unknown() const { return earlier_attempt_unknown_; }
  AwsError& with_earlier_attempt_unknown(bool unknown = true) {
    earlier_attempt_unknown_ = unknown;
    return *this;
  }

  AwsFault fault() const { return fault_; }
  std::int64_t fault_figure() const { return fault_figure_; }
  // What the fault is about, where a figure does not say it (the proxy's "host:port").
  const std::string& fault_subject() const { return fault_subject_; }
  AwsError& with_fault_subject(std::string subject) {
    fault_subject_ = std::move(subject);
    return *this;
  }
  // The request never got past a proxy.
  bool proxy_fault() const {
    return fault_ == AwsFault::ProxyUnreachable || fault_ == AwsFault::ProxyLogin || fault_ == AwsFault::ProxyRefused ||
           fault_ == AwsFault::ProxyClosed || fault_ == AwsFault::ProxySlow;
  }
  AwsError& with_fault(AwsFault fault, std::int64_t figure = 0) {
    fault_ = fault;
    fault_figure_ = figure;
    return *this;
  }

  // The error with its chain of causes and its detailed form: "service error: <code>: <message>
  // (ServiceError { ... })". The error texts search it for words such as "timed out".
  std::string full_text() const;

  // What a sentence shows of the error: "<code>: <message>" (or the code alone) when AWS gave
  // a code; "HTTP <status>", then ": " and the body line when there is one, for any other answer;
  // "<kind>: <message>" with the causes when there was no answer. Never the request id, which
  // the network log keeps.
  std::string detail() const;

  static const char* kind_name(AwsErrorKind kind);

 private:
  AwsErrorKind kind_;
  CredentialCause credential_cause_ = CredentialCause::Unknown;
  SsoTokenState sso_token_ = SsoTokenState::Unknown;
  CredentialOrigin credential_origin_;
  std::string profile_;
  std::string message_;
  std::string code_;
  int http_status_ = 0;
  std::string request_id_;
  std::string service_;
  std::string cause_;
  std::string body_line_;
  bool request_sent_ = false;
  bool earlier_attempt_unknown_ = false;
  AwsFault fault_ = AwsFault::None;
  std::int64_t fault_figure_ = 0;
  std::string fault_subject_;
  std::vector<std::pair<std::string, std::string>> response_headers_;
};

}  // namespace calderix::aws
