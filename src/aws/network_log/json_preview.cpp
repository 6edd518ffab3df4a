#include "aws/network_log/json_preview.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "aws/network_log/log_masking.hpp"
#include "core/json/json_escape.hpp"
#include "core/json/json_reader.hpp"
#include "core/json/json_scan.hpp"
#include "core/text/ascii.hpp"
#include "core/text/secret_text.hpp"
#include "core/text/utf8.hpp"

namespace calderix::aws {

namespace json_preview {

struct NotJson {};

[[noreturn]] void not_json(const char* = nullptr, std::size_t = 0) { throw NotJson{}; }

enum class Kind : std::uint8_t { Null, True, False, Integer, Float, String, Array, Object };

// One value of the document. A string's or an integer's text is a view of the body (or, for a
// string with escapes, of its decoded text); an array's items and an object's members are a
// run of `items` or `members`, an object's sorted by key with repeats dropped.
struct Node {
  Kind kind = Kind::Null;
  bool decoded = false;  // a string whose text came from escapes: it is escaped again on the way out
  std::uint32_t size = 0;
  union {
    const char* text;
    std::uint32_t first;
    double number;
  };
  Node() : text(nullptr) {}
};

struct Member {
  std::string_view key;
  std::uint32_t value;
  bool decoded;
};

constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);

// The most a thread keeps of its reading room between bodies (a body of 64 KiB needs less).
constexpr std::size_t kKeptNodes = 1 << 16;
constexpr std::size_t kKeptBytes = 1 << 20;

class Reader {
 public:
  // Reads the text into the nodes, or throws NotJson. The root is node 0.
  void read(std::string_view text) {
    nodes_.clear();
    members_.clear();
    items_.clear();
    open_members_.clear();
    open_items_.clear();
    decoded_.clear();
    // Decoded strings are never longer than their escaped form, so their views stay put.
    decoded_.reserve(text.size());
    // nlohmann's reader passes over a byte-order mark at the start.
    if (text.size() >= 3 && std::memcmp(text.data(), "\xEF\xBB\xBF", 3) == 0) text.remove_prefix(3);
    json::scan::Scanner scanner(text);
    sc_ = &scanner;
    value(0);
    scanner.skip_ws();
    // nlohmann's reader takes a NUL byte between tokens for the end of the text.
    if (!scanner.at_end() && scanner.peek() != '\0') not_json();
  }

  void release_if_large() {
    if (nodes_.capacity() <= kKeptNodes && decoded_.capacity() <= kKeptBytes) return;
    std::vector<Node>().swap(nodes_);
    std::vector<Member>().swap(members_);
    std::vector<std::uint32_t>().swap(items_);
    std::vector<Member>().swap(open_members_);
    std::vector<std::uint32_t>().swap(open_items_);
    std::string().swap(decoded_);
  }

  const Node& node(std::uint32_t i) const { return nodes_[i]; }
  const Member* members(const Node& n) const { return members_.data() + n.first; }
  const std::uint32_t* items(const Node& n) const { return items_.data() + n.first; }

 private:
  std::uint32_t push(Kind kind) {
    nodes_.emplace_back();
    nodes_.back().kind = kind;
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  }

  std::uint32_t value(std::size_t depth) {
    auto& sc = *sc_;
    sc.skip_ws();
    if (sc.at_end()) not_json();
    switch (sc.peek()) {
      case '{': return object(depth + 1);
      case '[': return array(depth + 1);
      case '"': {
        std::uint32_t i = push(Kind::String);
        bool decoded = false;
        std::string_view s = string(decoded);
        nodes_[i].text = s.data();
        nodes_[i].size = static_cast<std::uint32_t>(s.size());
        nodes_[i].decoded = decoded;
        return i;
      }
      case 't': sc.literal("true", not_json); return push(Kind::True);
      case 'f': sc.literal("false", not_json); return push(Kind::False);
      case 'n': sc.literal("null", not_json); return push(Kind::Null);
      default: return number();
    }
  }

  // A string at the scanner (its opening quote): a view of the body when it holds no escape,
  // otherwise of its decoded text.
  std::string_view string(bool& decoded) {
    auto& sc = *sc_;
    std::string_view t = sc.text();
    const std::size_t open = sc.offset();
    std::size_t i = open + 1;
    const char* d = t.data();
    const std::size_t n = t.size();
    for (;;) {
      // Eight plain bytes at a time while none is a quote, a backslash, a control or past ASCII.
      while (n - i >= 8) {
        std::uint64_t w;
        std::memcpy(&w, d + i, 8);
        if (json::scan::Scanner::needs_attention(w)) break;
        i += 8;
      }
      if (i >= n) not_json();
      unsigned char c = static_cast<unsigned char>(d[i]);
      if (c == '"') {
        sc.seek(i + 1);
        decoded = false;
        return t.substr(open + 1, i - open - 1);
      }
      if (c == '\\') break;
      if (c < 0x20) not_json();
      if (c < 0x80) {
        ++i;
        continue;
      }
      std::size_t len = utf8_sequence(t, i);
      if (len == 0) not_json();
      i += len;
    }
    // Escapes: the scanner decodes the string from its opening quote.
    sc.seek(open);
    const std::size_t from = decoded_.size();
    sc.string(decoded_, not_json);
    decoded = true;
    return std::string_view(decoded_).substr(from);
  }

