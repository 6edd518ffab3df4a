/*
 * Splits the text at the first slash after the scheme, then checks bucket and key separately and
 * throws at the first rule broken.
 */
#include "records/s3_uri.hpp"

#include "core/errors.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"

namespace calderix {

namespace {

bool bucket_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool valid_key(std::string_view key) {
  if (key.size() > 1024) return false;
  for (std::size_t i = 0; i < key.size();) {
    char32_t c = 0;
    // Steps by whole UTF-8 sequences; a length of 0 refuses the key and also keeps the loop from
    // standing still.
    const std::size_t n = utf8_sequence(key, i, &c);
    if (n == 0 || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    i += n;
  }
  // Only whole segments count: "a/../b" is refused, while "a..b" and "a//b" pass.
  for (std::size_t start = 0; start <= key.size();) {
    auto end = key.find('/', start);
    std::string_view segment = key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (segment == "." || segment == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

S3Location parse_s3_uri(std::string_view text) {
  std::string_view t = trim_whitespace(text);
  constexpr std::string_view scheme = "s3://";
  if (t.substr(0, scheme.size()) != scheme) throw UserError("Use an s3://bucket/key URI.");
  t.remove_prefix(scheme.size());
  auto slash = t.find('/');
  std::string_view bucket = t.substr(0, slash);
  std::string_view key = slash == std::string_view::npos ? std::string_view() : t.substr(slash + 1);

  // The length test comes first, so front() and back() are not reached on an empty bucket.
  bool bucket_ok = bucket.size() >= 3 && bucket.size() <= 63 && bucket.front() != '.' && bucket.front() != '-' &&
                   bucket.back() != '.' && bucket.back() != '-';
  for (char c : bucket) bucket_ok = bucket_ok && bucket_char(c);
  if (!bucket_ok) throw UserError("Bucket names are 3\xE2\x80\x93" "63 lowercase letters, digits, dots, or hyphens.");
  if (!valid_key(key)) throw UserError("The S3 key contains characters that are not allowed.");
  return S3Location{std::string(bucket), std::string(key)};
}

S3Location parse_s3_object_uri(std::string_view text) {
  S3Location loc = parse_s3_uri(text);
  // empty() must be tested before back(), which needs at least one character.
  if (loc.key.empty() || loc.key.back() == '/') throw UserError("Choose an object key, not a bucket or folder.");
  return loc;
}

}  // namespace calderix
