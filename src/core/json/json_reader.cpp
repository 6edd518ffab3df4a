/*
 * Turns JSON text into nlohmann values in one recursive pass, optionally noting where each value
 * stood. Reader takes tokens from scan::Scanner and gathers finished children on per-thread stacks
 * until their container closes. With spans on, it records them in the order values begin, and
 * SourceMapBuilder then walks the finished tree in the same order to tie each span to a node
 * address. Those two orders must stay in step.
 */
#include "core/json/json_reader.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/json/json_scan.hpp"

namespace calderix::json {

SyntaxError::SyntaxError(std::string reason_, std::size_t line_, std::size_t column_, std::size_t offset_)
    : std::runtime_error(fmt::format("Invalid JSON at line {}, column {}: {}.", line_, column_, reason_)),
      reason(std::move(reason_)),
      line(line_),
      column(column_),
      offset(offset_) {}

// Scans from the start of the text on each call, so its cost grows with the offset.
Position position_in(std::string_view text, std::size_t offset) {
  if (offset > text.size()) offset = text.size();
  Position pos;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++pos.line;
      line_start = i + 1;
    }
  }
  std::size_t chars = 0;
  for (std::size_t i = line_start; i < offset; ++i) {
    // UTF-8 continuation bytes (10xxxxxx) aren't counted. In "é" x, with its quotes, the x is at
    // byte 5, but four characters precede it, so its column is 5 and not 6.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  }
  pos.column = chars + 1;
  return pos;
}

// Looks up the address, not the content: a copy of a node isn't found.
const Span* SourceMap::find(const Json& node) const {
  auto it = spans_.find(&node);
  return it == spans_.end() ? nullptr : &it->second;
}

Position SourceMap::position(std::size_t offset) const { return position_in(text_, offset); }

Position SourceMap::stopped_at(std::size_t offset) const {
  Position p = position_in(text_, offset);
  // The column is at least 1 here, so the subtraction can't wrap.
  p.column -= 1;
  return p;
}

namespace {

using ObjectVector = Json::object_t::Container;

// The stacks on which this thread's readers gather arrays' and objects' values. They keep their
// room from one document to the next, so that reading a small document (a page call, a record)
// allocates nothing for them; room past kKeptReaderRoom is given back once the outermost reader
// is done. A reader started inside another (from a member callback) stacks above it.
struct ReaderStacks {
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;
};
thread_local ReaderStacks t_reader_stacks;
// Counted in elements, not bytes.
constexpr std::size_t kKeptReaderRoom = 1024;

// Builds nlohmann values from the scanner; records spans in pre-order when asked.
template <bool kSpans>
class Reader {
 public:
  // The bases mark what enclosing readers on this thread already hold; this reader must leave
  // everything below them alone.
  Reader(std::string_view text, std::vector<Span>* spans)
      : scan_(text),
        spans_(spans),
        item_stack_(t_reader_stacks.items),
        member_stack_(t_reader_stacks.members),
        item_base_(item_stack_.size()),
        member_base_(member_stack_.size()) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  ~Reader() {
    // A fault leaves values on the stacks; they go with the document.
    item_stack_.resize(item_base_);
    member_stack_.resize(member_base_);
    // Shrinking a vector's size keeps its capacity, so the room is released by swapping with an
    // empty one. A base of 0 means no outer reader has values on this stack.
    if (item_base_ == 0 && item_stack_.capacity() > kKeptReaderRoom) std::vector<Json>().swap(item_stack_);
    if (member_base_ == 0 && member_stack_.capacity() > kKeptReaderRoom) {
      std::vector<std::pair<std::string, Json>>().swap(member_stack_);
    }
  }

  void document(Json& out) {
    value(out, Span::npos, Span::npos);
    end_of_document();
  }

  // The document, with a top-level object's members handed to take instead of kept.
  bool members(MemberSink take, void* context) {
    scan_.skip_ws();
    // Any other value is still read to the end and then dropped, so its faults are reported before
    // false is returned.
    if (scan_.at_end() || scan_.peek() != '{') {
      Json other;
      document(other);
      return false;
    }
    each_member([&](std::string& key, Json& member) { take(context, key, member); });
    end_of_document();
    return true;
  }

 private:
  void end_of_document() {
    scan_.skip_ws();
    if (!scan_.at_end()) fail("trailing characters", scan_.offset());
  }

  [[noreturn]] void fail(const char* reason, std::size_t offset) {
    Position p = position_in(scan_.text(), offset);
    throw SyntaxError(reason, p.line, p.column, offset);
  }

