// What the console sends for an editor text: the statement under the cursor, a lone SELECT with
// a default row limit added, or an EXPLAIN (FORMAT JSON) of one statement. Pure text work on top
// of libpg_query; failures are the sentences the page shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace calderix::postgres {

// The chosen text (index 0) or a sentence for the user (index 1).
using SqlOrSentence = std::variant<std::string, std::string>;

// cursor_utf16: the editor's cursor, counted in UTF-16 code units. The text is taken as a
// string so that the library scans it where it lies (a copy of 1 MiB costs a tenth of a scan).
SqlOrSentence select_statement_at_cursor(const std::string& text, std::uint32_t cursor_utf16);

// The statement, with " LIMIT 500" after its last significant token when it is a lone SELECT
// without a limit or an INTO clause; otherwise unchanged. Never fails.
std::string add_default_limit(std::string_view statement);

SqlOrSentence build_explain_sql(std::string_view statement, bool analyze);

}  // namespace calderix::postgres
