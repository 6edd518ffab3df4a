// Finding every occurrence of many strings in one pass over a text (Aho-Corasick), in time
// linear in the text whatever the number of strings and however they overlap or contain one
// another. Strings are bytes: UTF-8 text is matched exactly as memcmp would.
//
// The automaton is a table of byte classes for its shallow states (where a scan spends nearly
// all its time) within a memory bound (64 KiB unless told, so that the rows a scan reads stay in
// the processor's caches), and goto edges with failure links for the deeper ones, so
// a few long strings (key blocks, certificates) cost memory in their bytes, not 256 times that.
// Outside any partial match the scan skips, byte by byte in a tight loop, to the next byte that
// begins some string (sixteen bytes at a time where all strings begin with the same byte); where every
// string has at least four bytes, a bit set of their first four bytes then tells, without a step
// of the automaton, that most such places begin none. Where the rest of the trie below a state is
// one path to a single string's end (the tail of a long string, once its first bytes told it
// apart from the others), the scan compares the text with that tail at once instead of stepping
// through the path state by state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace calderix {

class StringSetSearch {
 public:
  StringSetSearch() = default;
  // Empty strings are ignored; repeats are harmless.
  explicit StringSetSearch(const std::vector<std::string>& strings, std::size_t table_bytes = 64u << 10);

  bool empty() const { return longest_.size() <= 1; }

  // The byte ranges [begin, end) of the text that lie inside an occurrence of any string, in
  // order; ranges that overlap or touch are one.
  std::vector<std::pair<std::size_t, std::size_t>> covered(std::string_view text) const;
  // The same into a vector the caller keeps (emptied first), so a scan of many short texts
  // allocates nothing once the vector has grown.
  void covered(std::string_view text, std::vector<std::pair<std::size_t, std::size_t>>& spans) const;

 private:
  struct Edge {
    std::uint8_t cls;
    std::uint32_t to;
  };
  static constexpr std::uint32_t kEndsHere = 1u << 31;  // flag on a table entry: a string ends there
  std::uint32_t step(std::uint32_t state, std::uint8_t cls) const;

  std::array<std::uint8_t, 256> class_of_{};  // 0: a byte no string holds
  std::array<bool, 256> starts_{};           // bytes that begin some string
  int only_start_ = -1;                       // the byte every string begins with, if they share one
  std::vector<std::uint64_t> openings_;       // hashed first four bytes of each string; empty if one is shorter
  unsigned opening_shift_ = 0;
  bool may_open(const unsigned char* at) const;
  std::uint32_t classes_ = 1;
  std::uint32_t dense_ = 0;                   // states [0, dense_) have full rows in table_
  std::vector<std::uint32_t> table_;          // dense_ rows of classes_ next states
  std::vector<std::uint32_t> fail_;
  std::vector<std::uint32_t> edge_begin_;     // per state, into edges_ (sorted by class); one past the end too
  std::vector<Edge> edges_;
  std::vector<std::uint32_t> longest_;        // per state: length of the longest string ending there, 0 none
  // Per state whose trie below is one path to a leaf: that leaf, and where the path's bytes
  // stand in tails_ (tail_length_ 0 for every other state).
  std::vector<std::uint32_t> tail_leaf_;
  std::vector<std::uint32_t> tail_at_;
  std::vector<std::uint32_t> tail_length_;
  std::string tails_;                         // each leaf's string, one after another
};

}  // namespace calderix
