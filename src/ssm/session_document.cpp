#include "ssm/session_document.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <charconv>
#include <random>

#include "core/json/json_reader.hpp"
#include "core/text/ascii.hpp"
#include "core/text/white_space.hpp"
#include "ssm/ssm_texts.hpp"

namespace calderix::ssm {

namespace {

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_host(std::string_view host) {
  if (host.empty() || host.size() > 253 || host[0] == '-' || host[0] == '.') return false;
  return std::all_of(host.begin(), host.end(), [](char c) { return is_alnum(c) || c == '-' || c == '.'; });
}

bool is_document_name(std::string_view name) {
  if (name.size() < 3 || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return is_alnum(c) || std::string_view("-./:_").find(c) != std::string_view::npos; });
}

// A decimal number with an optional leading "+", digits only, within [low, 65535].
std::optional<std::uint16_t> read_port(std::string_view text, unsigned low) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::string> string_member(const Json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

bool is_instance_id(std::string_view text) {
  return text.size() >= 10 && text.size() <= 19 && text.substr(0, 2) == "i-" &&
         std::all_of(text.begin() + 2, text.end(), is_hex);
}

std::optional<std::string> validate_forward_request(const ForwardRequest& request) {
  if (!is_instance_id(request.instance_id)) return texts::kChooseInstance;
  if (!is_host(request.host)) return texts::kBadHost;
  if (!is_document_name(request.document_name)) return texts::kBadDocumentName;
  if (request.port == 0) return texts::kNeedsPort;
  return std::nullopt;
}

std::variant<SessionDocument, std::string> parse_session_document(std::string_view content) {
  Json doc;
  try {
    doc = json::parse(content);
  } catch (const json::SyntaxError&) {
    return std::string(texts::kDocumentNotJson);
  }
  SessionDocument out;
  if (!doc.is_object()) return out;
  if (const auto params = doc.find("parameters"); params != doc.end() && params->is_object()) {
    for (const auto& [name, value] : params->items()) {
      out.parameters[name] = DocumentParameter{string_member(value, "allowedPattern"), string_member(value, "default")};
    }
  }
  if (const auto props = doc.find("properties"); props != doc.end() && props->is_object()) {
    if (const auto port = string_member(*props, "portNumber")) out.fixed_port = read_port(trim_whitespace(*port), 0);
    if (const auto host = string_member(*props, "host")) {
      const std::string_view trimmed = trim_whitespace(*host);
      if (!trimmed.empty() && trimmed.find("{{") == std::string_view::npos) out.fixed_host = std::string(trimmed);
    }
  }
  return out;
}

bool matches_allowed_pattern(const std::optional<std::string>& pattern, std::string_view value) {
  if (!pattern) return true;
  RE2::Options options;
  options.set_log_errors(false);
  const RE2 re(*pattern, options);
  if (!re.ok()) return true;
  return RE2::PartialMatch(value, re);
}

PortSource system_port_source() {
  return [] {
    thread_local std::mt19937 rng{std::random_device{}()};
    return static_cast<std::uint16_t>(std::uniform_int_distribution<unsigned>(49152, 65534)(rng));
  };
}

std::variant<SessionParameters, std::string> check_document_parameters(const SessionDocument& document,
                                                                       std::string_view document_name,
                                                                       std::string_view host, std::uint16_t port,
                                                                       const PortSource& ports) {
  const std::string name(document_name);
  SessionParameters out;
  if (document.fixed_host && !ascii_iequals(*document.fixed_host, host)) {
    return fmt::format(fmt::runtime(texts::kFixedHost), *document.fixed_host, host);
  }
  const auto& params = document.parameters;
  if (const auto it = params.find("host"); it != params.end()) {
    if (!matches_allowed_pattern(it->second.allowed_pattern, host)) {
      return fmt::format(fmt::runtime(texts::kHostRefused), name, host, it->second.allowed_pattern.value_or(""));
    }
    out.emplace_back("host", std::string(host));
  }
  const std::string port_text = std::to_string(port);
  if (const auto it = params.find("portNumber"); it != params.end()) {
    if (!matches_allowed_pattern(it->second.allowed_pattern, port_text)) {
      return fmt::format(fmt::runtime(texts::kPortRefused), name, port_text);
    }
    out.emplace_back("portNumber", port_text);
  } else if (document.fixed_port && *document.fixed_port != port) {
    return fmt::format(fmt::runtime(texts::kFixedPort), name, std::to_string(*document.fixed_port), port_text);
  }
  if (const auto it = params.find("localPortNumber"); it != params.end()) {
    std::vector<std::string> candidates;
    if (it->second.default_value && *it->second.default_value != "0") candidates.push_back(*it->second.default_value);
    for (int i = 0; i < 16; ++i) candidates.push_back(std::to_string(ports()));
    candidates.emplace_back("19098");
    candidates.emplace_back("8080");
    const auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](const std::string& candidate) {
      return read_port(candidate, 1) && matches_allowed_pattern(it->second.allowed_pattern, candidate);
    });
    if (chosen == candidates.end()) {
      return fmt::format(fmt::runtime(texts::kNoLocalPort), name);
    }
    out.emplace_back("localPortNumber", *chosen);
  }
  for (const auto& [param, spec] : params) {
    if (param == "host" || param == "portNumber" || param == "localPortNumber") continue;
    if (!spec.default_value) {
      return fmt::format(fmt::runtime(texts::kNeedsParameter), name, param);
    }
  }
  return out;
}

SessionParameters remote_host_parameters(std::string_view host, std::uint16_t port) {
  return {{"host", std::string(host)}, {"portNumber", std::to_string(port)}, {"localPortNumber", "0"}};
}

}  // namespace calderix::ssm
