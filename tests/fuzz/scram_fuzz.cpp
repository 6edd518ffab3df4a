// The server's SCRAM messages: the server-first message (nonce, salt, iteration count) and the
// server-final one (signature). Counts between a few thousand and the bound are left out: the
// derivation is all their cost (counts past the bound are refused before it, and are tried).
#include <charconv>

#include "fuzz_input.hpp"
#include "postgres/scram.hpp"
#include "postgres/wire_errors.hpp"

namespace {
bool costly_iterations(std::string_view message) {
  for (std::size_t at = 0; (at = message.find("i=", at)) != std::string_view::npos; at += 2) {
    if (at != 0 && message[at - 1] != ',') continue;
    auto digits = message.substr(at + 2);
    long n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc() && n > 4096 && n <= calderix::postgres::kScramMaxIterations) return true;
  }
  return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  const auto bytes = fuzzing::bytes_of(data, size);
  const auto cut = bytes.find('\n');
  const auto first = bytes.substr(0, cut);
  const auto final_message = cut == std::string_view::npos ? std::string_view() : bytes.substr(cut + 1);
  if (costly_iterations(first)) return 0;
  postgres::ScramClient client("pencil", "rOprNGfwEbeRWgbNEkqO");
  try {
    (void)client.client_final(first);
  } catch (const postgres::WireError&) {
  }
  (void)client.verify_server_final(final_message);
  return 0;
}