  void value(Json& out, std::size_t key_begin, std::size_t key_end) {
    scan_.skip_ws();
    std::size_t index = 0;
    if constexpr (kSpans) {
      // An index and not a reference, because nested values append to the same vector and may move
      // it. Pushing before the children are read gives [1,{"a":2}] the order array, 1, object, 2;
      // the end is filled in once the value is done.
      index = spans_->size();
      spans_->push_back(Span{scan_.offset(), 0, key_begin, key_end});
    }
    if (scan_.at_end()) fail(scan::kEndOfInput, scan_.offset());
    char c = scan_.peek();
    switch (c) {
      case '"': {
        std::string s;
        scan_.string(s, [this](const char* r, std::size_t at) { fail(r, at); });
        out = Json(std::move(s));
        break;
      }
      case '[': array(out); break;
      case '{': object(out); break;
      case 't':
        scan_.literal("true", [this](const char* r, std::size_t at) { fail(r, at); });
        out = true;
        break;
      case 'f':
        scan_.literal("false", [this](const char* r, std::size_t at) { fail(r, at); });
        out = false;
        break;
      case 'n':
        scan_.literal("null", [this](const char* r, std::size_t at) { fail(r, at); });
        out = nullptr;
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          number(out);
        } else {
          fail(scan::kUnexpectedCharacter, scan_.offset());
        }
    }
    if constexpr (kSpans) (*spans_)[index].end = scan_.offset();
  }

  void number(Json& out) {
    auto n = scan_.number([this](const char* r, std::size_t at) { fail(r, at); });
    std::string_view text = n.text;
    if (!n.is_float) {
      // Whole number: keep it an integer when it fits in 64 bits.
      bool negative = text[0] == '-';
      std::uint64_t v = 0;
      bool overflow = false;
      for (std::size_t i = negative ? 1 : 0; i < text.size(); ++i) {
        unsigned d = static_cast<unsigned>(text[i] - '0');
        // Tests whether v * 10 + d would pass UINT64_MAX without computing it. With v at
        // 1844674407370955161, a next digit of 5 gives exactly the maximum and passes, while 6
        // lowers the bound to ...160 and counts as overflow.
        if (v > (UINT64_MAX - d) / 10) {
          overflow = true;
          break;
        }
        v = v * 10 + d;
      }
      if (!overflow) {
        if (!negative) {
          out = Json(static_cast<std::uint64_t>(v));
          return;
        }
        // The negative range reaches one further than the positive, so a magnitude of 2^63 still
        // fits. The unsigned 0 - v wraps to the two's complement pattern, which avoids negating a
        // signed value that has no positive counterpart. Larger magnitudes fall through to double.
        if (v <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
          out = Json(static_cast<std::int64_t>(0 - v));
          return;
        }
      }
    }
    double d = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), d);
    // from_chars leaves d unchanged in this case and doesn't say which way the range was missed.
    // strtod needs a terminated string, hence the copy. 1e999 is refused; 1e-999 is kept as the
    // tiny value or zero that strtod gives.
    if (r.ec == std::errc::result_out_of_range) {
      // strtod tells overflow (±HUGE_VAL) from underflow (a tiny value or zero).
      std::string copy(text);
      d = std::strtod(copy.c_str(), nullptr);
      if (d == HUGE_VAL || d == -HUGE_VAL) fail("number out of range", n.begin);
    }
    out = Json(d);
  }

  void enter(std::size_t at) {
    // The 128th open container passes and the 129th fails, at the offset of its opening bracket.
    if (++depth_ > kMaxDepth) fail(kTooDeepReason, at);
  }

  // Arrays and objects gather their values on the reader's own stacks and move them into a
  // container of the exact size at the end: no container grows (and frees) value by value.
  void array(Json& out) {
    enter(scan_.offset());
    scan_.advance();  // [
    scan_.skip_ws();
    if (!scan_.at_end() && scan_.peek() == ']') {
      scan_.advance();
      out = Json::array();
      --depth_;
      return;
    }
    // Nested arrays share one stack, each owning the part above its base. In [1,[2,3]] the inner
    // array starts at base 1, pushes 2 and 3, moves them out and cuts the stack back to 1; then
    // the outer array pushes it as its second item.
    const std::size_t base = item_stack_.size();
    for (;;) {
      // Read into a local first: value() may push onto item_stack_ and reallocate it, which would
      // invalidate a reference to a slot there.
      Json item;
      value(item, Span::npos, Span::npos);
      item_stack_.push_back(std::move(item));
      scan_.skip_ws();
      if (scan_.at_end()) fail(scan::kExpectedCommaOrBracket, scan_.offset());
      char c = scan_.peek();
      scan_.advance();
      if (c == ',') continue;
      if (c == ']') break;
      // The character has already been passed, so one is taken off to point at it.
      fail(scan::kExpectedCommaOrBracket, scan_.offset() - 1);
    }
    out = Json::array();
    auto& items = out.get_ref<Json::array_t&>();
    items.reserve(item_stack_.size() - base);
    for (std::size_t i = base; i < item_stack_.size(); ++i) items.push_back(std::move(item_stack_[i]));
    item_stack_.resize(base);
    --depth_;
  }

  void object(Json& out) {
    const std::size_t base = member_stack_.size();
    each_member([this](std::string& key, Json& member) { member_stack_.emplace_back(std::move(key), std::move(member)); });
    out = Json::object();
    // Appending to the underlying vector goes round the ordered map's own emplace, which would
    // search the earlier keys and drop a repeat. The stack's pairs have a non-const key so that it
    // can be moved out here.
    auto& members = static_cast<ObjectVector&>(out.get_ref<Json::object_t&>());
    members.reserve(member_stack_.size() - base);
    for (std::size_t i = base; i < member_stack_.size(); ++i) {
      members.emplace_back(std::move(member_stack_[i].first), std::move(member_stack_[i].second));
    }
    member_stack_.resize(base);
  }

  // Reads the object at the current position, handing each member, repeats included, to
  // each(key, value) in order.
  template <class Each>
  void each_member(Each&& each) {
    enter(scan_.offset());
    scan_.advance();  // {
    scan_.skip_ws();
    if (!scan_.at_end() && scan_.peek() == '}') {
      scan_.advance();
      --depth_;
      return;
    }
    for (;;) {
      scan_.skip_ws();
      // Also refuses a trailing comma, since a key must follow each one.
      if (scan_.at_end() || scan_.peek() != '"') fail(scan::kExpectedKey, scan_.offset());
      std::size_t key_begin = scan_.offset();
      std::string key;
      scan_.string(key, [this](const char* r, std::size_t at) { fail(r, at); });
      std::size_t key_end = scan_.offset();
      scan_.skip_ws();
      if (scan_.at_end() || scan_.peek() != ':') fail(scan::kExpectedColon, scan_.offset());
      scan_.advance();
      Json member;
      value(member, key_begin, key_end);
      // Both are locals of this round, so the receiver is free to move from them.
      each(key, member);
      scan_.skip_ws();
      if (scan_.at_end()) fail(scan::kExpectedCommaOrBrace, scan_.offset());
      char c = scan_.peek();
      scan_.advance();
      if (c == ',') continue;
      if (c == '}') break;
      fail(scan::kExpectedCommaOrBrace, scan_.offset() - 1);
    }
    --depth_;
  }

  scan::Scanner scan_;
  std::vector<Span>* spans_;
  std::size_t depth_ = 0;
  std::vector<Json>& item_stack_;
  std::vector<std::pair<std::string, Json>>& member_stack_;
  const std::size_t item_base_;
  const std::size_t member_base_;
};

}  // namespace

