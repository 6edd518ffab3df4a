/*
 * Cuts, checks and rewrites SQL text with libpg_query. One path maps a UTF-16 cursor to a byte
 * offset and returns the statement range around it, another inserts a row limit after the last
 * significant token, and a third puts EXPLAIN in front of a statement. The entry points share no
 * state, and each looks for NUL bytes before the text reaches the library's C-string calls. Parse
 * trees arrive as JSON, while the scanner's tokens arrive as protobuf bytes that are decoded by
 * hand here.
 */
#include "postgres/statement_selection.hpp"

#include <pg_query.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "postgres/postgres_texts.hpp"

namespace calderix::postgres {

namespace {

// The limit is inclusive: a text of exactly 1 MiB is accepted. Only select_statement_at_cursor
// applies it.
constexpr std::size_t kMaxTextBytes = 1048576;

// Token kinds of the library's scanner.
constexpr int kSqlComment = 275;
constexpr int kCComment = 276;
// A one-character token has its ASCII code as its kind, and 59 is ';'.
constexpr int kSemicolon = 59;

struct Range {
  std::size_t start = 0;
  std::size_t length = 0;
};

// A half-open byte range, so `end` is where text can be inserted right after the token. The zero
// defaults matter: protobuf leaves zero fields out, so a token at the start of the text carries no
// start field.
struct Token {
  std::size_t start = 0;
  std::size_t end = 0;
  int kind = 0;
};

// Both alternatives are std::string, so the index must be named; construction by type would be
// ambiguous.
SqlOrSentence sentence(const char* text) { return SqlOrSentence(std::in_place_index<1>, text); }
SqlOrSentence chosen(std::string text) { return SqlOrSentence(std::in_place_index<0>, std::move(text)); }

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Byte length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// An editor's text is nearly all ASCII, where a byte is a character and one UTF-16 unit: runs of
// it are counted eight bytes at a time (ascii_run).
std::uint64_t utf16_length(std::string_view text) {
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto run = ascii_run(text, i, text.size());
    units += run;
    i += run;
    if (i == text.size()) break;
    auto n = sequence_length(static_cast<unsigned char>(text[i]));
    // Four-byte sequences lie above U+FFFF and take a surrogate pair in UTF-16: "aé😀" counts 1 + 1
    // + 2 = 4 units.
    units += n == 4 ? 2 : 1;
    // A sequence cut short at the end of the text can carry i past the end; the loop condition
    // then stops.
    i += n;
  }
  return units;
}

// The byte offset of the first character that starts at or after `cursor` UTF-16 units.
std::size_t byte_offset_of(std::string_view text, std::uint32_t cursor) {
  std::uint64_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    // The run is capped at the units still missing. After a surrogate pair, units can exceed the
    // cursor by one; the min then makes the cap 0 rather than letting the subtraction wrap. For
    // "😀a" and cursor 1, units go from 0 to 2 and the result is byte 4, after the whole character.
    const auto run = ascii_run(text, i, cursor - std::min<std::uint64_t>(units, cursor));
    units += run;
    i += run;
    if (units >= cursor || i >= text.size()) return std::min(i, text.size());
    auto n = sequence_length(static_cast<unsigned char>(text[i]));
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return text.size();
}

// Splits with the scanner, not the parser, so a syntax error in one statement does not keep the
// others from being found. No value means the scan failed; an empty vector means there are no
// statements.
std::optional<std::vector<Range>> split(const std::string& text) {
  auto result = pg_query_split_with_scanner(text.c_str());
  std::optional<std::vector<Range>> ranges;
  if (result.error == nullptr) {
    ranges.emplace();
    for (int i = 0; i < result.n_stmts; ++i) {
      ranges->push_back({static_cast<std::size_t>(result.stmts[i]->stmt_location),
                         static_cast<std::size_t>(result.stmts[i]->stmt_len)});
    }
  }
  pg_query_free_split_result(result);
  return ranges;
}

// The raw statements of the text as the library's JSON tree; none when it does not parse.
std::optional<Json> parse(const std::string& text) {
  auto result = pg_query_parse(text.c_str());
  std::optional<Json> statements;
  if (result.error == nullptr && result.parse_tree != nullptr) {
    // With the last argument false, bad JSON gives a discarded value instead of an exception, so
    // control still reaches the call that frees the result.
    auto tree = Json::parse(result.parse_tree, nullptr, false);
    if (!tree.is_discarded()) {
      // A tree without statements becomes an empty array, which callers tell apart from text that
      // does not parse.
      statements = tree.contains("stmts") && tree["stmts"].is_array() ? tree["stmts"] : Json::array();
    }
  }
  pg_query_free_parse_result(result);
  return statements;
}

// The node of one raw statement: its kind name and its fields.
std::pair<std::string, Json> node_of(const Json& raw) {
  // A raw statement looks like {"stmt": {"SelectStmt": {...}}}, so the first key is the kind. The
  // empty kind returned here equals none of the kinds the callers compare with.
  if (!raw.contains("stmt") || !raw["stmt"].is_object() || raw["stmt"].empty()) return {"", Json::object()};
  auto it = raw["stmt"].begin();
  return {it.key(), it.value()};
}

// Looks at keys at every depth, because a write can sit below a SELECT: WITH d AS (DELETE FROM t
// RETURNING *) SELECT * FROM d has SelectStmt at the top. String values are not compared, so a
// constant 'InsertStmt' does not count.
bool holds_write(const Json& node) {
  if (node.is_object()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      const auto& key = it.key();
      if (key == "InsertStmt" || key == "UpdateStmt" || key == "DeleteStmt" || key == "MergeStmt") return true;
      if (holds_write(it.value())) return true;
    }
  } else if (node.is_array()) {
    for (const auto& item : node) {
      if (holds_write(item)) return true;
    }
  }
  return false;
}

