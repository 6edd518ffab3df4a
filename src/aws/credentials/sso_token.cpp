/*
 * Locates, reads and rewrites the cached SSO sign-in token, a JSON file under the home folder. The
 * parsed JSON travels with the token in `raw`, so a later write keeps fields this code does not
 * know. Reading reports a problem as no token, while writing throws.
 */
#include "aws/credentials/sso_token.hpp"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/json/json_reader.hpp"
#include "core/text/hex.hpp"
#include "core/text/time_text.hpp"

namespace calderix::aws {

// Names the file by the SHA-1 of the key, 40 hex digits, as the AWS command-line tool does. The
// key must match byte for byte: a start URL with an extra slash leads to another file.
std::string sso_token_cache_path(const std::string& home, const std::string& key) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
  std::string dir = home;
  if (!dir.empty() && dir.back() != '/') dir.push_back('/');
  return dir + ".aws/sso/cache/" + hex_lower(std::string_view(reinterpret_cast<char*>(digest), sizeof digest)) + ".json";
}

std::optional<SsoToken> read_sso_token(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  return parse_sso_token(buf.str());
}

std::optional<SsoToken> parse_sso_token(std::string_view file_text) {
  Json j;
  try {
    j = json::parse(file_text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!j.is_object()) return std::nullopt;
  SsoToken t;
  t.raw = j;
  auto text = [&](const char* key) { return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string(); };
  t.access_token = text("accessToken");
  // Only the access token and its expiry are required. The refresh fields may stay empty, which
  // rules out renewal but not use.
  if (t.access_token.empty() || !parse_time(text("expiresAt"), t.expires_at)) return std::nullopt;
  t.refresh_token = text("refreshToken");
  t.client_id = text("clientId");
  t.client_secret = text("clientSecret");
  std::chrono::system_clock::time_point reg;
  if (parse_time(text("registrationExpiresAt"), reg)) t.registration_expires_at = reg;
  return t;
}

void write_sso_token(const std::string& path, const SsoToken& token) {
  // Starts from the JSON that was read and replaces only the known fields; empty optional ones
  // leave the old entry in place.
  Json j = token.raw.is_object() ? token.raw : Json::object();
  j["accessToken"] = token.access_token;
  j["expiresAt"] = format_iso8601(token.expires_at);
  if (!token.refresh_token.empty()) j["refreshToken"] = token.refresh_token;
  if (!token.client_id.empty()) j["clientId"] = token.client_id;
  if (!token.client_secret.empty()) j["clientSecret"] = token.client_secret;
  std::string text = j.dump(2);

  std::string dir = path.substr(0, path.rfind('/'));
  std::mt19937_64 rng{std::random_device{}()};
  // Written in the target's own folder so that the rename stays within one file system. The folder
  // is not created here and must exist.
  std::string tmp = dir + "/.calderix-" + std::to_string(rng() % 1000000) + ".tmp";
  // O_EXCL makes a name already taken fail instead of overwriting that file, and mode 0600 keeps
  // the token from other users.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("could not write the SSO token cache");
  size_t off = 0;
  // A write may take only part of the text, so the loop continues from the offset reached.
  while (off < text.size()) {
    ssize_t n = ::write(fd, text.data() + off, text.size() - off);
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      throw std::runtime_error("could not write the SSO token cache");
    }
    off += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  // The rename swaps the file in one step: a reader sees the old token or the new one, never half
  // of it.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw std::runtime_error("could not write the SSO token cache");
  }
}

}  // namespace calderix::aws