Json parse(std::string_view text) {
  Json out;
  // The reader is a temporary, so its stacks are already cut back when out is returned.
  Reader<false>(text, nullptr).document(out);
  return out;
}

bool parse_members(std::string_view text, MemberSink take, void* context) {
  return Reader<false>(text, nullptr).members(take, context);
}

struct SourceMapBuilder {
  static void fill(SourceMap& map, std::string_view text, const std::vector<Span>& spans, const Json& root) {
    map.text_ = text;
    map.spans_.reserve(spans.size());
    std::size_t next = 0;
    index(map, root, spans, next);
  }
  static void index(SourceMap& map, const Json& node, const std::vector<Span>& spans, std::size_t& next) {
    // Takes the next span for this node before going down to its children, matching the reader's
    // order. Repeated members are visited too, as each has its own span; skipping one would shift
    // all later nodes to the wrong span.
    map.spans_.emplace(&node, spans[next++]);
    if (node.is_array()) {
      for (const auto& child : node.get_ref<const Json::array_t&>()) index(map, child, spans, next);
    } else if (node.is_object()) {
      for (const auto& member : node.get_ref<const Json::object_t&>()) index(map, member.second, spans, next);
    }
  }
};

Parsed parse_with_positions(std::string_view text) {
  Parsed parsed;
  parsed.root = std::make_unique<Json>();
  std::vector<Span> spans;
  Reader<true>(text, &spans).document(*parsed.root);
  // Addresses are taken only now, because values are moved from the stacks into their containers
  // during reading. From here on, changes that move nodes within the tree would make the map's
  // entries stale.
  SourceMapBuilder::fill(parsed.map, text, spans, *parsed.root);
  return parsed;
}

}  // namespace calderix::json
