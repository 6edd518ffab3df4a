#include "postgres/read_mode.hpp"

#include <pg_query.h>

#include <algorithm>
#include <array>
#include <optional>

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

// Maintenance and locks: what each statement does that a read session does not.
struct Maintenance {
  std::string_view node;
  std::string_view what_runs;
  std::string_view what_it_does;
};
constexpr Maintenance kMaintenance[] = {
    {"ClusterStmt", "CLUSTER", "rewrites a table and locks it against every other session meanwhile"},
    {"ReindexStmt", "REINDEX", "rebuilds indexes and locks their tables against writes meanwhile"},
    {"CheckPointStmt", "CHECKPOINT", "forces a checkpoint, writing every changed page to disk"},
    {"LoadStmt", "LOAD", "loads a library into the server process"},
    {"LockStmt", "LOCK TABLE", "takes a table lock that can make other sessions wait"},
};
constexpr std::string_view kVacuumDoes = "changes tables and indexes on disk and takes locks meanwhile";
constexpr std::string_view kVacuumFullDoes = "rewrites a table and locks it against every other session meanwhile";
constexpr std::string_view kAnalyzeDoes = "writes the planner's statistics of the tables";

// Bounds on the names one text, body or definition hands to the server.
constexpr std::size_t kMaxNames = 2000;

