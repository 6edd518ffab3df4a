// What a read session refuses to send. A read session asks the server to make every
// transaction read-only by default; a statement may still ask for a read-write transaction or
// change those settings, and the server would allow it. `read_mode_refusal` finds such a
// statement in a text before it is sent: BEGIN or START TRANSACTION READ WRITE, SET
// TRANSACTION or SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE, SET or RESET of
// transaction_read_only or default_transaction_read_only (also inside ALTER ROLE, DATABASE or
// SYSTEM), set_config of those names or of a name that is not a plain text, and a DO block
// that names them, builds statements at run time or is not PL/pgSQL. A text the parser does not
// read (newer syntax) is judged by its words alone. The server's default stays in place behind
// this check.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace calderix::postgres {

// The sentence for the user when the text may lift read-only transactions; none otherwise.
std::optional<std::string> read_mode_refusal(std::string_view sql);

}  // namespace calderix::postgres
