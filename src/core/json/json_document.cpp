/*
 * Recursive-descent reading of a text into a JsonNode tree. parse_json_document drives one
 * JsonReader over the text, and parse_json_value calls itself for each array element and member
 * value. Strings, words and numbers are read by a short-lived scan::Scanner set to pos_, whose end
 * offset is then copied back, so pos_ stays the one cursor the methods share. Faults leave by
 * exception through fail_at or refuse_at, which turn a byte offset into a line and column.
 */
#include "core/json/json_document.hpp"

#include <fmt/format.h>

#include <unordered_set>

#include "core/json/json_scan.hpp"
#include "core/text/utf8.hpp"

namespace calderix::json {

JsonNode::JsonNode() = default;
JsonNode::JsonNode(const JsonNode&) = default;
JsonNode::JsonNode(JsonNode&&) noexcept = default;
JsonNode& JsonNode::operator=(const JsonNode&) = default;
JsonNode& JsonNode::operator=(JsonNode&&) noexcept = default;
JsonNode::~JsonNode() = default;

// Linear search; the pointer leads into members, so changing that vector can leave it dangling.
const JsonNode* JsonNode::find(std::string_view key) const {
  for (const auto& [k, v] : members) {
    if (k == key) return &v;
  }
  return nullptr;
}

JsonReader::JsonReader(std::string_view text) : text_(text) {}

void JsonReader::skip_ws() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    ++pos_;
  }
}

// Returns the message for the caller to use, where fail_at and refuse_at throw.
std::string JsonReader::json_error_at(std::string_view detail) const {
  Position p = position_in(text_, pos_);
  return fmt::format("Invalid JSON at line {}, column {}: {}.", p.line, p.column, detail);
}

void JsonReader::fail_at(std::string_view detail, std::size_t pos) const {
  Position p = position_in(text_, pos);
  throw SyntaxError(std::string(detail), p.line, p.column, std::min(pos, text_.size()));
}

void JsonReader::refuse_at(DocumentLimitError::Fault fault, std::string key, std::string_view detail,
                           std::size_t pos) const {
  // The offset is clamped so that a fault at the end of input still names a place within or just
  // past the text.
  const std::size_t at = std::min(pos, text_.size());
  throw DocumentLimitError(fault, std::move(key), std::string(detail), position_in(text_, at), at);
}

std::string JsonReader::parse_json_string() {
  scan::Scanner s(text_);
  s.seek(pos_);
  std::string out;
  s.string(out, [this](const char* reason, std::size_t at) { fail_at(reason, at); });
  // Reached only when the string was read whole; after a fault pos_ still stands at the opening
  // quote.
  pos_ = s.offset();
  return out;
}

JsonNode JsonReader::parse_json_value() {
  auto fail = [this](const char* reason, std::size_t at) { fail_at(reason, at); };
  skip_ws();
  if (pos_ >= text_.size()) fail_at(scan::kEndOfInput, pos_);
  JsonNode node;
  char c = text_[pos_];
  scan::Scanner s(text_);
  s.seek(pos_);
  switch (c) {
    case '"':
      node.kind = JsonNode::Kind::String;
      node.text = parse_json_string();
      return node;
    case 't':
    case 'f':
    case 'n': {
      std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
      s.literal(word, fail);
      pos_ = s.offset();
      node.kind = c == 'n' ? JsonNode::Kind::Null : JsonNode::Kind::Boolean;
      node.boolean = c == 't';
      return node;
    }
    case '[': {
      // The check comes before pos_ moves, so the fault points at the bracket itself: 64 open
      // containers pass, the 65th is refused. Arrays and objects share the one counter, and every
      // normal way out of either case lowers it again.
      if (++depth_ > kDocumentMaxDepth) refuse_at(DocumentLimitError::Fault::TooDeep, {}, "nesting is too deep", pos_);
      ++pos_;
      node.kind = JsonNode::Kind::Array;
      skip_ws();
      // An empty array is settled here, because the loop below demands a value first. That also
      // refuses "[1,]": after the comma parse_json_value meets ']' and reports an unexpected
      // character.
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        --depth_;
        return node;
      }
      for (;;) {
        node.items.push_back(parse_json_value());
        skip_ws();
        if (pos_ >= text_.size()) fail_at(scan::kExpectedCommaOrBracket, pos_);
        char d = text_[pos_];
        if (d == ',') {
          ++pos_;
          continue;
        }
        if (d == ']') {
          ++pos_;
          break;
        }
        fail_at(scan::kExpectedCommaOrBracket, pos_);
      }
      --depth_;
      return node;
    }
    case '{': {
      if (++depth_ > kDocumentMaxDepth) refuse_at(DocumentLimitError::Fault::TooDeep, {}, "nesting is too deep", pos_);
      ++pos_;
      node.kind = JsonNode::Kind::Object;
      skip_ws();
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        --depth_;
        return node;
      }
      // Names already met in this object only; the same key may occur again in a nested or sibling
      // object. Decoded names are compared, so an escaped and a plain spelling of one name count
      // as a repeat.
      std::unordered_set<std::string> seen;
      for (;;) {
        skip_ws();
        if (pos_ >= text_.size() || text_[pos_] != '"') fail_at(scan::kExpectedKey, pos_);
        // Kept because reading the key moves pos_ past it, while a repeat is reported at its
        // opening quote.
        std::size_t key_at = pos_;
        std::string key = parse_json_string();
        if (!seen.insert(key).second) {
          // The detail is built before key is moved into the exception. Only the message is
          // shortened; the exception carries the whole key.
          const std::string detail = fmt::format("duplicate key \"{}\"", truncate_chars(key, 80));
          refuse_at(DocumentLimitError::Fault::RepeatedKey, std::move(key), detail, key_at);
        }
        skip_ws();
        if (pos_ >= text_.size() || text_[pos_] != ':') fail_at(scan::kExpectedColon, pos_);
        ++pos_;
        JsonNode value = parse_json_value();
        node.members.emplace_back(std::move(key), std::move(value));
        skip_ws();
        if (pos_ >= text_.size()) fail_at(scan::kExpectedCommaOrBrace, pos_);
        char d = text_[pos_];
        if (d == ',') {
          ++pos_;
          continue;
        }
        if (d == '}') {
          ++pos_;
          break;
        }
        fail_at(scan::kExpectedCommaOrBrace, pos_);
      }
      --depth_;
      return node;
    }
    default:
      if (c == '-' || (c >= '0' && c <= '9')) {
        scan::NumberToken n = s.number(fail);
        pos_ = s.offset();
        node.kind = JsonNode::Kind::Number;
        // The token is copied out, since n.text is only a view; "1.50" stays "1.50" and no
        // precision is lost.
        node.text = std::string(n.text);
        return node;
      }
      fail_at(scan::kUnexpectedCharacter, pos_);
  }
}

JsonNode parse_json_document(std::string_view text) {
  JsonReader reader(text);
  // The mark is stepped over, not cut off, so reported offsets still count from the start of the
  // caller's text.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") reader.set_position(3);
  JsonNode root = reader.parse_json_value();
  reader.skip_ws();
  if (reader.position() != text.size()) reader.fail_at("unexpected content after the document", reader.position());
  return root;
}

}  // namespace calderix::json
