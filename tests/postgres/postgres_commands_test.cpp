// postgres_query and postgres_catalog as the pages call them: what is refused before any
// session is looked up, and what only the session lookup refuses.
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"

namespace calderix::postgres {
namespace {

// No session called "gone" exists here, so "Session closed" shows that a request passed every
// check made before the lookup, and a different sentence shows that it was refused earlier.
TEST(PostgresCommands, RefusalsBeforeAndAtTheSessionLookup) {
  testing::TempHome home;  // the module opens its local store under the data folder
  testing::CommandHarness commands;
  // update() replaces a key that is already there and adds the others, so a case with its own
  // "sql" swaps the statement and keeps the sessionId.
  auto query = [](Json more) {
    Json args = {{"sessionId", "gone"}, {"sql", "SELECT 1;"}};
    args.update(more);
    return args;
  };
  struct Case {
    std::string command;
    Json args;
    std::string expected;  // the sentence, or "argument:" and the key the dispatcher's argument error names
  };
  // "SELECT 1;" has 9 characters. Offset 9 is still within the text but belongs to no statement,
  // while 10 lies past the end, and each has its own sentence. A null cursorOffset or explain gets
  // as far as a missing one. 4294967296 is 2^32, one more than 32 unsigned bits can hold.
  const Case cases[] = {
      {"postgres_query", query(Json::object()), "Session closed"},
      {"postgres_query", query({{"cursorOffset", nullptr}, {"explain", nullptr}, {"timeoutSeconds", 0}}),
       "Session closed"},
      {"postgres_query", query({{"cursorOffset", 9}}), "Place the cursor inside a SQL statement or select SQL"},
      {"postgres_query", query({{"cursorOffset", 10}}), "Invalid SQL size or cursor offset"},
      {"postgres_query", query({{"explain", "PLAN"}}), "Invalid explain mode"},
      {"postgres_query", query({{"sql", "EXPLAIN SELECT 1"}, {"explain", "analyze"}}),
       "This is already an EXPLAIN; run it to see the plan"},
      {"postgres_query", query({{"cursorOffset", -1}}), "argument:cursorOffset"},
      {"postgres_query", query({{"cursorOffset", 1.5}}), "argument:cursorOffset"},
      {"postgres_query", query({{"cursorOffset", 4294967296}}), "argument:cursorOffset"},
      {"postgres_query", query({{"timeoutSeconds", -1}}), "argument:timeoutSeconds"},
      {"postgres_query", query({{"timeoutSeconds", 2.5}}), "argument:timeoutSeconds"},
      {"postgres_query", query({{"recordHistory", "yes"}}), "argument:recordHistory"},
      {"postgres_query", Json{{"sessionId", "gone"}}, "argument:sql"},
      {"postgres_catalog", Json{{"sessionId", "gone"}, {"kind", "Schemas"}}, "Invalid catalog request"},
      {"postgres_catalog", Json{{"sessionId", "gone"}, {"kind", "schemas"}, {"schema", nullptr}}, "Session closed"},
      {"postgres_catalog", Json{{"sessionId", "gone"}, {"kind", "relations"}, {"schema", 5}}, "argument:schema"},
      {"postgres_catalog", Json{{"sessionId", "gone"}}, "argument:kind"},
  };
  for (const auto& c : cases) {
    auto got = commands.refused(c.command, c.args);
    // The prefix is 9 characters long, so substr(9) turns "argument:sql" into "sql".
    if (c.expected.starts_with("argument:")) {
      EXPECT_NE(got.find(c.expected.substr(9)), std::string::npos) << c.args.dump() << ": " << got;
      // Only the key and the start of the command's name are looked for, so the rest of the
      // dispatcher's wording may change freely.
      EXPECT_NE(got.find("postgres_"), std::string::npos) << c.args.dump() << ": " << got;
    } else {
      EXPECT_EQ(got, c.expected) << c.args.dump();
    }
  }
}

}  // namespace
}  // namespace calderix::postgres