  std::uint32_t number() {
    auto& sc = *sc_;
    char c = sc.peek();
    if (c != '-' && (c < '0' || c > '9')) not_json();
    json::scan::NumberToken token = sc.number(not_json);
    std::string_view t = token.text;
    const char* b = t.data();
    const char* e = b + t.size();
    if (!token.is_float) {
      // An integer that fits 64 bits is written back as it was read ("-0" as 0); a larger one
      // is a double, as nlohmann reads it.
      bool fits = t.size() - (t[0] == '-') <= 18;
      if (!fits && t[0] == '-') {
        std::int64_t v;
        auto r = std::from_chars(b, e, v);
        fits = r.ec == std::errc() && r.ptr == e;
      } else if (!fits) {
        std::uint64_t v;
        auto r = std::from_chars(b, e, v);
        fits = r.ec == std::errc() && r.ptr == e;
      }
      if (fits) {
        std::uint32_t i = push(Kind::Integer);
        nodes_[i].text = b;
        nodes_[i].size = static_cast<std::uint32_t>(t.size());
        return i;
      }
    }
    double v = 0;
    auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) {
      // Past the range from_chars answers (a value that underflows): strtod, as nlohmann reads.
      std::string copy(t);
      v = std::strtod(copy.c_str(), nullptr);
    }
    if (!std::isfinite(v)) not_json();
    std::uint32_t i = push(Kind::Float);
    nodes_[i].number = v;
    return i;
  }

  std::uint32_t object(std::size_t depth) {
    auto& sc = *sc_;
    if (depth > json::kMaxDepth) not_json();
    std::uint32_t self = push(Kind::Object);
    sc.advance();
    const std::size_t mark = open_members_.size();
    sc.skip_ws();
    if (sc.at_end()) not_json();
    if (sc.peek() == '}') {
      sc.advance();
      return self;
    }
    for (;;) {
      sc.skip_ws();
      if (sc.at_end() || sc.peek() != '"') not_json();
      Member m{};
      m.key = string(m.decoded);
      sc.skip_ws();
      if (sc.at_end() || sc.peek() != ':') not_json();
      sc.advance();
      m.value = value(depth);
      open_members_.push_back(m);
      sc.skip_ws();
      if (sc.at_end()) not_json();
      char c = sc.peek();
      sc.advance();
      if (c == ',') continue;
      if (c == '}') break;
      not_json();
    }
    // Sorted by key, stable, so that of repeated keys the last read is the last of its run.
    auto begin = open_members_.begin() + static_cast<std::ptrdiff_t>(mark);
    auto end = open_members_.end();
    auto less = [](const Member& a, const Member& b) { return a.key < b.key; };
    if (end - begin <= 32) {
      for (auto it = begin + 1; it < end; ++it) {
        Member m = *it;
        auto at = it;
        while (at > begin && less(m, at[-1])) {
          *at = at[-1];
          --at;
        }
        *at = m;
      }
    } else {
      std::stable_sort(begin, end, less);
    }
    const std::size_t first = members_.size();
    for (auto it = begin; it != end; ++it) {
      if (it + 1 != end && it[1].key == it->key) continue;
      members_.push_back(*it);
    }
    open_members_.resize(mark);
    nodes_[self].first = static_cast<std::uint32_t>(first);
    nodes_[self].size = static_cast<std::uint32_t>(members_.size() - first);
    return self;
  }

  std::uint32_t array(std::size_t depth) {
    auto& sc = *sc_;
    if (depth > json::kMaxDepth) not_json();
    std::uint32_t self = push(Kind::Array);
    sc.advance();
    const std::size_t mark = open_items_.size();
    sc.skip_ws();
    if (sc.at_end()) not_json();
    if (sc.peek() == ']') {
      sc.advance();
      return self;
    }
    for (;;) {
      std::uint32_t item = value(depth);
      open_items_.push_back(item);
      sc.skip_ws();
      if (sc.at_end()) not_json();
      char c = sc.peek();
      sc.advance();
      if (c == ',') continue;
      if (c == ']') break;
      not_json();
    }
    const std::size_t first = items_.size();
    items_.insert(items_.end(), open_items_.begin() + static_cast<std::ptrdiff_t>(mark), open_items_.end());
    open_items_.resize(mark);
    nodes_[self].first = static_cast<std::uint32_t>(first);
    nodes_[self].size = static_cast<std::uint32_t>(items_.size() - first);
    return self;
  }

