#include "core/text/hash.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include "core/text/hex.hpp"

namespace calderix {

void sha256_into(std::string_view bytes, char* out) {
  // OpenSSL's own SHA-256 functions, not the EVP interface: the tunnel hashes every message of a
  // kilobyte or less, both ways, and EVP's set-up and clean-up per call (a provider context
  // freed and cleansed each time) cost a tenth of a kilobyte's hash and most of a small one's.
  // They are deprecated in OpenSSL 3 but kept, and they take the same SHA-NI code path.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  SHA256_CTX ctx;
  if (SHA256_Init(&ctx) == 1 && SHA256_Update(&ctx, bytes.data(), bytes.size()) == 1 &&
      SHA256_Final(reinterpret_cast<unsigned char*>(out), &ctx) == 1) {
    return;
  }
#pragma GCC diagnostic pop
  // The one-shot form, should the functions above fail.
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), reinterpret_cast<unsigned char*>(out));
}

std::string sha256_raw(std::string_view bytes) {
  std::string out(kSha256Size, '\0');
  sha256_into(bytes, out.data());
  return out;
}

std::string sha256_hex(std::string_view bytes) { return hex_lower(sha256_raw(bytes)); }

std::string hmac_sha256_raw(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
       data.size(), out, &len);
  return std::string(reinterpret_cast<char*>(out), len);
}

}  // namespace calderix
