#include "core/text/text.hpp"

#include <openssl/evp.h>

#include <array>

#include "core/errors.hpp"

namespace calderix {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0.
std::size_t sequence_length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  auto cont = [&](std::size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;
    if (c == 0xED && b(1) >= 0xA0) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;
    if (c == 0xF4 && b(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Decodes the code point of a valid sequence.
char32_t decode(std::string_view s, std::size_t i, std::size_t n) {
  auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (n) {
    case 1: return b(0);
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool lower_digit_dash(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::size_t count_chars(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

std::string truncate_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars) return std::string(text.substr(0, i)) + "\xE2\x80\xA6";
    ++chars;
  }
  return std::string(text);
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = sequence_length(bytes, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Skip the lead byte and the continuation bytes that belong to the broken sequence.
      ++i;
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80 && sequence_length(bytes, i) == 0) {
        ++i;
      }
      continue;
    }
    out.append(bytes.substr(i, n));
    i += n;
  }
  return out;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t n = sequence_length(text, begin);
    if (n == 0 || !is_white_space(decode(text, begin, n))) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t n = sequence_length(text, start);
    if (n == 0 || start + n != end || !is_white_space(decode(text, start, n))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_valid_region_name(std::string_view region) {
  if (region.empty() || region.size() > 32) return false;
  if (region.front() == '-' || region.back() == '-') return false;
  for (char c : region) {
    if (!lower_digit_dash(c)) return false;
  }
  return true;
}

std::optional<KmsArn> parse_kms_key_arn(std::string_view text) {
  std::array<std::string_view, 6> fields;
  std::size_t count = 0;
  std::string_view rest = text;
  while (count < 5) {
    auto colon = rest.find(':');
    if (colon == std::string_view::npos) break;
    fields[count++] = rest.substr(0, colon);
    rest.remove_prefix(colon + 1);
  }
  if (count != 5) return std::nullopt;
  fields[5] = rest;
  if (fields[0] != "arn") return std::nullopt;
  if (fields[1].size() < 3 || fields[1].substr(0, 3) != "aws") return std::nullopt;
  if (fields[2] != "kms") return std::nullopt;
  if (!is_valid_region_name(fields[3])) return std::nullopt;
  if (fields[4].size() != 12) return std::nullopt;
  for (char c : fields[4]) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::string_view resource = fields[5];
  bool alias = false;
  std::string_view name;
  if (resource.substr(0, 4) == "key/") {
    name = resource.substr(4);
  } else if (resource.substr(0, 6) == "alias/") {
    alias = true;
    name = resource.substr(6);
  } else {
    return std::nullopt;
  }
  if (name.empty() || name.size() > 256) return std::nullopt;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == '_';
    if (!ok) return std::nullopt;
  }
  return KmsArn{std::string(fields[1]), std::string(fields[3]), std::string(fields[4]), std::string(resource), alias};
}

S3Location parse_s3_uri(std::string_view text) {
  std::string_view t = trim_whitespace(text);
  constexpr std::string_view scheme = "s3://";
  if (t.substr(0, scheme.size()) != scheme) throw UserError("Use an s3://bucket/key URI.");
  t.remove_prefix(scheme.size());
  auto slash = t.find('/');
  std::string_view bucket = t.substr(0, slash);
  std::string_view key = slash == std::string_view::npos ? std::string_view() : t.substr(slash + 1);

  bool bucket_ok = bucket.size() >= 3 && bucket.size() <= 63 && bucket.front() != '.' && bucket.front() != '-' &&
                   bucket.back() != '.' && bucket.back() != '-';
  for (char c : bucket) bucket_ok = bucket_ok && (lower_digit_dash(c) || c == '.');
  if (!bucket_ok) throw UserError("Bucket names are 3\xE2\x80\x93" "63 lowercase letters, digits, dots, or hyphens.");

  bool key_ok = key.size() <= 1024 && is_valid_utf8(key);
  for (std::size_t i = 0; key_ok && i < key.size();) {
    std::size_t n = sequence_length(key, i);
    char32_t c = decode(key, i, n);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) key_ok = false;
    i += n;
  }
  for (std::size_t start = 0; key_ok && start <= key.size();) {
    auto end = key.find('/', start);
    std::string_view segment = key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (segment == "." || segment == "..") key_ok = false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!key_ok) throw UserError("The S3 key contains characters that are not allowed.");
  return S3Location{std::string(bucket), std::string(key)};
}

S3Location parse_s3_object_uri(std::string_view text) {
  S3Location loc = parse_s3_uri(text);
  if (loc.key.empty() || loc.key.back() == '/') throw UserError("Choose an object key, not a bucket or folder.");
  return loc;
}

void validate_absolute_path(std::string_view path) {
  if (path.empty() || path.front() != '/') throw UserError("Use an absolute path.");
  for (std::size_t start = 0; start <= path.size();) {
    auto end = path.find('/', start);
    if (path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start) == "..") {
      throw UserError("Paths may not contain '..'.");
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0xF]);
  }
  return out;
}

}  // namespace calderix
