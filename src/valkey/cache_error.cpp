/*
 * Turns a cache's error reply into a CacheError that quotes up to 300 characters of it, with the
 * Permission kind for replies starting with "NOPERM".
 */
#include "valkey/cache_error.hpp"

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "valkey/valkey_texts.hpp"

namespace calderix::valkey {

CacheError cache_error_reply(std::string_view reply_text) {
  std::string quoted;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < reply_text.size() && chars < 300; ++chars) {
    const auto n = utf8_sequence(reply_text, i);
    // A zero length counts as one byte, so the loop still moves forward.
    const auto step = n == 0 ? 1 : n;
    quoted.append(reply_text.substr(i, step));
    i += step;
  }
  const auto kind = reply_text.starts_with("NOPERM") ? CacheErrorKind::Permission : CacheErrorKind::Reply;
  return {kind, fmt::format(fmt::runtime(texts::kCacheAnswered), quoted)};
}

}  // namespace calderix::valkey
