// Running sops: decryption tries the file's candidate profiles one after the other, encryption
// writes a one-run configuration into a private folder and proves its result (same key set,
// decrypts back to the edited document) before answering it. sops is always fed on standard
// input; its arguments, environment and output are never logged, and its error output reaches
// a sentence only as one redacted line.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json_document.hpp"
#include "core/runtime.hpp"
#include "secrets/secrets_records.hpp"
#include "secrets/sops_metadata.hpp"

namespace calderix::secrets {

// How long one sops run may take (tests shorten it).
struct SopsTimings {
  std::chrono::steady_clock::duration run = std::chrono::seconds(120);
};

struct DecryptedDocument {
  std::string plaintext;
  std::string profile;
  json::JsonNode document;
};

// The profiles to try: mapped profiles of the keys' accounts in key order, then every mapped
// profile by account, then the fallback; invalid names and repeats left out.
std::vector<std::string> mapped_profiles(const std::vector<SopsKmsEntry>& keys,
                                         const std::map<std::string, std::string>& profile_map,
                                         const std::string& fallback);

// "mac", "denied", "auth", "format" or "other".
std::string classify_sops_error(std::string_view error_output);

// One line of a failed run's error output for a sentence: the last line with text, with the
// given values hidden, at most 300 characters.
std::string sops_error_summary(std::string_view error_output, const std::vector<std::string>& values);

// The file name sops is told: the key's last segment, or "secrets.enc.json".
std::string sops_file_name(std::string_view object_key);

// Equality of documents as the check after encryption sees it: numbers by canonical text,
// objects member by member in order.
bool json_values_equal(const json::JsonNode& a, const json::JsonNode& b);

// The configuration of one encryption run (compact JSON, which sops reads as YAML).
std::string sops_config_text(const std::vector<SopsKmsEntry>& keys, const std::vector<std::string>& profiles,
                             const SopsSelectors& selectors);

// The encrypted text with every aws_profile of its metadata put back to the requested key's.
std::string restore_metadata_profiles(std::string_view text, const std::vector<SopsKmsEntry>& requested);

// Every string value of more than 5 characters, in document order.
void collect_secret_strings(const json::JsonNode& value, std::vector<std::string>& out);

// Throws UserError with the sentence for the user.
Task<DecryptedDocument> sops_decrypt(std::string sops_path, std::string encrypted, std::vector<SopsKmsEntry> keys,
                                     std::map<std::string, std::string> profile_map, std::string fallback,
                                     SopsTimings timings = {});

struct EncryptRequest {
  std::string sops_path;
  std::string plaintext;
  std::vector<SopsKmsEntry> keys;
  std::string file_name;
  json::JsonNode document;
  SopsSelectors selectors;
  ManagedFile file;  // its kmsProfileMap and s3Profile choose the profiles
};

// The proven encrypted text. Throws UserError.
Task<std::string> sops_encrypt(EncryptRequest request, SopsTimings timings = {});

}  // namespace calderix::secrets
