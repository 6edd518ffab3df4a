#include "postgres/read_mode.hpp"

#include <pg_query.h>

#include <algorithm>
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

// A function a read session never calls, by name or by the start of its name, and what it does.
struct RefusedFunction {
  std::string_view name;
  bool prefix;
  std::string_view what;
};

constexpr std::string_view kWritesLargeObjects = "writes large objects";
constexpr std::string_view kSignalsSession = "signals another session";
constexpr std::string_view kSignalsServer = "signals the server";
constexpr std::string_view kNotifies = "sends a notification";
constexpr std::string_view kSequences = "changes a sequence";
constexpr std::string_view kAdvisory = "takes or releases an advisory lock";
constexpr std::string_view kOtherDatabase = "reaches another database, where this session's read-only mode does not hold";

constexpr RefusedFunction kRefusedFunctions[] = {
    {"lo_from_bytea", false, kWritesLargeObjects},
    {"lo_create", false, kWritesLargeObjects},
    {"lo_creat", false, kWritesLargeObjects},
    {"lo_import", false, kWritesLargeObjects},
    {"lo_export", false, "writes a file on the server"},
    {"lo_put", false, kWritesLargeObjects},
    {"lowrite", false, kWritesLargeObjects},
    {"lo_unlink", false, kWritesLargeObjects},
    {"lo_truncate", false, kWritesLargeObjects},
    {"lo_truncate64", false, kWritesLargeObjects},
    {"pg_terminate_backend", false, kSignalsSession},
    {"pg_cancel_backend", false, kSignalsSession},
    {"pg_reload_conf", false, kSignalsServer},
    {"pg_rotate_logfile", false, kSignalsServer},
    {"pg_rotate_logfile_old", false, kSignalsServer},
    {"pg_notify", false, kNotifies},
    {"nextval", false, kSequences},
    {"setval", false, kSequences},
    {"set_config", false, "changes a setting, and settings can lift read-only mode (SET changes the others)"},
    {"pg_advisory_", true, kAdvisory},
    {"pg_try_advisory_", true, kAdvisory},
    {"dblink", true, kOtherDatabase},
    {"postgres_fdw", true, kOtherDatabase},
};

const RefusedFunction* refused_function(std::string_view name) {
  for (const auto& f : kRefusedFunctions) {
    if (f.prefix ? name.size() >= f.name.size() && ascii_iequals(name.substr(0, f.name.size()), f.name)
                 : ascii_iequals(name, f.name)) {
      return &f;
    }
  }
  return nullptr;
}

std::string call_name(const FunctionCall& call) {
  return call.schema.empty() ? call.name : call.schema + "." + call.name;
}

std::string read_only_refusal(std::string_view what_runs, std::string_view what_it_does) {
  return "This is a read-only session, so " + std::string(what_runs) + " is not run: it " + std::string(what_it_does) +
         ". Connect in write mode to run it.";
}

constexpr std::string_view kNotify = "NOTIFY";
constexpr std::string_view kCopyProgram = "runs a program on the server";
constexpr std::string_view kCopyFile = "writes a file on the server";
constexpr std::string_view kAlterSystem = "ALTER SYSTEM";
constexpr std::string_view kAlterSystemDoes = "writes the server's configuration file";

// A word of a text judged by its words: unquoted words in lower case, quoted ones as written;
// `call` when an opening parenthesis follows (past blanks and comments).
struct Word {
  std::string text;
  bool call = false;
};

bool is_sql_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || (c & 0x80) != 0;
}

// The position of the first byte at or after i that is neither blank nor inside a comment.
std::size_t past_blanks_and_comments(std::string_view text, std::size_t i) {
  for (;;) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v')) {
      ++i;
    }
    if (text.substr(i, 2) == "--") {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (text.substr(i, 2) == "/*") {
      int depth = 0;
      while (i < text.size()) {
        if (text.substr(i, 2) == "/*") {
          ++depth;
          i += 2;
        } else if (text.substr(i, 2) == "*/") {
          i += 2;
          if (--depth == 0) break;
        } else {
          ++i;
        }
      }
    } else {
      return i;
    }
  }
}

std::vector<Word> words_in(std::string_view text) {
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < text.size()) {
    Word word;
    if (text[i] == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            word.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        word.text += text[i++];
      }
    } else if (is_sql_word_byte(text[i])) {
      while (i < text.size() && is_sql_word_byte(text[i])) word.text += ascii_lower(text[i++]);
    } else {
      ++i;
      continue;
    }
    const auto next = past_blanks_and_comments(text, i);
    word.call = next < text.size() && text[next] == '(';
    if (!word.text.empty()) words.push_back(std::move(word));
  }
  return words;
}

