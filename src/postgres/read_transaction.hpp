// How a read session runs a text so that nothing it calls can make it write. PostgreSQL fixes a
// transaction's read-only mode at its first query: from then on `transaction_read_only` cannot be
// turned off ("transaction read-write mode must be set before any query"), and a changed
// `default_transaction_read_only` only reaches later transactions. So:
// - outside a transaction block the session begins one itself, `BEGIN READ ONLY`, runs the text
//   in it and ends it with ROLLBACK: a setting changed by a view or a function is undone with it,
//   notifications queued in it are never delivered and large objects made in it are gone;
// - a text that begins a block (its first statement is BEGIN) runs as typed: the session's
//   default makes that block read-only, and nothing can change the default for good, as every
//   block of the session ends in a rollback;
// - a text of settings only (SET, RESET, SHOW, DISCARD) runs as typed, so that the session keeps
//   them: it calls no function, and read mode refuses the settings that would lift read-only;
// - a lone COMMIT, END, ROLLBACK or ABORT ends the block with ROLLBACK (nothing was written);
//   transaction control anywhere else is refused before sending (read_mode.hpp);
// - after the text, the session asks the server whether the transaction is still read-only, and
//   releases the session-level advisory locks that a rollback leaves held. A transaction found
//   read-write, or ended by the text itself, ends the session: its connection is closed, which
//   rolls the transaction back on the server, and nothing more is sent.
// Effects that happen at once (a backend signal) cannot be undone: read_session_check.hpp
// refuses them before sending.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"
#include "postgres/query_runner.hpp"

namespace calderix::postgres {

// The text sent by `run` (which makes its round trips and answers the outcome), inside what a read
// session sends around it. On the connection's own loop.
Task<RunOutcome> run_in_read_transaction(SessionRef session, std::string sql,
                                         std::function<Task<RunOutcome>(std::string)> run);

// The text a read session really sends for `sql`: ROLLBACK for the end of a block.
std::string read_session_sent_text(std::string sql);

}  // namespace calderix::postgres
