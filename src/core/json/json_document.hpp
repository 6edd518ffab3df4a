// JSON documents edited by hand (secrets files, the output of sops): members kept in
// document order, repeated keys refused, every number kept as the exact text written,
// nesting limited to 64, and faults as "Invalid JSON at line {}, column {}: {}.".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json_reader.hpp"

namespace calderix::json {

struct JsonNode {
  enum class Kind { Null, Boolean, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // Number: the number's text as written; String: the decoded text
  std::vector<JsonNode> items;
  std::vector<std::pair<std::string, JsonNode>> members;

  // Defined where JsonNode is complete: the member vector holds pairs of JsonNode, and a
  // compiler may check that pair's destructor while the class is still being defined.
  JsonNode();
  JsonNode(const JsonNode&);
  JsonNode(JsonNode&&) noexcept;
  JsonNode& operator=(const JsonNode&);
  JsonNode& operator=(JsonNode&&) noexcept;
  ~JsonNode();

  bool is_object() const { return kind == Kind::Object; }
  // The first member named `key`, or null.
  const JsonNode* find(std::string_view key) const;
};

inline constexpr std::size_t kDocumentMaxDepth = 64;

// A document refused although its text is well-formed JSON: it nests deeper than
// kDocumentMaxDepth, or an object repeats a key (`key`, the decoded name).
class DocumentLimitError : public SyntaxError {
 public:
  enum class Fault { TooDeep, RepeatedKey };
  DocumentLimitError(Fault fault, std::string key, std::string reason, Position at, std::size_t offset)
      : SyntaxError(std::move(reason), at.line, at.column, offset), fault(fault), key(std::move(key)) {}
  Fault fault;
  std::string key;
};

// The reader's lower operations, for callers that need to know where each value lies.
// Every failure throws SyntaxError whose what() is the full "Invalid JSON …" text.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text);

  std::size_t position() const { return pos_; }
  void set_position(std::size_t pos) { pos_ = pos; }
  std::string_view text() const { return text_; }

  void skip_ws();
  // Skips white space, then reads one value of any kind.
  JsonNode parse_json_value();
  // Reads a string whose opening quote is at the current position.
  std::string parse_json_string();
  // The fault text for the current position.
  std::string json_error_at(std::string_view detail) const;
  [[noreturn]] void fail_at(std::string_view detail, std::size_t pos) const;
  [[noreturn]] void refuse_at(DocumentLimitError::Fault fault, std::string key, std::string_view detail,
                              std::size_t pos) const;

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
};

// Reads a whole document (a leading UTF-8 byte-order mark is skipped). Throws SyntaxError
// (DocumentLimitError for a nesting or a repeated key it refuses).
JsonNode parse_json_document(std::string_view text);

}  // namespace calderix::json
