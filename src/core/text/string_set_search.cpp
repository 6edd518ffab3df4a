#include "core/text/string_set_search.hpp"

#include <algorithm>
#include <deque>

namespace calderix {

namespace {

struct TrieNode {
  std::vector<std::pair<std::uint8_t, std::uint32_t>> children;  // (class, node)
  std::uint32_t depth = 0;
  bool terminal = false;
};

std::uint32_t child_of(const TrieNode& node, std::uint8_t cls) {
  for (const auto& [c, to] : node.children)
    if (c == cls) return to;
  return 0;
}

}  // namespace

StringSetSearch::StringSetSearch(const std::vector<std::string>& strings, std::size_t table_bytes) {
  for (const auto& s : strings)
    for (unsigned char b : s) class_of_[b] = 1;
  for (int b = 0; b < 256; ++b)
    if (class_of_[b]) class_of_[b] = static_cast<std::uint8_t>(classes_++);

  // The trie; node 0 is the root.
  std::vector<TrieNode> trie(1);
  for (const auto& s : strings) {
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

  const std::size_t row_bytes = std::size_t{classes_} * sizeof(std::uint32_t);
  dense_ = static_cast<std::uint32_t>(std::clamp<std::size_t>(table_bytes / row_bytes, 1, states));
  table_.assign(std::size_t{dense_} * classes_, 0);
  for (std::uint32_t u = 0; u < dense_; ++u) {
    std::uint32_t* row = &table_[std::size_t{u} * classes_];
    if (u != 0) std::copy_n(&table_[std::size_t{fail_[u]} * classes_], classes_, row);
    for (std::uint32_t e = edge_begin_[u]; e < edge_begin_[u + 1]; ++e) row[edges_[e].cls] = edges_[e].to;
    row[0] = 0;  // a byte no string holds leads back to the root
  }
}

std::uint32_t StringSetSearch::step(std::uint32_t state, std::uint8_t cls) const {
  while (state >= dense_) {
    auto first = edges_.begin() + edge_begin_[state], last = edges_.begin() + edge_begin_[state + 1];
    auto it = std::lower_bound(first, last, cls, [](const Edge& e, std::uint8_t c) { return e.cls < c; });
    if (it != last && it->cls == cls) return it->to;
    state = fail_[state];
  }
  return table_[std::size_t{state} * classes_ + cls];
}

std::vector<std::pair<std::size_t, std::size_t>> StringSetSearch::covered(std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  if (empty()) return spans;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::uint32_t state = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (state == 0) {
      while (i < n && !starts_[bytes[i]]) ++i;
      if (i == n) break;
    }
    state = step(state, class_of_[bytes[i]]);
    if (const std::uint32_t length = longest_[state]) {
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
  return spans;
}

}  // namespace calderix