// The text's words in lower case, each between single spaces: comments, quotes and other
// punctuation between two words cannot hide that they follow each other.
std::string spaced_words(std::string_view text) {
  std::string out = " ";
  for (const auto& word : words_in(text)) out += ascii_lower(word.text) + " ";
  return out;
}

// A text judged by its words: any mention of the settings, of set_config or of a read-write
// transaction mode.
bool words_may_lift(std::string_view text) {
  const auto words = spaced_words(text);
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

bool json_true_member(const Json& node, const char* key) {
  auto it = node.find(key);
  return it != node.end() && it->is_boolean() && it->get<bool>();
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

// The schema and name of a FuncCall's funcname list (catalog.schema.name at most).
std::optional<FunctionCall> call_of(const Json& call) {
  auto names = call.find("funcname");
  if (names == call.end() || !names->is_array() || names->empty()) return std::nullopt;
  auto part = [](const Json& item) -> const std::string* {
    auto string = item.find("String");
    return string == item.end() ? nullptr : json_text_member(*string, "sval");
  };
  const auto* name = part(names->back());
  if (!name) return std::nullopt;
  FunctionCall found{"", *name};
  if (names->size() >= 2) {
    if (const auto* schema = part((*names)[names->size() - 2])) found.schema = *schema;
  }
  return found;
}

// set_config(name, ...) lifts when the name is one of the settings or is not a plain text.
bool set_config_may_lift(const Json& call) {
  auto args = call.find("args");
  if (args == call.end() || !args->is_array() || args->empty()) return true;
  auto constant = args->front().find("A_Const");
  if (constant == args->front().end()) return true;
  auto sval = constant->find("sval");
  if (sval == constant->end()) return true;
  const auto* name = json_text_member(*sval, "sval");
  return !name || is_read_only_setting(*name);
}

// What the walk over a text finds: the first refusal, and the calls before it.
class Scan {
 public:
  ReadModeScan result() && {
    ReadModeScan out;
    if (refusal_) out.refusal = std::move(refusal_);
    else out.calls = std::move(calls_);
    return out;
  }
  bool refused() const { return refusal_.has_value(); }

  void refuse(std::string sentence) {
    if (!refusal_) refusal_ = std::move(sentence);
  }
  void lifts() { refuse(texts::kReadModeRefusal); }

  // A call by name: refused, or kept for the volatility check.
  void call(FunctionCall call) {
    if (const auto* refused = refused_function(call.name)) {
      refuse(read_only_refusal(call_name(call), refused->what));
      return;
    }
    if (std::find(calls_.begin(), calls_.end(), call) == calls_.end()) calls_.push_back(std::move(call));
  }

  // A text judged by its words.
  void words(std::string_view text) {
    if (words_may_lift(text)) {
      lifts();
      return;
    }
    const auto words = words_in(text);
    for (std::size_t i = 0; i < words.size() && !refused(); ++i) {
      const auto word = ascii_lower(words[i].text);
      if (refused_function(word)) {
        call({"", words[i].text});
      } else if (word == "notify") {
        refuse(read_only_refusal(kNotify, kNotifies));
      } else if (word == "alter" && i + 1 < words.size() && ascii_iequals(words[i + 1].text, "system")) {
        refuse(read_only_refusal(kAlterSystem, kAlterSystemDoes));
      } else if (word == "copy") {
        copy_words(words, i);
      } else if (words[i].call) {
        call({"", words[i].text});
      }
    }
  }

  void tree(const Json& node) {
    if (refused()) return;
    if (node.is_array()) {
      for (const auto& item : node) tree(item);
      return;
    }
    if (!node.is_object()) return;
    // SET, RESET and the SET of ALTER ROLE and DATABASE, which hold the same fields.
    if (const auto* kind = json_text_member(node, "kind"); kind && kind->starts_with("VAR_")) {
      if (const auto* name = json_text_member(node, "name"); name && is_read_only_setting(*name)) return lifts();
    }
    for (auto it = node.begin(); it != node.end() && !refused(); ++it) {
      const auto& key = it.key();
      const auto& value = it.value();
      if (key == "DefElem" && asks_read_write(value)) return lifts();
      // CALL holds its call unwrapped, as "funccall".
      if (key == "FuncCall" || key == "funccall") func_call(value);
      else if (key == "DoStmt") do_block(value);
      else if (key == "CopyStmt") copy(value);
      else if (key == "NotifyStmt") refuse(read_only_refusal(kNotify, kNotifies));
      else if (key == "AlterSystemStmt") refuse(read_only_refusal(kAlterSystem, kAlterSystemDoes));
      tree(value);
    }
  }

 private:
  void func_call(const Json& node) {
    auto found = call_of(node);
    if (!found) return;
    if (ascii_iequals(found->name, "set_config") && set_config_may_lift(node)) return lifts();
    call(std::move(*found));
  }

  // A DO block: its body is text the parser does not read, so it is judged by its words; one
  // that builds statements at run time or is written in another language is refused.
  void do_block(const Json& block) {
    auto args = block.find("args");
    if (args == block.end() || !args->is_array()) return;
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
      if (*name == "language" && !ascii_iequals(*text, "plpgsql")) return lifts();
      if (*name == "as") {
        if (spaced_words(*text).find(" execute ") != std::string::npos) return lifts();
        words(*text);
      }
    }
  }

  void copy(const Json& node) {
    if (json_true_member(node, "is_program")) {
      refuse(read_only_refusal(json_true_member(node, "is_from") ? "COPY … FROM PROGRAM" : "COPY … TO PROGRAM",
                        kCopyProgram));
    } else if (!json_true_member(node, "is_from") && json_text_member(node, "filename")) {
      refuse(read_only_refusal("COPY … TO a file", kCopyFile));
    }
  }

  // COPY seen by its words: to or from a program, or to anything but STDOUT.
  void copy_words(const std::vector<Word>& words, std::size_t at) {
    for (std::size_t j = at + 1; j < words.size(); ++j) {
      const auto word = ascii_lower(words[j].text);
      if (word == "program") return refuse(read_only_refusal("COPY … PROGRAM", kCopyProgram));
      if (word == "to" && (j + 1 >= words.size() || !ascii_iequals(words[j + 1].text, "stdout"))) {
        // A later PROGRAM names what it is more precisely.
        for (std::size_t k = j + 1; k < words.size(); ++k) {
          if (ascii_iequals(words[k].text, "program")) return refuse(read_only_refusal("COPY … PROGRAM", kCopyProgram));
        }
        return refuse(read_only_refusal("COPY … TO a file", kCopyFile));
      }
    }
  }

  std::optional<std::string> refusal_;
  std::vector<FunctionCall> calls_;
};

constexpr std::string_view kReadOnlyVolatile[] = {
    "random",           "random_normal",        "clock_timestamp",       "timeofday",
    "pg_sleep",         "pg_sleep_for",         "pg_sleep_until",        "gen_random_uuid",
    "currval",          "lastval",              "pg_relation_size",      "pg_table_size",
    "pg_indexes_size",  "pg_total_relation_size", "pg_database_size",    "pg_tablespace_size",
    "pg_is_in_recovery", "pg_current_wal_lsn",  "pg_last_wal_replay_lsn", "pg_last_xact_replay_timestamp",
    "pg_blocking_pids",
};

std::string volatility_key(const FunctionCall& call) { return call.schema + std::string(1, '\0') + call.name; }

}  // namespace

