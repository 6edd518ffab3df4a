// What a read session refuses to send. A read session asks the server to make every
// transaction read-only by default, but a read-only transaction still lets through much that
// writes or signals, and a statement may ask for a read-write transaction or change those
// settings. `scan_for_read_mode` reads a text before it is sent and answers either the
// sentence that refuses it or the functions it calls, which the session then asks the server
// about (read_session_check.hpp).
//
// Refused outright, wherever they stand in the text (any statement of it, subqueries, CTEs,
// function arguments, DEFAULT expressions, prepared statements, cursors, EXPLAIN):
// - what lifts read-only: BEGIN or START TRANSACTION READ WRITE, SET TRANSACTION or SET SESSION
//   CHARACTERISTICS AS TRANSACTION READ WRITE, SET or RESET of transaction_read_only or
//   default_transaction_read_only (also inside ALTER ROLE or DATABASE);
// - calls that write or signal in a read-only transaction: the large-object writers, backend
//   signals, pg_reload_conf and pg_rotate_logfile, pg_notify, nextval and setval, set_config,
//   advisory locks, dblink and postgres_fdw functions; any schema, any spelling;
// - statements that do: NOTIFY, COPY to or from a program, COPY to a server file, ALTER SYSTEM.
// A DO block whose language is not PL/pgSQL or that builds statements at run time (EXECUTE) is
// refused; the body of any other DO block, and a text the parser does not read (newer syntax),
// are judged by their words: any word naming one of the above, and every word followed by an
// opening parenthesis counts as a call.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace calderix::postgres {

// A function the text calls: its schema when the call names one, and its name, as the parser
// reads them (unquoted names in lower case).
struct FunctionCall {
  std::string schema;
  std::string name;
  bool operator==(const FunctionCall&) const = default;
};

struct ReadModeScan {
  std::optional<std::string> refusal;  // the sentence; when set, `calls` is not filled
  std::vector<FunctionCall> calls;     // each once
};

ReadModeScan scan_for_read_mode(std::string_view sql);

// What the server said of the functions that answer to a call's name: whether one of them is
// volatile in pg_catalog, and whether one is volatile in any other schema.
struct CallVolatility {
  bool volatile_in_catalog = false;
  bool volatile_elsewhere = false;
};

// The answers of one session, kept for as long as it lives. Names the server did not know are
// not kept: they are asked again, as someone may create them meanwhile.
class VolatilityCache {
 public:
  std::optional<CallVolatility> find(const FunctionCall& call) const;
  void keep(const FunctionCall& call, CallVolatility volatility);

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, CallVolatility> known_;
};

// Volatile functions of pg_catalog that only read (or wait): a read session may call them.
bool is_read_only_volatile(std::string_view name);

// The sentence for a call the server marks volatile; none when the call may be sent.
std::optional<std::string> volatility_refusal(const FunctionCall& call, const CallVolatility& volatility);

// The sentence when the server could not be asked about a call (its sentence in `why`).
std::string volatility_unknown_refusal(const FunctionCall& call, const std::string& why);

}  // namespace calderix::postgres
