#include "postgres/scram.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <optional>

#include "core/text/base64.hpp"
#include "core/text/hash.hpp"
#include "postgres/wire_errors.hpp"

namespace calderix::postgres {

namespace {

WireError scram_failure(const std::string& why) {
  return WireError(WireError::Kind::Auth, "SCRAM authentication failed: " + why);
}

// The value of "key=" among the comma-separated attributes, if present.
std::optional<std::string_view> attribute(std::string_view message, char key) {
  std::size_t pos = 0;
  while (pos <= message.size()) {
    auto end = message.find(',', pos);
    if (end == std::string_view::npos) end = message.size();
    auto part = message.substr(pos, end - pos);
    if (part.size() >= 2 && part[0] == key && part[1] == '=') return part.substr(2);
    pos = end + 1;
  }
  return std::nullopt;
}

std::string xor_bytes(std::string a, std::string_view b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) a[i] = static_cast<char>(a[i] ^ b[i]);
  return a;
}

}  // namespace

ScramClient::ScramClient(std::string password, std::string nonce, std::string user)
    : password_(std::move(password)), nonce_(std::move(nonce)), first_bare_("n=" + user + ",r=" + nonce_) {}

std::string ScramClient::random_nonce() {
  unsigned char raw[24];
  if (RAND_bytes(raw, sizeof raw) != 1) throw scram_failure("no random bytes for the nonce");
  return encode_base64(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
}

std::string ScramClient::client_first() const { return "n,," + first_bare_; }

std::string ScramClient::client_final(std::string_view server_first) {
  auto nonce = attribute(server_first, 'r');
  auto salt_text = attribute(server_first, 's');
  auto iterations_text = attribute(server_first, 'i');
  if (!nonce || !salt_text || !iterations_text) throw scram_failure("malformed server message");
  if (nonce->size() <= nonce_.size() || nonce->substr(0, nonce_.size()) != nonce_) {
    throw scram_failure("the server's nonce does not extend the client's");
  }
  auto salt = decode_base64_strict(*salt_text);
  int iterations = 0;
  auto [end, ec] = std::from_chars(iterations_text->data(), iterations_text->data() + iterations_text->size(),
                                   iterations);
  if (!salt || ec != std::errc() || end != iterations_text->data() + iterations_text->size() || iterations < 1) {
    throw scram_failure("malformed server message");
  }
  // Each iteration costs CPU that no deadline can take back; the database server's default is
  // 4,096, and a count far past it is a server wasting ours.
  if (iterations > kScramMaxIterations) {
    throw scram_failure(fmt::format("the server asks for {} iterations, more than the {} accepted", iterations,
                                    kScramMaxIterations));
  }
  unsigned char salted[32];
  if (PKCS5_PBKDF2_HMAC(password_.data(), static_cast<int>(password_.size()),
                        reinterpret_cast<const unsigned char*>(salt->data()), static_cast<int>(salt->size()),
                        iterations, EVP_sha256(), sizeof salted, salted) != 1) {
    throw scram_failure("key derivation failed");
  }
  std::string salted_password(reinterpret_cast<const char*>(salted), sizeof salted);
  std::string without_proof = "c=biws,r=" + std::string(*nonce);
  std::string auth_message = first_bare_ + "," + std::string(server_first) + "," + without_proof;
  auto client_key = hmac_sha256_raw(salted_password, "Client Key");
  auto stored_key = sha256_raw(client_key);
  auto proof = xor_bytes(client_key, hmac_sha256_raw(stored_key, auth_message));
  auto server_key = hmac_sha256_raw(salted_password, "Server Key");
  server_signature_ = hmac_sha256_raw(server_key, auth_message);
  return without_proof + ",p=" + encode_base64(proof);
}

namespace {

// The derivation can take a tenth of a second: a small pool of its own keeps the runtime's
// threads for the other commands. It lives as long as the process: a pool destroyed with the
// other statics at exit would outlive the Asio state its threads use.
asio::thread_pool& derivation_pool() {
  static auto* pool = new asio::thread_pool(2);
  return *pool;
}

}  // namespace

Task<std::string> ScramClient::client_final_off_thread(std::string server_first) {
  // A named job, as everywhere run_blocking is awaited: a temporary in the awaited expression
  // does not live through the wait with every compiler.
  auto derive = [this, first = std::move(server_first)] { return client_final(first); };
  std::string message = co_await run_blocking(derivation_pool(), std::move(derive));
  co_return message;
}

bool ScramClient::verify_server_final(std::string_view server_final) const {
  auto signature = attribute(server_final, 'v');
  if (!signature || server_signature_.empty()) return false;
  auto raw = decode_base64_strict(*signature);
  return raw && *raw == server_signature_;
}

}  // namespace calderix::postgres
