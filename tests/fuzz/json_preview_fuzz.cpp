// The network log's JSON preview beside the path it stands for: nlohmann's reader, redact_json
// and dump(2) write the same text, or both refuse the body.
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "aws/network_log/json_preview.hpp"
#include "aws/network_log/log_masking.hpp"
#include "core/json/json_reader.hpp"
#include "fuzz_input.hpp"

namespace {

// Depth of the deepest array or object, counted without recursion.
std::size_t deepest(const nlohmann::json& root) {
  std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&root, 0}};
  std::size_t most = 0;
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    if (!v->is_structured()) continue;
    most = std::max(most, depth + 1);
    for (const auto& item : *v) pending.emplace_back(&item, depth + 1);
  }
  return most;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const std::string text(fuzzing::bytes_of(data, size));
  const auto preview = aws::masked_json_preview(text);
  std::optional<std::string> expected;
  nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
  if (!value.is_discarded() && deepest(value) <= json::kMaxDepth) {
    aws::redact_json(value);
    expected = value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  if (preview != expected) std::abort();
  return 0;
}
