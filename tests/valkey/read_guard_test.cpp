/*
 * Checks is_read_command, which decides from a command's words alone whether it may be sent,
 * against one table of commands and expected answers. The commands accepted form a short list and
 * not the full set of Redis reads: GET, HGETALL and KEYS are refused along with writes. No server
 * is needed, since nothing is executed.
 */
#include <gtest/gtest.h>

#include "valkey/read_guard.hpp"

namespace read_guard_test {

using namespace calderix::valkey;

TEST(ReadGuard, AllowsReadsOnly) {
  struct Case {
    std::vector<std::string> command;
    bool allowed;
  };
  // Names match in any letter case, and some commands also depend on their second word. In XREAD,
  // GROUP is refused before STREAMS, while after it "group" is just a key name. Missing arguments
  // don't matter for XINFO STREAM, but a bare ACL and an empty command are refused.
  const std::vector<Case> cases = {
      {{"PING"}, true},
      {{"acl", "whoami"}, true},
      {{"ACL", "WHOAMI", "extra"}, true},
      {{"ACL", "LIST"}, false},
      {{"ACL"}, false},
      {{"SCAN", "0", "MATCH", "*"}, true},
      {{"JSON.GET", "k"}, true},
      {{"XREAD", "COUNT", "10", "STREAMS", "s", "0"}, true},
      {{"XREAD", "GROUP", "g", "c", "STREAMS", "s", "0"}, false},
      {{"xread", "Group", "g", "c", "streams", "s", "0"}, false},
      {{"XREAD", "STREAMS", "group", "0"}, true},
      {{"XREAD", "BLOCK", "0", "GROUP"}, false},
      {{"XINFO", "STREAM", "s"}, true},
      {{"XINFO", "STREAM"}, true},
      {{"XINFO", "HELP"}, false},
      {{"MEMORY", "USAGE", "k"}, true},
      {{"MEMORY", "STATS"}, false},
      {{"OBJECT", "ENCODING", "k"}, true},
      {{"OBJECT", "FREQ", "k"}, false},
      {{"CLIENT", "SETNAME", "calderix"}, true},
      {{"CLIENT", "LIST"}, false},
      {{"PUBSUB", "SHARDCHANNELS"}, true},
      {{"PUBSUB", "CHANNELS", "*"}, true},
      {{"PUBSUB", "SHARDNUMSUB"}, false},
      {{"PUBSUB", "NUMSUB"}, false},
      {{}, false},
      {{"\xffPING"}, false},
      {{"PING\xff"}, false},
      {{"XREADGROUP", "GROUP", "g", "c", "STREAMS", "s", ">"}, false},
      {{"GET", "k"}, false},
      {{"KEYS", "*"}, false},
      {{"HGETALL", "h"}, false},
      {{"SMEMBERS", "s"}, false},
      {{"EVAL", "return 1", "0"}, false},
      {{"MULTI"}, false},
      {{"SELECT", "1"}, false},
      {{"HELLO", "3"}, false},
      {{"SET", "k", "v"}, false},
      {{"DEL", "k"}, false},
      {{"EXPIRE", "k", "1"}, false},
      {{"FLUSHALL"}, false},
      {{"CONFIG", "GET", "*"}, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.command) shown += a + " ";
    EXPECT_EQ(is_read_command(c.command), c.allowed) << shown;
  }
}

}  // namespace read_guard_test
