// The client side of SCRAM-SHA-256 (RFC 5802, RFC 7677) without channel binding, as the
// database server runs it: client-first, server-first, client-final with the proof, and the
// check of the server's signature. Passwords are used as given (ASCII passwords, such as IAM
// tokens, are unchanged by SASLprep).
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.hpp"

namespace calderix::postgres {

// The most PBKDF2 iterations a server may ask for.
inline constexpr int kScramMaxIterations = 100'000;

class ScramClient {
 public:
  // nonce: the client's nonce (printable, no comma); user: the name sent in the first message
  // (the database server ignores it and takes the start-up user, so it is left empty there).
  ScramClient(std::string password, std::string nonce, std::string user = {});

  // A random 24-byte nonce as base64.
  static std::string random_nonce();

  std::string client_first() const;
  // The client-final message for the server-first message; throws WireError(Auth) when the
  // server's message is malformed, its nonce does not extend ours or it asks for more iterations
  // than kScramMaxIterations.
  std::string client_final(std::string_view server_first);
  // The same, the key derivation run off the calling thread (the runtime's threads serve every
  // command; the derivation can take a tenth of a second).
  Task<std::string> client_final_off_thread(std::string server_first);
  // True when the server-final message carries the signature the password gives.
  bool verify_server_final(std::string_view server_final) const;

 private:
  std::string password_;
  std::string nonce_;
  std::string first_bare_;
  std::string server_signature_;
};

}  // namespace calderix::postgres