// A word of a text judged by its words: unquoted words in lower case, quoted ones as written;
// `call` when an opening parenthesis follows (past blanks and comments).
struct Word {
  std::string text;
  bool call = false;
  bool dotted = false;  // a '.' follows (past blanks and comments): the word names a schema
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
    word.dotted = next < text.size() && text[next] == '.';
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

// The last two parts of a list of names (a function's, an operator's, a type's): the name and
// its schema when the list has one (catalog.schema.name at most).
std::optional<QualifiedName> qualified_name(const Json& names) {
  if (!names.is_array() || names.empty()) return std::nullopt;
  auto part = [](const Json& item) -> const std::string* {
    auto string = item.find("String");
    return string == item.end() ? nullptr : json_text_member(*string, "sval");
  };
  const auto* name = part(names.back());
  if (!name) return std::nullopt;
  QualifiedName found{"", *name};
  if (names.size() >= 2) {
    if (const auto* schema = part(names[names.size() - 2])) found.schema = *schema;
  }
  return found;
}

// The schema and name of a FuncCall's funcname list.
std::optional<FunctionCall> call_of(const Json& call) {
  auto names = call.find("funcname");
  if (names == call.end()) return std::nullopt;
  return qualified_name(*names);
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

// Adds the item unless it is there already or the list is full.
template <class T>
void add_once(std::vector<T>& list, T item) {
  if (list.size() < kMaxNames && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(std::move(item));
}

// What the walk over a text finds: the first refusal, and the calls before it.
class Scan {
 public:
  ReadModeScan result() && {
    ReadModeScan out;
    if (refusal_) {
      out.refusal = std::move(refusal_);
    } else {
      out.calls = std::move(calls_);
      out.relations = std::move(relations_);
      out.operators = std::move(operators_);
      out.types = std::move(types_);
      out.prepared = std::move(prepared_);
      out.attributes = std::move(attributes_);
      out.transaction = transaction_;
    }
    return out;
  }
  void set_transaction(TransactionControl control) { transaction_ = control; }

  // A transaction statement at its place in the text: the `index`th of `count`.
  void transaction_statement(const Json& node, std::size_t index, std::size_t count) {
    const auto* kind = json_text_member(node, "kind");
    if (!kind) return;
    const bool chain = json_true_member(node, "chain");
    if (*kind == "TRANS_STMT_BEGIN" || *kind == "TRANS_STMT_START") {
      if (index != 0) refuse(texts::read_transaction_begin_not_first());
      else transaction_ = TransactionControl::Opens;
    } else if (*kind == "TRANS_STMT_COMMIT" || *kind == "TRANS_STMT_ROLLBACK") {
      const char* what = *kind == "TRANS_STMT_COMMIT" ? "COMMIT" : "ROLLBACK";
      if (count != 1 || chain) refuse(texts::read_transaction_end_not_alone(chain ? std::string(what) + " AND CHAIN" : what));
      else transaction_ = TransactionControl::Ends;
    } else if (*kind == "TRANS_STMT_PREPARE") {
      refuse(read_only_refusal("PREPARE TRANSACTION", "hands the transaction over to two-phase commit"));
    } else if (*kind == "TRANS_STMT_COMMIT_PREPARED" || *kind == "TRANS_STMT_ROLLBACK_PREPARED") {
      refuse(read_only_refusal(*kind == "TRANS_STMT_COMMIT_PREPARED" ? "COMMIT PREPARED" : "ROLLBACK PREPARED",
                               "ends a prepared transaction"));
    }
  }

  void relation(QualifiedName name) {
    add_once(relations_, std::move(name));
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
    add_once(calls_, std::move(call));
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
      } else if (word == "vacuum" || word == "cluster" || word == "reindex" || word == "checkpoint") {
        refuse(maintenance_words(word));
      } else if (words[i].call) {
        if (i > 0 && words[i - 1].dotted) call({words[i - 1].text, words[i].text});
        else call({"", words[i].text});
      } else if (words[i].dotted && i + 1 < words.size()) {
        relation({words[i].text, words[i + 1].text});
      } else if (i == 0 || !words[i - 1].dotted) {
        relation({"", words[i].text});
      }
    }
  }

  // A PL/pgSQL body: judged by its words, and refused when it builds statements at run time.
  void plpgsql_words(std::string_view shown, std::string_view body) {
    if (spaced_words(body).find(" execute ") != std::string::npos) {
      refuse(texts::read_body_builds_statements(std::string(shown)));
      return;
    }
    words(body);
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
      else if (key == "RangeVar") range_var(value);
      else if (key == "A_Expr") operator_name(value, "name");
      else if (key == "SortBy") operator_name(value, "useOp");
      else if (key == "SubLink") operator_name(value, "operName");
      else if (key == "TypeCast") type_cast(value);
      else if (key == "ExecuteStmt") execute(value);
      else if (key == "ColumnRef") column_ref(value);
      else if (key == "VacuumStmt") vacuum(value);
      else if (const auto* m = maintenance(key)) refuse(read_only_refusal(m->what_runs, m->what_it_does));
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

  static const Maintenance* maintenance(std::string_view node) {
    for (const auto& m : kMaintenance) {
      if (m.node == node) return &m;
    }
    return nullptr;
  }

  static std::string maintenance_words(std::string_view word) {
    if (word == "vacuum") return read_only_refusal("VACUUM", kVacuumDoes);
    for (const auto& m : kMaintenance) {
      if (ascii_iequals(m.what_runs, word)) return read_only_refusal(m.what_runs, m.what_it_does);
    }
    return read_only_refusal(ascii_upper(std::string(word)), kVacuumDoes);
  }

  // VACUUM in every form, and ANALYZE (the same statement to the parser).
  void vacuum(const Json& node) {
    if (!json_true_member(node, "is_vacuumcmd")) return refuse(read_only_refusal("ANALYZE", kAnalyzeDoes));
    bool full = false;
    if (auto options = node.find("options"); options != node.end() && options->is_array()) {
      for (const auto& option : *options) {
        auto def = option.find("DefElem");
        if (def == option.end()) continue;
        const auto* name = json_text_member(*def, "defname");
        // FULL in any form names it; each form is refused.
        if (name && *name == "full") full = true;
      }
    }
    refuse(full ? read_only_refusal("VACUUM FULL", kVacuumFullDoes) : read_only_refusal("VACUUM", kVacuumDoes));
  }

  void range_var(const Json& node) {
    const auto* name = json_text_member(node, "relname");
    if (!name) return;
    const auto* schema = json_text_member(node, "schemaname");
    relation({schema ? *schema : "", *name});
  }

  void type_cast(const Json& node) {
    auto type = node.find("typeName");
    if (type == node.end()) return;
    auto names = type->find("names");
    if (names == type->end()) return;
    auto found = qualified_name(*names);
    if (found) add_once(types_, std::move(*found));
  }

  void column_ref(const Json& node) {
    auto fields = node.find("fields");
    if (fields == node.end() || !fields->is_array() || fields->size() < 2) return;
    auto string = fields->back().find("String");
    if (string == fields->back().end()) return;
    if (const auto* name = json_text_member(*string, "sval")) add_once(attributes_, *name);
  }

  void execute(const Json& node) {
    const auto* name = json_text_member(node, "name");
    if (name) add_once(prepared_, *name);
  }

  // The operator an expression, an ORDER BY … USING or a subquery comparison names under `key`.
  void operator_name(const Json& node, const char* key) {
    auto names = node.find(key);
    if (names == node.end()) return;
    auto found = qualified_name(*names);
    if (found) add_once(operators_, std::move(*found));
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
  std::vector<QualifiedName> relations_;
  std::vector<QualifiedName> operators_;
  std::vector<QualifiedName> types_;
  std::vector<std::string> prepared_;
  std::vector<std::string> attributes_;
  TransactionControl transaction_ = TransactionControl::None;
};

constexpr std::string_view kReadOnlyVolatile[] = {
    // Random values, clocks and waits.
    "random", "random_normal", "setseed", "gen_random_uuid", "clock_timestamp", "timeofday", "pg_sleep",
    "pg_sleep_for", "pg_sleep_until",
    // Sequences and sizes, read.
    "currval", "lastval", "pg_sequence_last_value", "pg_relation_size", "pg_table_size", "pg_indexes_size",
    "pg_total_relation_size", "pg_database_size", "pg_tablespace_size",
    // The session, the server and its write-ahead log, as they are now.
    "current_query", "pg_is_in_recovery", "pg_current_wal_lsn", "pg_current_wal_insert_lsn",
    "pg_current_wal_flush_lsn", "pg_last_wal_receive_lsn", "pg_last_wal_replay_lsn", "pg_last_xact_replay_timestamp",
    "pg_is_wal_replay_paused", "pg_control_checkpoint", "pg_control_system", "pg_control_init", "pg_control_recovery",
    "pg_current_logfile", "pg_jit_available", "pg_notification_queue_usage", "pg_blocking_pids",
    "pg_safe_snapshot_blocking_pids", "pg_lock_status", "pg_xact_status", "txid_status", "pg_xact_commit_timestamp",
    "pg_last_committed_xact", "pg_get_backend_memory_contexts", "pg_get_shmem_allocations",
    "pg_get_wal_resource_managers", "pg_hba_file_rules", "pg_ident_file_mappings", "pg_prepared_xact",
    // Large objects, read (every writer is refused by name, and a rollback undoes what one wrote).
    "lo_get", "loread", "lo_open", "lo_close", "lo_lseek", "lo_lseek64", "lo_tell", "lo_tell64",
    // Partitions.
    "pg_partition_tree", "pg_partition_ancestors",
    // Server files, read (the server's own privileges decide who may).
    "pg_ls_dir", "pg_ls_logdir", "pg_ls_waldir", "pg_ls_tmpdir", "pg_ls_archive_statusdir", "pg_stat_file",
    "pg_read_file", "pg_read_binary_file",
    // pg_stat_statements, read.
    "pg_stat_statements", "pg_stat_statements_info",
};

}  // namespace

namespace {

// The parse tree of a text, or none when the parser does not read it.
std::optional<Json> parse_tree(std::string_view sql) {
  const std::string text(sql);
  auto parsed = pg_query_parse(text.c_str());
  std::optional<Json> tree;
  if (parsed.error == nullptr && parsed.parse_tree != nullptr) {
    auto json = Json::parse(parsed.parse_tree, nullptr, false);
    if (!json.is_discarded()) tree = std::move(json);
  }
  pg_query_free_parse_result(parsed);
  return tree;
}

// Each statement of the text in order: its transaction control at its place, then its tree.
void scan_statements(Scan& scan, const Json& tree) {
  auto stmts = tree.find("stmts");
  if (stmts == tree.end() || !stmts->is_array()) return scan.tree(tree);
  for (std::size_t i = 0; i < stmts->size() && !scan.refused(); ++i) {
    auto stmt = (*stmts)[i].find("stmt");
    if (stmt == (*stmts)[i].end()) continue;
    if (auto control = stmt->find("TransactionStmt"); control != stmt->end()) {
      scan.transaction_statement(*control, i, stmts->size());
    }
    scan.tree(*stmt);
  }
}

}  // namespace

ReadModeScan scan_for_read_mode(std::string_view sql) {
  Scan scan;
  if (auto tree = parse_tree(sql)) scan_statements(scan, *tree);
  else scan.words(sql);
  return std::move(scan).result();
}

ReadTransactionPlan read_transaction_plan(std::string_view sql) {
  ReadTransactionPlan plan;
  auto tree = parse_tree(sql);
  if (!tree) return plan;
  Scan scan;
  auto stmts = tree->find("stmts");
  if (stmts == tree->end() || !stmts->is_array()) return plan;
  bool settings_only = !stmts->empty();
  for (std::size_t i = 0; i < stmts->size() && !scan.refused(); ++i) {
    auto stmt = (*stmts)[i].find("stmt");
    if (stmt == (*stmts)[i].end()) continue;
    if (auto control = stmt->find("TransactionStmt"); control != stmt->end()) {
      scan.transaction_statement(*control, i, stmts->size());
    }
    settings_only = settings_only && (stmt->contains("VariableSetStmt") || stmt->contains("VariableShowStmt") ||
                                      stmt->contains("DiscardStmt"));
  }
  auto result = std::move(scan).result();
  if (result.refusal) {
    plan.refusal = std::move(result.refusal);
    return plan;
  }
  plan.control = settings_only ? TransactionControl::SettingsOnly : result.transaction;
  return plan;
}

TransactionControl read_transaction_control(std::string_view sql) { return read_transaction_plan(sql).control; }

ReadModeScan scan_function_body(std::string_view shown, std::string_view language, std::string_view body) {
  if (language == "sql") {
    // A body of several statements, or a BEGIN ATOMIC one printed whole: read as a text is, but
    // what it does to the transaction is not the text's.
    auto scan = scan_for_read_mode(body);
    scan.transaction = TransactionControl::None;
    return scan;
  }
  Scan scan;
  if (language == "plpgsql") {
    scan.plpgsql_words(shown, body);
  } else if (language == "internal" || language == "c") {
    // The symbol the function runs: a C function may be one refused by name under another.
    if (const auto* refused = refused_function(body)) scan.refuse(read_only_refusal(shown, refused->what));
  }
  return std::move(scan).result();
}

ReadModeScan scan_relation_text(std::string_view text) {
  auto scan = scan_for_read_mode(text);
  scan.transaction = TransactionControl::None;
  return scan;
}

bool is_read_only_volatile(std::string_view name) {
  return std::ranges::find(kReadOnlyVolatile, name) != std::end(kReadOnlyVolatile);
}

std::optional<std::string> volatility_refusal(std::string_view shown, const ReachedFunction& function) {
  if (function.volatility != 'v') return std::nullopt;
  if ((function.schema == "pg_catalog" || function.in_extension) && is_read_only_volatile(function.name)) {
    return std::nullopt;
  }
  return "This is a read-only session, so " + std::string(shown) +
         " is not run: the server marks it volatile, so it may change data. Connect in write mode to run it.";
}

std::optional<std::string> reached_function_refusal(std::string_view shown, std::string_view name) {
  const auto* refused = refused_function(name);
  if (!refused) return std::nullopt;
  return read_only_refusal(shown, refused->what);
}

std::string volatility_unknown_refusal(std::string_view shown, const std::string& why) {
  return "This is a read-only session, and the server could not say whether " + std::string(shown) +
         " changes data (" + why + "), so it is not run.";
}

std::string too_deep_refusal() { return texts::kReadCheckTooDeep; }

}  // namespace calderix::postgres
