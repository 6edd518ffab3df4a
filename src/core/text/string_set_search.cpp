#include "core/text/string_set_search.hpp"

#include <algorithm>
#include <cstring>
#include <deque>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace calderix {

namespace {

struct TrieNode {
  std::vector<std::pair<std::uint8_t, std::uint32_t>> children;  // (class, node)
  std::uint32_t depth = 0;
  bool terminal = false;
  std::uint32_t string = 0;  // at a terminal node: the index of its string
};

std::uint32_t child_of(const TrieNode& node, std::uint8_t cls) {
  for (const auto& [c, to] : node.children)
    if (c == cls) return to;
  return 0;
}

// The position of the next byte b at or after i, n when there is none. Lines of tool output
// are short, so the scan is inline, sixteen bytes at a time, rather than a call to memchr,
// which costs more to set up than to run on such lengths.
std::size_t next_of(const unsigned char* bytes, std::size_t i, std::size_t n, unsigned char b) {
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(b));
  const auto found_in = [&](std::size_t at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
  };
  if (n >= 16) {
    for (; i + 16 <= n; i += 16) {
      if (const unsigned mask = found_in(i)) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    }
    if (i == n) return n;
    // The rest as the last sixteen bytes, leaving out those already seen.
    const unsigned mask = found_in(n - 16) >> (i - (n - 16));
    return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
  }
#endif
  while (i < n && bytes[i] != b) ++i;
  return i;
}

}  // namespace

StringSetSearch::StringSetSearch(const std::vector<std::string>& strings, std::size_t table_bytes) {
  for (const auto& s : strings)
    for (unsigned char b : s) class_of_[b] = 1;
  for (int b = 0; b < 256; ++b)
    if (class_of_[b]) class_of_[b] = static_cast<std::uint8_t>(classes_++);

  // The trie; node 0 is the root.
  std::vector<TrieNode> trie(1);
  for (std::uint32_t index = 0; index < strings.size(); ++index) {
    const auto& s = strings[index];
    if (s.empty()) continue;
    starts_[static_cast<unsigned char>(s[0])] = true;
    std::uint32_t at = 0;
    for (unsigned char b : s) {
      const std::uint8_t cls = class_of_[b];
      std::uint32_t next = child_of(trie[at], cls);
      if (next == 0) {
        next = static_cast<std::uint32_t>(trie.size());
        trie.push_back({});
        trie[next].depth = trie[at].depth + 1;
        trie[at].children.emplace_back(cls, next);
      }
      at = next;
    }
    trie[at].terminal = true;
    trie[at].string = index;
  }

  // Renumbered breadth first, so that the shallow states, which get full rows, come first and a
  // state's failure link always points to an earlier state.
  std::vector<std::uint32_t> order;
  order.reserve(trie.size());
  order.push_back(0);
  for (std::size_t i = 0; i < order.size(); ++i) {
    auto& children = trie[order[i]].children;
    std::sort(children.begin(), children.end());
    for (const auto& [cls, to] : children) order.push_back(to);
  }
  std::vector<std::uint32_t> renamed(trie.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) renamed[order[i]] = i;
  const std::size_t states = order.size();
  edge_begin_.assign(states + 1, 0);
  for (std::uint32_t i = 0; i < states; ++i) {
    edge_begin_[i] = static_cast<std::uint32_t>(edges_.size());
    for (const auto& [cls, to] : trie[order[i]].children) edges_.push_back({cls, renamed[to]});
  }
  edge_begin_[states] = static_cast<std::uint32_t>(edges_.size());

  const auto goto_of = [&](std::uint32_t state, std::uint8_t cls) -> std::uint32_t {
    auto first = edges_.begin() + edge_begin_[state], last = edges_.begin() + edge_begin_[state + 1];
    auto it = std::lower_bound(first, last, cls, [](const Edge& e, std::uint8_t c) { return e.cls < c; });
    return it != last && it->cls == cls ? it->to : 0;
  };
  fail_.assign(states, 0);
  longest_.assign(states, 0);
  for (std::uint32_t u = 0; u < states; ++u) {
    const TrieNode& node = trie[order[u]];
    if (u != 0) longest_[u] = node.terminal ? node.depth : longest_[fail_[u]];
    for (std::uint32_t e = edge_begin_[u]; e < edge_begin_[u + 1]; ++e) {
      const auto [cls, v] = edges_[e];
      std::uint32_t f = 0;
      if (u != 0) {
        f = fail_[u];
        while (f != 0 && goto_of(f, cls) == 0) f = fail_[f];
        f = goto_of(f, cls);
      }
      fail_[v] = f;
    }
  }

  // The single paths, from the leaves up: a state whose one child leads down one path has the
  // child's leaf, and its tail is the child's with the child's byte in front.
  tail_leaf_.assign(states, 0);
  tail_at_.assign(states, 0);
  tail_length_.assign(states, 0);
  std::vector<bool> single(states, false);
  for (std::uint32_t u = static_cast<std::uint32_t>(states); u-- > 0;) {
    const TrieNode& node = trie[order[u]];
    if (node.children.empty()) {
      if (!node.terminal) continue;  // the root of an empty set
      single[u] = true;
      tail_leaf_[u] = u;
      tail_at_[u] = static_cast<std::uint32_t>(tails_.size() + node.depth);
      tails_ += strings[node.string];
    } else if (node.children.size() == 1 && single[edges_[edge_begin_[u]].to]) {
      const std::uint32_t child = edges_[edge_begin_[u]].to;
      single[u] = true;
      tail_leaf_[u] = tail_leaf_[child];
      tail_at_[u] = tail_at_[child] - 1;
      tail_length_[u] = tail_length_[child] + 1;
    }
  }

  std::size_t shortest = 0, counted = 0;
  for (const auto& str : strings) {
    if (str.empty()) continue;
    shortest = counted++ == 0 ? str.size() : std::min(shortest, str.size());
  }
  if (shortest >= 4) {
    // About 32 bits per string, between 2^16 and 2^22 bits: few false hits, and small enough to
    // stay in the caches.
    unsigned bits = 16;
    while (bits < 22 && (std::size_t{1} << bits) < counted * 32) ++bits;
    opening_shift_ = 32 - bits;
    openings_.assign((std::size_t{1} << bits) / 64, 0);
    for (const auto& str : strings) {
      if (str.empty()) continue;
      std::uint32_t first;
      std::memcpy(&first, str.data(), 4);
      const std::uint32_t h = (first * 2654435761u) >> opening_shift_;
      openings_[h / 64] |= std::uint64_t{1} << (h % 64);
    }
  }

  if (std::count(starts_.begin(), starts_.end(), true) == 1)
    only_start_ = static_cast<int>(std::find(starts_.begin(), starts_.end(), true) - starts_.begin());

  const std::size_t row_bytes = std::size_t{classes_} * sizeof(std::uint32_t);
  dense_ = static_cast<std::uint32_t>(std::clamp<std::size_t>(table_bytes / row_bytes, 1, states));
  table_.assign(std::size_t{dense_} * classes_, 0);
  for (std::uint32_t u = 0; u < dense_; ++u) {
    std::uint32_t* row = &table_[std::size_t{u} * classes_];
    if (u != 0) std::copy_n(&table_[std::size_t{fail_[u]} * classes_], classes_, row);
    for (std::uint32_t e = edge_begin_[u]; e < edge_begin_[u + 1]; ++e) row[edges_[e].cls] = edges_[e].to;
    row[0] = 0;  // a byte no string holds leads back to the root
  }
  // Each entry also tells whether a string ends in the state it leads to, so the scan reads the
  // lengths only where something was found.
  for (std::uint32_t& to : table_)
    if (longest_[to]) to |= kEndsHere;
}