ReadModeScan scan_for_read_mode(std::string_view sql) {
  const std::string text(sql);
  auto parsed = pg_query_parse(text.c_str());
  std::optional<Json> tree;
  if (parsed.error == nullptr && parsed.parse_tree != nullptr) {
    auto json = Json::parse(parsed.parse_tree, nullptr, false);
    if (!json.is_discarded()) tree = std::move(json);
  }
  pg_query_free_parse_result(parsed);
  Scan scan;
  if (tree) scan.tree(*tree);
  else scan.words(text);
  return std::move(scan).result();
}

std::optional<CallVolatility> VolatilityCache::find(const FunctionCall& call) const {
  std::lock_guard lock(mu_);
  auto it = known_.find(volatility_key(call));
  if (it == known_.end()) return std::nullopt;
  return it->second;
}

void VolatilityCache::keep(const FunctionCall& call, CallVolatility volatility) {
  std::lock_guard lock(mu_);
  known_[volatility_key(call)] = volatility;
}

bool is_read_only_volatile(std::string_view name) {
  return std::ranges::find(kReadOnlyVolatile, name) != std::end(kReadOnlyVolatile);
}

std::optional<std::string> volatility_refusal(const FunctionCall& call, const CallVolatility& volatility) {
  if (!volatility.volatile_elsewhere && (!volatility.volatile_in_catalog || is_read_only_volatile(call.name))) {
    return std::nullopt;
  }
  return "This is a read-only session, so " + call_name(call) +
         " is not run: the server marks it volatile, so it may change data. Connect in write mode to run it.";
}

std::string volatility_unknown_refusal(const FunctionCall& call, const std::string& why) {
  return "This is a read-only session, and the server could not say whether " + call_name(call) +
         " changes data (" + why + "), so it is not run.";
}

}  // namespace calderix::postgres
