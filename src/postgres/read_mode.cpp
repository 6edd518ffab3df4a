#include "postgres/read_mode.hpp"

#include <pg_query.h>

#include <array>

#include "core/json/json.hpp"
#include "core/text/ascii.hpp"
#include "postgres/postgres_texts.hpp"

namespace calderix::postgres {

namespace {

constexpr std::array<std::string_view, 2> kReadOnlySettings = {"transaction_read_only", "default_transaction_read_only"};

bool is_read_only_setting(std::string_view name) {
  for (auto setting : kReadOnlySettings) {
    if (ascii_iequals(name, setting)) return true;
  }
  return false;
}

// The text's words in lower case, each between single spaces: comments, quotes and other
// punctuation between two words cannot hide that they follow each other.
std::string words_of(std::string_view text) {
  std::string out = " ";
  for (char c : ascii_lower(text)) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || (c & 0x80) != 0;
    if (word) out += c;
    else if (out.back() != ' ') out += ' ';
  }
  if (out.back() != ' ') out += ' ';
  return out;
}

// A text judged by its words: any mention of the settings, of set_config or of a read-write
// transaction mode.
bool words_may_lift(std::string_view text) {
  const auto words = words_of(text);
  for (auto needle : {" transaction_read_only ", " default_transaction_read_only ", " set_config ", " read write ",
                      " characteristics "}) {
    if (words.find(needle) != std::string::npos) return true;
  }
  return false;
}

const std::string* json_text_member(const Json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// A transaction mode option that asks for READ WRITE (READ ONLY is the constant 1).
bool asks_read_write(const Json& def_elem) {
  const auto* name = json_text_member(def_elem, "defname");
  if (!name || *name != "transaction_read_only") return false;
  auto arg = def_elem.find("arg");
  if (arg == def_elem.end()) return true;
  auto constant = arg->find("A_Const");
  if (constant == arg->end()) return true;
  auto ival = constant->find("ival");
  if (ival == constant->end()) return true;
  auto value = ival->find("ival");
  return value == ival->end() || !value->is_number_integer() || value->get<long long>() != 1;
}

// set_config(name, ...): lifts when the name is one of the settings or is not a plain text.
bool set_config_may_lift(const Json& call) {
  auto names = call.find("funcname");
  if (names == call.end() || !names->is_array() || names->empty()) return false;
  const auto& last = names->back();
  auto string = last.find("String");
  if (string == last.end()) return false;
  const auto* function = json_text_member(*string, "sval");
  if (!function || !ascii_iequals(*function, "set_config")) return false;
  auto args = call.find("args");
  if (args == call.end() || !args->is_array() || args->empty()) return true;
  auto constant = args->front().find("A_Const");
  if (constant == args->front().end()) return true;
  auto sval = constant->find("sval");
  if (sval == constant->end()) return true;
  const auto* name = json_text_member(*sval, "sval");
  return !name || is_read_only_setting(*name);
}

// A DO block: its body is text the parser does not read, so it is judged by its words, and
// one that builds statements at run time or is written in another language is refused too.
bool do_block_may_lift(const Json& block) {
  auto args = block.find("args");
  if (args == block.end() || !args->is_array()) return false;
  for (const auto& arg : *args) {
    auto def = arg.find("DefElem");
    if (def == arg.end()) continue;
    const auto* name = json_text_member(*def, "defname");
    auto value = def->find("arg");
    const std::string* text = nullptr;
    if (value != def->end()) {
      if (auto s = value->find("String"); s != value->end()) text = json_text_member(*s, "sval");
    }
    if (!name || !text) continue;
    if (*name == "language" && !ascii_iequals(*text, "plpgsql")) return true;
    if (*name == "as" && (words_may_lift(*text) || words_of(*text).find(" execute ") != std::string::npos)) return true;
  }
  return false;
}

bool tree_may_lift(const Json& node) {
  if (node.is_array()) {
    for (const auto& item : node) {
      if (tree_may_lift(item)) return true;
    }
    return false;
  }
  if (!node.is_object()) return false;
  // SET, RESET and the SET of ALTER ROLE, DATABASE and SYSTEM, which hold the same fields.
  if (const auto* kind = json_text_member(node, "kind"); kind && kind->starts_with("VAR_")) {
    if (const auto* name = json_text_member(node, "name"); name && is_read_only_setting(*name)) return true;
  }
  for (auto it = node.begin(); it != node.end(); ++it) {
    const auto& key = it.key();
    if (key == "DefElem" && asks_read_write(it.value())) return true;
    if (key == "FuncCall" && set_config_may_lift(it.value())) return true;
    if (key == "DoStmt" && do_block_may_lift(it.value())) return true;
    if (tree_may_lift(it.value())) return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> read_mode_refusal(std::string_view sql) {
  const std::string text(sql);
  bool lifts = false;
  auto parsed = pg_query_parse(text.c_str());
  std::optional<Json> tree;
  if (parsed.error == nullptr && parsed.parse_tree != nullptr) {
    auto json = Json::parse(parsed.parse_tree, nullptr, false);
    if (!json.is_discarded()) tree = std::move(json);
  }
  pg_query_free_parse_result(parsed);
  lifts = tree ? tree_may_lift(*tree) : words_may_lift(text);
  if (!lifts) return std::nullopt;
  return std::string(texts::kReadModeRefusal);
}

}  // namespace calderix::postgres