std::uint32_t StringSetSearch::step(std::uint32_t state, std::uint8_t cls) const {
  while (state >= dense_) {
    auto first = edges_.begin() + edge_begin_[state], last = edges_.begin() + edge_begin_[state + 1];
    auto it = std::lower_bound(first, last, cls, [](const Edge& e, std::uint8_t c) { return e.cls < c; });
    if (it != last && it->cls == cls) return it->to;
    state = fail_[state];
  }
  return table_[std::size_t{state} * classes_ + cls] & ~kEndsHere;
}

bool StringSetSearch::may_open(const unsigned char* at) const {
  std::uint32_t first;
  std::memcpy(&first, at, 4);
  const std::uint32_t h = (first * 2654435761u) >> opening_shift_;
  return (openings_[h / 64] >> (h % 64)) & 1;
}

std::vector<std::pair<std::size_t, std::size_t>> StringSetSearch::covered(std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  covered(text, spans);
  return spans;
}

void StringSetSearch::covered(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>& spans) const {
  spans.clear();
  if (empty()) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint32_t state = 0;
  std::size_t compared_to = 0;  // a tail that left the text at this position was compared already
  for (std::size_t i = 0; i < n; ++i) {
    // No partial match is pending, so every later occurrence begins at i or after it.
    for (; state == 0; ++i) {
      if (only_start_ >= 0) {
        i = next_of(bytes, i, n, static_cast<unsigned char>(only_start_));
        if (i == n) return;
      } else {
        while (i < n && !starts_[bytes[i]]) ++i;
        if (i == n) return;
      }
      if (openings_.empty()) break;
      if (n - i < 4) return;  // every string has four bytes or more
      if (may_open(bytes + i)) break;
    }
    const std::uint8_t cls = class_of_[bytes[i]];
    bool ends = false;
    if (state < dense_) {
      const std::uint32_t to = table_[std::size_t{state} * classes_ + cls];
      state = to & ~kEndsHere;
      ends = (to & kEndsHere) != 0;
    } else {
      state = step(state, cls);
      ends = longest_[state] != 0;
    }
    // On a single path the text either holds the rest of that one string here or leaves the
    // path somewhere along it. Compared at once; when it leaves, the states up to there are
    // stepped through as usual, and not compared again.
    if (tail_length_[state] != 0 && i >= compared_to && n - (i + 1) >= tail_length_[state]) {
      const char* tail = tails_.data() + tail_at_[state];
      std::uint32_t k = 0;
      while (k < tail_length_[state] && text[i + 1 + k] == tail[k]) ++k;
      if (k == tail_length_[state]) {
        i += k;
        state = tail_leaf_[state];
        ends = true;
      } else {
        compared_to = i + 1 + k;
      }
    }
    if (ends) {
      const std::uint32_t length = longest_[state];
      // Ends only grow, so a new occurrence can merge only with the latest spans.
      const std::size_t end = i + 1;
      std::size_t begin = end - length;
      while (!spans.empty() && begin <= spans.back().second) {
        begin = std::min(begin, spans.back().first);
        spans.pop_back();
      }
      spans.emplace_back(begin, end);
    }
  }
}

}  // namespace calderix