  std::vector<Node> nodes_;
  std::vector<Member> members_;
  std::vector<std::uint32_t> items_;
  std::vector<Member> open_members_;  // members of the objects being read, innermost last
  std::vector<std::uint32_t> open_items_;
  std::string decoded_;
  json::scan::Scanner* sc_ = nullptr;
};

// Writes the nodes as dump(2, ' ', false, replace) writes the masked document.
class Writer {
 public:
  Writer(const Reader& reader, std::string& out) : r_(reader), out_(out) {}

  void value(std::uint32_t i, std::size_t indent) {
    const Node& n = r_.node(i);
    switch (n.kind) {
      case Kind::Null: out_.append("null", 4); return;
      case Kind::True: out_.append("true", 4); return;
      case Kind::False: out_.append("false", 5); return;
      case Kind::Integer:
        if (n.size == 2 && n.text[0] == '-' && n.text[1] == '0') {
          out_.push_back('0');
        } else {
          out_.append(n.text, n.size);
        }
        return;
      case Kind::Float: {
        char buffer[64];
        char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, n.number);
        out_.append(buffer, static_cast<std::size_t>(end - buffer));
        return;
      }
      case Kind::String: {
        std::string_view s(n.text, n.size);
        // A secret in a value of its own ("DB_PASS=…" in a log message, a token in a description).
        if (s.size() >= 8 && may_hold_secret(s)) {
          std::string masked = redact_secrets(s, kNetworkLogMarks);
          // An ARN and the like come back as they were; a masked text is written by nlohmann's
          // own writer, whatever bytes the masking left.
          if (masked != s) {
            out_.append(nlohmann::json(std::move(masked)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
            return;
          }
        }
        string(s, n.decoded);
        return;
      }
      case Kind::Array: array(n, indent); return;
      case Kind::Object: object(n, indent); return;
    }
  }

 private:
  void spaces(std::size_t count) {
    static const std::string blanks(2 * (json::kMaxDepth + 1), ' ');
    out_.append(blanks, 0, count);
  }

  // A string's text, quoted; only decoded text can hold what must be escaped.
  void string(std::string_view s, bool decoded) {
    out_.push_back('"');
    if (!decoded) {
      out_.append(s);
      out_.push_back('"');
      return;
    }
    json::append_escaped(out_, s);
    out_.push_back('"');
  }

  void array(const Node& n, std::size_t indent) {
    if (n.size == 0) {
      out_.append("[]", 2);
      return;
    }
    out_.append("[\n", 2);
    const std::uint32_t* items = r_.items(n);
    for (std::uint32_t k = 0; k < n.size; ++k) {
      if (k) out_.append(",\n", 2);
      spaces(indent + 2);
      value(items[k], indent + 2);
    }
    out_.push_back('\n');
    spaces(indent);
    out_.push_back(']');
  }

  // {"Name": "DB_PASSWORD", "Value": "…"}: the pair form of environment lists and parameters
  // (a small object), and SSM's {"Type": "SecureString", "Value": "…", …} of any size.
  std::uint32_t paired_value(const Node& n) const {
    if (n.size < 2) return kNone;
    const Member* members = r_.members(n);
    std::uint32_t value = kNone;
    bool armed = false;
    for (std::uint32_t k = 0; k < n.size; ++k) {
      const PairMember part = pair_member(members[k].key);
      if (part == PairMember::Value) {
        value = members[k].value;
        continue;
      }
      if (part == PairMember::None || (part == PairMember::Name && n.size > 4)) continue;
      const Node& named = r_.node(members[k].value);
      if (named.kind == Kind::String && arms_pair(part, std::string_view(named.text, named.size))) armed = true;
    }
    return armed ? value : kNone;
  }

  void object(const Node& n, std::size_t indent) {
    if (n.size == 0) {
      out_.append("{}", 2);
      return;
    }
    const std::uint32_t paired = paired_value(n);
    out_.append("{\n", 2);
    const Member* members = r_.members(n);
    for (std::uint32_t k = 0; k < n.size; ++k) {
      const Member& m = members[k];
      if (k) out_.append(",\n", 2);
      spaces(indent + 2);
      string(m.key, m.decoded);
      out_.append(": ", 2);
      if ((m.value == paired || is_sensitive_field_name(m.key)) && r_.node(m.value).kind != Kind::Null) {
        out_.push_back('"');
        out_.append(kMask);
        out_.push_back('"');
      } else {
        value(m.value, indent + 2);
      }
    }
    out_.push_back('\n');
    spaces(indent);
    out_.push_back('}');
  }

  const Reader& r_;
  std::string& out_;
};

}  // namespace json_preview

std::optional<std::string> masked_json_preview(std::string_view text) {
  thread_local json_preview::Reader reader;
  std::optional<std::string> out;
  try {
    reader.read(text);
    out.emplace();
    out->reserve(text.size() * 2 + 64);
    json_preview::Writer(reader, *out).value(0, 0);
  } catch (const json_preview::NotJson&) {
    out.reset();
  }
  reader.release_if_large();
  return out;
}

}  // namespace calderix::aws