// Reads one base-128 varint; false at the end of the buffer or on a malformed one.
bool read_varint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value) {
  value = 0;
  // Seven bits per byte, lowest group first, at most ten bytes: AC 02 gives 0x2C + (2 << 7) = 44 +
  // 256 = 300.
  for (int shift = 0; shift < 64; shift += 7) {
    if (p == end) return false;
    auto byte = *p++;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Skips a field of the given wire type; false when the buffer is malformed.
bool skip_field(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t wire_type) {
  std::uint64_t v = 0;
  // The protobuf wire types: 0 is a varint, 1 eight bytes, 2 a length and that many bytes, 5 four
  // bytes. Groups (3 and 4) count as malformed.
  switch (wire_type) {
    case 0:
      return read_varint(p, end, v);
    case 1:
      if (end - p < 8) return false;
      p += 8;
      return true;
    case 2:
      // The length is compared with the bytes left before p moves, so p cannot pass end.
      if (!read_varint(p, end, v) || v > static_cast<std::uint64_t>(end - p)) return false;
      p += v;
      return true;
    case 5:
      if (end - p < 4) return false;
      p += 4;
      return true;
    default:
      return false;
  }
}

// Reads one token message. A tag is the field number shifted left by three, plus the wire type:
// 0x20 is field 4 as a varint, the kind. Other fields are skipped.
std::optional<Token> decode_token(const std::uint8_t* p, const std::uint8_t* end) {
  Token token;
  while (p != end) {
    std::uint64_t tag = 0;
    if (!read_varint(p, end, tag)) return std::nullopt;
    auto field = tag >> 3;
    auto wire_type = tag & 7;
    if (wire_type == 0 && (field == 1 || field == 2 || field == 4)) {
      std::uint64_t v = 0;
      if (!read_varint(p, end, v)) return std::nullopt;
      if (field == 1) token.start = static_cast<std::size_t>(v);
      if (field == 2) token.end = static_cast<std::size_t>(v);
      if (field == 4) token.kind = static_cast<int>(v);
    } else if (!skip_field(p, end, wire_type)) {
      return std::nullopt;
    }
  }
  return token;
}

// The tokens of the text in order; none when it cannot be scanned.
std::optional<std::vector<Token>> scan(const std::string& text) {
  auto result = pg_query_scan(text.c_str());
  std::optional<std::vector<Token>> tokens;
  if (result.error == nullptr) {
    tokens.emplace();
    const auto* p = reinterpret_cast<const std::uint8_t*>(result.pbuf.data);
    const auto* end = p + result.pbuf.len;
    while (p != end) {
      std::uint64_t tag = 0;
      std::uint64_t length = 0;
      if (!read_varint(p, end, tag)) break;
      // Field 2 with wire type 2 (tag byte 0x12) is one entry of the repeated token list.
      if ((tag >> 3) == 2 && (tag & 7) == 2) {
        if (!read_varint(p, end, length) || length > static_cast<std::uint64_t>(end - p)) break;
        auto token = decode_token(p, p + length);
        if (!token) break;
        tokens->push_back(*token);
        p += length;
      } else if (!skip_field(p, end, tag & 7)) {
        break;
      }
    }
    if (p != end) tokens.reset();
  }
  pg_query_free_scan_result(result);
  return tokens;
}

}  // namespace

// The split finds the range under the cursor and only that range is parsed, so a broken statement
// elsewhere in the text does not stop this one from being chosen.
SqlOrSentence select_statement_at_cursor(const std::string& text, std::uint32_t cursor_utf16) {
  if (text.size() > kMaxTextBytes || cursor_utf16 > utf16_length(text)) {
    return sentence("Invalid SQL size or cursor offset");
  }
  auto offset = byte_offset_of(text, cursor_utf16);
  // The library reads C strings: a NUL byte would hide the rest of the text.
  if (has_nul(text)) return sentence("SQL is incomplete or invalid; select the statement explicitly");
  auto ranges = split(text);
  if (!ranges) return sentence("SQL is incomplete or invalid; select the statement explicitly");
  for (const auto& range : *ranges) {
    // Both ends are inclusive, so a cursor right behind the last character still selects the
    // statement: a range at 0 of length 8 takes offsets 0 to 8. Where ranges touch, the earlier
    // one wins.
    if (range.start > offset || offset > range.start + range.length) continue;
    if (range.start + range.length > text.size()) break;
    std::string statement = text.substr(range.start, range.length);
    auto parsed = parse(statement);
    if (!parsed) return sentence("Statement is incomplete or invalid; select SQL explicitly");
    // The range parses but holds no statement to run.
    if (parsed->empty()) break;
    return chosen(std::move(statement));
  }
  return sentence("Place the cursor inside a SQL statement or select SQL");
}

// Each doubtful case returns the text as it came: a NUL byte, text that does not parse or scan,
// several statements, another kind of statement, a limit or INTO already there.
std::string add_default_limit(std::string_view statement) {
  std::string text(statement);
  if (has_nul(text)) return text;
  auto parsed = parse(text);
  if (!parsed || parsed->size() != 1) return text;
  auto [kind, node] = node_of((*parsed)[0]);
  if (kind != "SelectStmt" || node.contains("limitCount") || node.contains("intoClause")) return text;
  auto tokens = scan(text);
  if (!tokens) return text;
  // Walks back over trailing comments and semicolons, because a limit put at the very end could
  // land inside a comment. "SELECT 1; -- x" becomes "SELECT 1 LIMIT 500; -- x".
  for (auto it = tokens->rbegin(); it != tokens->rend(); ++it) {
    if (it->kind == kSqlComment || it->kind == kCComment || it->kind == kSemicolon) continue;
    if (it->end > text.size()) return text;
    return text.substr(0, it->end) + " LIMIT 500" + text.substr(it->end);
  }
  return text;
}

SqlOrSentence build_explain_sql(std::string_view statement, bool analyze) {
  if (has_nul(statement)) return sentence(texts::kSqlHasNul);
  std::string text(statement);
  auto parsed = parse(text);
  if (!parsed) return sentence("Statement is incomplete or invalid; select SQL explicitly");
  // Empty or comment-only text parses to zero statements and gets this sentence too.
  if (parsed->size() != 1) return sentence("Explain one statement at a time: place the cursor in it or select it");
  auto [kind, node] = node_of((*parsed)[0]);
  if (kind == "ExplainStmt") return sentence("This is already an EXPLAIN; run it to see the plan");
  // ANALYZE runs the statement: only a SELECT that writes nothing, not even a table through
  // SELECT ... INTO, may be analyzed.
  if (analyze && (kind != "SelectStmt" || node.contains("intoClause") || holds_write(*parsed))) {
    return sentence(
        "EXPLAIN ANALYZE runs the statement, so Calderix analyzes SELECT queries only. To analyze a write, type "
        "EXPLAIN (ANALYZE, FORMAT JSON) yourself inside BEGIN … ROLLBACK.");
  }
  // The trim comes first so that a semicolon before trailing blanks is found: " SELECT 1; "
  // becomes "SELECT 1".
  auto body = std::string(trim_whitespace(text));
  while (!body.empty() && body.back() == ';') body.pop_back();
  return chosen(std::string("EXPLAIN (FORMAT JSON") + (analyze ? ", ANALYZE, BUFFERS" : "") + ") " + body);
}

}  // namespace calderix::postgres
