#include "alb/log_entry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/text/time_text.hpp"
#include "core/text/white_space.hpp"

namespace calderix::alb {

namespace {

// The masks of 64 bytes at p: bit i for byte i. Returns the bytes' high bits, any of them set.
std::uint32_t mask_block(const char* p, std::uint64_t& spaces, std::uint64_t& specials) {
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' '), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
  spaces = 0;
  specials = 0;
  std::uint32_t high = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const auto s = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, space)));
    const auto q = static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash))));
    high |= static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
    spaces |= std::uint64_t{s} << (16 * k);
    specials |= std::uint64_t{q} << (16 * k);
  }
  return high;
#else
  spaces = 0;
  specials = 0;
  std::uint32_t high = 0;
  for (int i = 0; i < 64; ++i) {
    spaces |= std::uint64_t{p[i] == ' '} << i;
    specials |= std::uint64_t{p[i] == '"' || p[i] == '\\'} << i;
    high |= static_cast<unsigned char>(p[i]) & 0x80u;
  }
  return high;
#endif
}

// mask_block over `count` blocks from p, into spaces[i] and specials[i]; any high bits returned.
std::uint32_t mask_blocks_portable(const char* p, std::size_t count, std::uint64_t* spaces, std::uint64_t* specials) {
  std::uint32_t high = 0;
  for (std::size_t b = 0; b < count; ++b) high |= mask_block(p + 64 * b, spaces[b], specials[b]);
  return high;
}

#if defined(__x86_64__)
// The same 32 bytes a step, on processors that have AVX2 (nearly all that run this).
__attribute__((target("avx2"))) std::uint32_t mask_blocks_avx2(const char* p, std::size_t count, std::uint64_t* spaces,
                                                                std::uint64_t* specials) {
  const __m256i space = _mm256_set1_epi8(' '), quote = _mm256_set1_epi8('"'), backslash = _mm256_set1_epi8('\\');
  std::uint32_t high = 0;
  for (std::size_t b = 0; b < count; ++b) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * b));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64 * b + 32));
    const auto s_lo = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(lo, space)));
    const auto s_hi = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hi, space)));
    const auto q_lo = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(lo, quote), _mm256_cmpeq_epi8(lo, backslash))));
    const auto q_hi = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(hi, quote), _mm256_cmpeq_epi8(hi, backslash))));
    spaces[b] = std::uint64_t{s_lo} | std::uint64_t{s_hi} << 32;
    specials[b] = std::uint64_t{q_lo} | std::uint64_t{q_hi} << 32;
    high |= static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(lo, hi)));
  }
  return high;
}

std::uint32_t mask_blocks(const char* p, std::size_t count, std::uint64_t* spaces, std::uint64_t* specials) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 ? mask_blocks_avx2(p, count, spaces, specials) : mask_blocks_portable(p, count, spaces, specials);
}
#else
std::uint32_t mask_blocks(const char* p, std::size_t count, std::uint64_t* spaces, std::uint64_t* specials) {
  return mask_blocks_portable(p, count, spaces, specials);
}
#endif

// The first position at or after `from` whose bit is set (or clear, with flip all ones), or `n`.
inline std::size_t next_bit(const std::uint64_t* masks, std::size_t blocks, std::size_t from, std::size_t n,
                            std::uint64_t flip) {
  std::size_t block = from / 64;
  if (block >= blocks) return n;
  std::uint64_t m = (masks[block] ^ flip) & (~std::uint64_t{0} << (from % 64));
  while (m == 0) {
    if (++block == blocks) return n;
    m = masks[block] ^ flip;
  }
  return std::min(n, block * 64 + static_cast<std::size_t>(__builtin_ctzll(m)));
}

constexpr std::uint64_t kSet = 0, kClear = ~std::uint64_t{0};

}  // namespace

