// What a port-forwarding session is started for, and the checks made before StartSession:
// the request's own shape, and for documents other than the standard remote-host one, the
// destination against the document's fixed host and port and its parameters' patterns,
// choosing the StartSession parameter values on the way.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace calderix::ssm {

inline constexpr std::string_view kRemoteHostDocument = "AWS-StartPortForwardingSessionToRemoteHost";

struct ForwardRequest {
  std::string profile;
  std::string region;
  std::string instance_id;
  std::string document_name;
  std::string host;
  std::uint16_t port = 0;
};

struct DocumentParameter {
  std::optional<std::string> allowed_pattern;
  std::optional<std::string> default_value;
};

struct SessionDocument {
  std::optional<std::string> fixed_host;
  std::map<std::string, DocumentParameter> parameters;
  std::optional<std::uint16_t> fixed_port;
};

// StartSession parameters in the order they are sent.
using SessionParameters = std::vector<std::pair<std::string, std::string>>;

// A text for the user when the request cannot be started, checked in the order instance,
// host, document name, port.
std::optional<std::string> validate_forward_request(const ForwardRequest& request);
bool is_instance_id(std::string_view text);

// The document's port-forwarding view, or the not-JSON sentence.
std::variant<SessionDocument, std::string> parse_session_document(std::string_view content);

// Unanchored search; no pattern, or one that does not compile, accepts everything.
bool matches_allowed_pattern(const std::optional<std::string>& pattern, std::string_view value);

// Draws one local-port candidate from 49152 to 65534.
using PortSource = std::function<std::uint16_t()>;
PortSource system_port_source();

// The StartSession parameters for a destination, or the sentence why the document refuses it.
std::variant<SessionParameters, std::string> check_document_parameters(const SessionDocument& document,
                                                                       std::string_view document_name,
                                                                       std::string_view host, std::uint16_t port,
                                                                       const PortSource& ports = system_port_source());

SessionParameters remote_host_parameters(std::string_view host, std::uint16_t port);

}  // namespace calderix::ssm
