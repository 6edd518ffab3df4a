// The single sign-on token cache (~/.aws/sso/cache) and its refresh through SSO OIDC.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"

namespace calderix::aws {

// <home>/.aws/sso/cache/<sha1 of key>.json; the key is the sso-session name, or the start
// URL for profiles that name sso_start_url directly.
std::string sso_token_cache_path(const std::string& home, const std::string& key);

struct SsoToken {
  std::string access_token;
  std::chrono::system_clock::time_point expires_at;
  std::string refresh_token;
  std::string client_id;
  std::string client_secret;
  std::optional<std::chrono::system_clock::time_point> registration_expires_at;
  Json raw;  // the whole cache file, so a write-back keeps fields we do not know
};

// Reads a cache file; none when it is missing or unreadable.
std::optional<SsoToken> read_sso_token(const std::string& path);
// The same from the file's text: none unless it is a JSON object with accessToken and a readable expiresAt.
std::optional<SsoToken> parse_sso_token(std::string_view text);

// Stores a refreshed token: the file is replaced through a temporary file beside it and a
// rename, with mode 0600.
void write_sso_token(const std::string& path, const SsoToken& token);

}  // namespace calderix::aws