const std::vector<std::string_view>& LineSplitter::split(std::string_view line) {
  fields_.clear();
  unescaped_.clear();
  // Unescaped text is never longer than the line, so views into it stay valid while it fills.
  unescaped_.reserve(line.size());
  const std::size_t n = line.size();
  // Where the spaces, quotes and backslashes are, 64 bytes at a time; the last block is read
  // from a copy padded with bytes that are none of them.
  const std::size_t blocks = (n + 63) / 64;
  spaces_.resize(blocks);
  specials_.resize(blocks);
  std::uint32_t high = 0;
  if (blocks > 0) {
    high = mask_blocks(line.data(), blocks - 1, spaces_.data(), specials_.data());
    char tail[64] = {};
    std::memcpy(tail, line.data() + 64 * (blocks - 1), n - 64 * (blocks - 1));
    high |= mask_blocks(tail, 1, spaces_.data() + blocks - 1, specials_.data() + blocks - 1);
  }
  ascii_ = high == 0;
  const std::uint64_t* spaces = spaces_.data();
  const std::uint64_t* specials = specials_.data();
  std::size_t i = 0;
  while (i < n) {
    if (line[i] == ' ') i = next_bit(spaces, blocks, i, n, kClear);  // one space apart, mostly
    if (i == n) break;
    if (line[i] != '"') {
      const std::size_t end = next_bit(spaces, blocks, i, n, kSet);
      fields_.emplace_back(line.data() + i, end - i);
      i = end == n ? n : end + 1;
      continue;
    }
    ++i;  // the opening quote
    std::size_t j = next_bit(specials, blocks, i, n, kSet);
    if (j == n || line[j] == '"') {  // no escapes: a view of the line
      fields_.emplace_back(line.data() + i, j - i);
      i = j == n ? n : j + 1;
      continue;
    }
    // Escapes: the runs between them copied whole, each escaped character after its backslash.
    const std::size_t start = unescaped_.size();
    unescaped_.append(line.data() + i, j - i);
    while (j < n && line[j] == '\\') {
      if (j + 1 < n) unescaped_.push_back(line[j + 1]);
      const std::size_t from = j + 2;
      j = from >= n ? n : next_bit(specials, blocks, from, n, kSet);
      if (from < j) unescaped_.append(line.data() + from, j - from);
    }
    fields_.push_back(std::string_view(unescaped_).substr(start));
    i = j >= n ? n : j + 1;
  }
  return fields_;
}

namespace {

// "-" is -1; anything else must be a finite decimal number.
bool processing_time(std::string_view text, double& out) {
  if (text == "-") {
    out = -1;
    return true;
  }
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  // Digits with a point between, as the log writes them ("0.004"): below 2^53 and over a power of
  // ten up to 10^22 both are exact, so their one rounded quotient is the nearest double, which is
  // what from_chars gives. Anything else (a sign, an exponent, more digits) goes to from_chars.
  {
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::uint64_t digits = 0;
    int count = 0, decimals = -1;
    const char* p = first;
    for (; p != last && count <= 15; ++p) {
      if (*p >= '0' && *p <= '9') {
        digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        ++count;
        if (decimals >= 0) ++decimals;
      } else if (*p == '.' && decimals < 0 && count > 0) {
        decimals = 0;
      } else {
        break;
      }
    }
    if (p == last && count > 0 && count <= 15 && decimals != 0) {
      out = static_cast<double>(digits) / kPowers[decimals < 0 ? 0 : decimals];
      return true;
    }
  }
  auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last && first != last && std::isfinite(out);
}

// Decimal digits after an optional "+", fitting `max`; none otherwise.
std::optional<std::uint64_t> unsigned_number(std::string_view text, std::uint64_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint16_t> status(std::string_view text) {
  auto v = unsigned_number(text, 65535);
  if (!v) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}

bool has_offset(std::string_view t) {
  if (t.size() < 20) return false;
  if (t.back() == 'Z' || t.back() == 'z') return true;
  const std::size_t sign = t.find_last_of("+-");
  return sign != std::string_view::npos && sign >= 19;
}

}  // namespace

std::optional<AlbLogEntry> parse_log_entry(const std::vector<std::string_view>& fields) {
  if (fields.size() < 13) return std::nullopt;
  AlbLogEntry e;
  e.fields = &fields;
  if (!has_offset(fields[1])) return std::nullopt;
  auto time = parse_iso8601_ms(fields[1]);
  if (!time) return std::nullopt;
  e.time = *time;
  if (!processing_time(fields[5], e.request_time) || !processing_time(fields[6], e.target_time) ||
      !processing_time(fields[7], e.response_time)) {
    return std::nullopt;
  }
  e.elb_status = status(fields[8]);
  e.target_status = status(fields[9]);
  e.received_bytes = unsigned_number(fields[10], UINT64_MAX).value_or(0);
  e.sent_bytes = unsigned_number(fields[11], UINT64_MAX).value_or(0);
  return e;
}

RequestParts split_request(std::string_view request) {
  request = trim_whitespace(request);
  const std::size_t space = request.find(' ');
  if (space == std::string_view::npos) return {"-", request};
  std::string_view method = request.substr(0, space);
  std::string_view rest = request.substr(space + 1);
  const std::size_t last = rest.rfind(' ');
  if (last != std::string_view::npos) {
    const std::string_view protocol = rest.substr(last + 1);
    if ((protocol.size() >= 4 && protocol.starts_with("HTTP")) || protocol == "-") rest = rest.substr(0, last);
  }
  return {method, rest};
}

std::string_view client_address(std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon != std::string_view::npos) {
    bool digits = true;
    for (std::size_t i = colon + 1; i < text.size(); ++i) digits = digits && text[i] >= '0' && text[i] <= '9';
    if (digits) text = text.substr(0, colon);
  }
  while (!text.empty() && text.front() == '[') text.remove_prefix(1);
  while (!text.empty() && text.back() == ']') text.remove_suffix(1);
  return text;
}

}  // namespace calderix::alb
