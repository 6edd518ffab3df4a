// The check a read session's text passes before it is sent: the refusals of read_mode.hpp, then
// the server's word on everything the text reaches. The session asks the server, afresh for each
// text (a function may have been replaced since the last one), which functions it will call for
// the names the text uses (resolved on the session's search path, so that a namesake in another
// schema changes nothing) and for its column references (t.f calls a function f of t's row), the
// functions behind the operators the text uses and the support
// functions of its aggregates, the checks of the domains and the cast functions of the types it
// casts to, the statements it EXECUTEs as they were prepared, and the definitions of the views and
// row policies of the relations it names; the function bodies and definitions are judged in
// turn, a few levels deep (a name in a function body, resolved when the function runs, stands for
// that name in any schema). A call is refused when read mode refuses it by name, or
// when the server marks it volatile and it is not one of the volatile functions that only read.
// A server that cannot answer (a failed transaction, a lost connection, no answer within the
// probe limit) means the text is not sent. Write sessions are not checked.
#pragma once

#include <optional>
#include <string>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"

namespace calderix::postgres {

// The sentence that refuses the text on this read session; none when it may be sent. Takes the
// session's permit while it asks the server ("A query is already running" when it is taken).
Task<std::optional<std::string>> read_session_refusal(SessionRef session, std::string sql,
                                                      const PostgresTimings& timings);

}  // namespace calderix::postgres
