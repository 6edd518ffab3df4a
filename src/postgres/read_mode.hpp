// What a read session refuses to send. A read session runs every statement inside a
// transaction that is read-only from its first query (read_transaction.hpp), so no statement can
// write a table; what a read-only transaction still lets through (signals, notifications,
// advisory locks, large objects, settings, maintenance) is refused here before sending, and
// `scan_for_read_mode` answers either the sentence that refuses a text or the names it uses, which
// the session then asks the server about (read_session_check.hpp).
//
// Refused outright, wherever they stand in the text (any statement of it, subqueries, CTEs,
// function arguments, DEFAULT expressions, prepared statements, cursors, EXPLAIN):
// - what lifts read-only: BEGIN or START TRANSACTION READ WRITE, SET TRANSACTION or SET SESSION
//   CHARACTERISTICS AS TRANSACTION READ WRITE, SET or RESET of transaction_read_only or
//   default_transaction_read_only (also inside ALTER ROLE or DATABASE);
// - transaction control that would end the session's read-only transaction early: COMMIT, END,
//   ROLLBACK or ABORT anywhere but alone in a text, AND CHAIN, BEGIN after another statement, and
//   two-phase commit;
// - calls that write or signal in a read-only transaction: the large-object writers, backend
//   signals, pg_reload_conf and pg_rotate_logfile, pg_notify, nextval and setval, set_config,
//   advisory locks, dblink and postgres_fdw functions; any schema, any spelling;
// - statements that do: NOTIFY, COPY to or from a program, COPY to a server file, ALTER SYSTEM,
//   and maintenance and locks: CLUSTER, VACUUM, ANALYZE, REINDEX, CHECKPOINT, LOAD, LOCK TABLE.
// A DO block whose language is not PL/pgSQL or that builds statements at run time (EXECUTE) is
// refused; the body of any other DO block, and a text the parser does not read (newer syntax),
// are judged by their words: any word naming one of the above, and every word followed by an
// opening parenthesis counts as a call, every word (and word.word) as a relation it may read.
// The bodies of the functions and the definitions of the views a text reaches are judged the same
// way (`scan_function_body`, `scan_relation_text`), as the server holds them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calderix::postgres {

// A name as the parser reads it (unquoted names in lower case), with its schema when the text
// names one.
struct QualifiedName {
  std::string schema;
  std::string name;
  bool operator==(const QualifiedName&) const = default;
};
using FunctionCall = QualifiedName;

// How a text of a read session treats the transaction: it opens one (its first statement is
// BEGIN or START TRANSACTION), it ends the one open (a lone COMMIT, END, ROLLBACK or ABORT), it
// only sets, shows or discards session settings (SET, RESET, SHOW, DISCARD: kept for the
// session, so run outside a transaction of the session's own), or none of these.
enum class TransactionControl { None, Opens, Ends, SettingsOnly };

struct ReadModeScan {
  std::optional<std::string> refusal;   // the sentence; when set, nothing else is filled
  std::vector<FunctionCall> calls;      // each once
  std::vector<QualifiedName> relations; // tables and views it may read (CTE names too), each once
  std::vector<QualifiedName> operators; // each once
  std::vector<QualifiedName> types;     // the types it casts to, each once (a domain checks its values)
  std::vector<std::string> prepared;    // the prepared statements it executes, each once
  std::vector<std::string> attributes;  // the last names of rel.name column references: a function
                                        // of the row may answer to one (t.f calls f(t))
  TransactionControl transaction = TransactionControl::None;
};

ReadModeScan scan_for_read_mode(std::string_view sql);

// The transaction control of a text (None for one the parser does not read), or the sentence
// that refuses it where it stands.
struct ReadTransactionPlan {
  TransactionControl control = TransactionControl::None;
  std::optional<std::string> refusal;
};
ReadTransactionPlan read_transaction_plan(std::string_view sql);
TransactionControl read_transaction_control(std::string_view sql);

// The body of a function the text reaches: SQL is read as a text is; PL/pgSQL by its words (one
// that builds statements at run time is refused, under the name `shown`); C and internal
// functions by the symbol they run; other languages give nothing.
ReadModeScan scan_function_body(std::string_view shown, std::string_view language, std::string_view body);

// A view's definition and its row policies' expressions, as the server prints them.
ReadModeScan scan_relation_text(std::string_view text);

// What the server says of a function a text reaches: the function it will call for the name.
struct ReachedFunction {
  std::string schema;
  std::string name;
  char volatility = 'v';      // provolatile: 'i', 's' or 'v'
  bool in_extension = false;  // installed by CREATE EXTENSION
};

// Volatile functions that only read (or wait): a read session may call them from pg_catalog, or
// from an extension that installs one of the same name (pgcrypto's gen_random_uuid).
bool is_read_only_volatile(std::string_view name);

// The sentence for a function the server marks volatile, under the name `shown`; none when it
// may be called.
std::optional<std::string> volatility_refusal(std::string_view shown, const ReachedFunction& function);

// The sentence when a function the text reaches is one read mode refuses by name.
std::optional<std::string> reached_function_refusal(std::string_view shown, std::string_view name);

// The sentence when the server could not be asked about a name (its sentence in `why`).
std::string volatility_unknown_refusal(std::string_view shown, const std::string& why);

// The sentence when the text reaches deeper than the check follows.
std::string too_deep_refusal();

}  // namespace calderix::postgres
