// Session documents as GetDocument returns their content, and the choice of StartSession
// parameters for a destination the input names: its first byte picks the port and the host is
// taken from the document's own fixed host or parameter default when there is one. The local
// port candidates come from a fixed sequence, so a run repeats.
#include <cstdlib>
#include <variant>

#include "fuzz_input.hpp"
#include "ssm/session_document.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix::ssm;
  const std::string_view input = calderix::fuzzing::bytes_of(data, size);
  auto parsed = parse_session_document(input);
  auto* document = std::get_if<SessionDocument>(&parsed);
  if (!document) return 0;
  std::uint16_t next = 49152;
  const PortSource ports = [&next] { return next++; };
  const std::uint16_t port = document->fixed_port.value_or(static_cast<std::uint16_t>(input.empty() ? 5432 : 1 + static_cast<unsigned char>(input[0])));
  std::vector<std::string> hosts{"db.internal"};
  if (document->fixed_host) hosts.push_back(*document->fixed_host);
  if (const auto it = document->parameters.find("host"); it != document->parameters.end() && it->second.default_value)
    hosts.push_back(*it->second.default_value);
  for (const std::string& host : hosts) {
    auto checked = check_document_parameters(*document, "Fuzz-Document", host, port, ports);
    if (auto* parameters = std::get_if<SessionParameters>(&checked)) {
      for (const auto& [name, value] : *parameters) {
        if (name == "localPortNumber" && value.empty()) std::abort();
      }
    }
  }
  for (const auto& [name, parameter] : document->parameters) {
    if (parameter.default_value) (void)matches_allowed_pattern(parameter.allowed_pattern, *parameter.default_value);
  }
  return 0;
}
