/*
 * Drives the request log through its public calls and reads the outcome back from its JSON pages.
 * Tests take an id and a revision from the log, append the entry, change it by id, and then ask
 * for the entries newer than some revision. The same log counts the bytes its entries cost and
 * drops the oldest ones once the limit is passed, so cost, eviction and the page totals must
 * agree.
 */
#include <gtest/gtest.h>

#include "aws/network_log/network_log.hpp"
#include "core/json/json.hpp"

namespace calderix::aws {
namespace {

// An entry as request capture would append it: the next id and revision.
NetworkLogEntry new_entry(NetworkLog& log, std::string url = "https://ec2.us-east-1.amazonaws.com/") {
  NetworkLogEntry e;
  e.id = log.next_id();
  e.rev = log.next_rev();
  e.method = "POST";
  e.url = url;
  e.host = "ec2.us-east-1.amazonaws.com";
  e.path = "/";
  return e;
}

// Keeps the page's order, so comparing against a list checks the order of the entries as well as
// their presence.
std::vector<std::uint64_t> ids_of(const Json& page) {
  std::vector<std::uint64_t> ids;
  for (const auto& e : page["entries"]) ids.push_back(e["id"].get<std::uint64_t>());
  return ids;
}

TEST(NetworkLogStore, EntryCostCountsTextsAndHeaders) {
  NetworkLogEntry e;
  e.method = "GET";                           // 3
  e.url = "https://h/p?q";                     // 13
  e.host = "h";                                // 1
  e.path = "/p";                               // 2
  e.query = "q";                               // 1
  e.service = "s3";                            // 2
  e.responseBodyNote = "note";                 // 4
  e.requestHeaders = {{"host", "h"}};          // 48 + 5
  e.responseHeaders = {{"a", "bc"}, {"", ""}};  // 48 + 3 + 48
  // A fixed 520 bytes per entry, then the length of each text, then 48 bytes per header pair plus
  // its name and value; the pair of empty texts still costs 48. The sum here is 698.
  EXPECT_EQ(entry_cost(e), 520u + 3 + 13 + 1 + 2 + 1 + 2 + 4 + 53 + 51 + 48);

  NetworkLog log;
  e.id = log.next_id();
  log.append(e);
  EXPECT_EQ(log.used_bytes(), entry_cost(e));
  EXPECT_EQ(log.page(0)["usedBytes"], entry_cost(e));
}

TEST(NetworkLogStore, PagesCarryOnlyWhatChangedSinceARevision) {
  NetworkLog log;
  auto first = new_entry(log);
  log.append(first);  // rev 1
  for (int i = 0; i < 3; ++i) log.append(new_entry(log));  // revs 2..4
  auto fifth = new_entry(log);  // rev 5
  log.append(fifth);
  // Leaves revision 6 without an entry, so pages must work across gaps.
  log.next_rev();                      // 6: someone else's change
  std::uint64_t done_rev = log.next_rev();  // 7
  log.update(fifth.id, [&](NetworkLogEntry& e) {
    e.state = "done";
    e.rev = done_rev;
  });

  Json all = log.page(0);
  EXPECT_EQ(ids_of(all), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(all["rev"], 7u);
  EXPECT_EQ(all["oldestId"], 1u);
  EXPECT_EQ(all["limitBytes"], NetworkLog::kDefaultLimit);
  // The update moved the fifth entry from revision 5 to 7, so readers at 5 and at 6 both get it
  // again, while entries 1 to 4 are too old.
  for (std::uint64_t since : {5u, 6u}) {
    Json page = log.page(since);
    ASSERT_EQ(ids_of(page), (std::vector<std::uint64_t>{5})) << since;
    EXPECT_EQ(page["entries"][0]["state"], "done");
    EXPECT_EQ(page["entries"][0]["rev"], 7u);
  }
  EXPECT_TRUE(log.page(7)["entries"].empty());
  EXPECT_EQ(log.page(7)["rev"], 7u);
}

TEST(NetworkLogStore, EvictsOldestFirstAndAnEntryLargerThanTheBudgetToo) {
  NetworkLog log;
  auto a = new_entry(log);
  const std::uint64_t cost = entry_cost(a);
  // Default entries cost the same, so exactly two fit: filling the budget to the last byte evicts
  // nothing.
  log.set_limit(cost * 2);
  log.append(a);
  log.append(new_entry(log));
  log.append(new_entry(log));  // the first goes
  EXPECT_EQ(ids_of(log.page(0)), (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(log.page(0)["oldestId"], 2u);
  EXPECT_FALSE(log.find(1));
  ASSERT_TRUE(log.find(3));

  // An update that makes an entry grow past the budget evicts older ones first, then itself.
  log.update(3, [](NetworkLogEntry& e) { e.responseBody = std::string(200, 'x'); });
  // Both entries together would now cost 2 * cost + 200, so entry 2 goes. Entry 3 alone costs cost
  // + 200, which fits because cost is over 520.
  EXPECT_EQ(ids_of(log.page(0)), (std::vector<std::uint64_t>{3}));
  auto huge = new_entry(log, std::string(cost * 3, 'u'));
  log.append(huge);
  EXPECT_TRUE(log.page(0)["entries"].empty());
  EXPECT_EQ(log.used_bytes(), 0u);
  // With nothing held, oldestId is the id the log hands out next: the huge entry was 4, so 5.
  EXPECT_EQ(log.page(0)["oldestId"], huge.id + 1);
}

TEST(NetworkLogStore, LimitZeroAndClearEmptyTheLogButKeepTheCounters) {
  NetworkLog log;
  log.append(new_entry(log));
  log.append(new_entry(log));
  const std::uint64_t rev = log.page(0)["rev"];

  log.clear();
  Json cleared = log.page(rev);
  EXPECT_TRUE(cleared["entries"].empty());
  EXPECT_EQ(cleared["rev"], rev);  // a clear takes no revision
  EXPECT_EQ(cleared["usedBytes"], 0u);
  EXPECT_EQ(cleared["oldestId"], 3u);
  // An id that is gone is skipped without running the callback.
  bool changed = false;
  log.update(2, [&](NetworkLogEntry&) { changed = true; });
  EXPECT_FALSE(changed);

  log.append(new_entry(log));
  log.set_limit(0);
  EXPECT_EQ(log.limit(), 0u);
  Json off = log.page(0);
  EXPECT_TRUE(off["entries"].empty());
  EXPECT_EQ(off["usedBytes"], 0u);
  EXPECT_EQ(off["limitBytes"], 0u);
  // Lowering the limit evicts at once: entry 3 is gone, and 4 is the next id.
  EXPECT_EQ(off["oldestId"], 4u);
}

TEST(NetworkLogStore, JsonFormsWriteEveryKeyInOrder) {
  NetworkLogEntry e;
  e.id = 4;
  e.rev = 9;
  e.method = "GET";
  e.requestHeaders = {{"host", "h"}};
  e.requestBody = "body";
  e.requestBodyNote = "note";
  e.ttfbMs = 12.0;
  e.status = 200;
  const char* keys[] = {"id", "rev", "startedAt", "method", "url", "host", "path", "query", "service", "region",
                        "operation", "attempt", "invocationId", "requestHeaders", "requestBody", "requestBodyNote",
                        "requestSize", "state", "status", "requestId", "ttfbMs", "durationMs", "responseHeaders",
                        "responseBody", "responseBodyNote", "responseSize", "error"};
  Json whole = entry_json(e);
  std::vector<std::string> written;
  for (auto it = whole.begin(); it != whole.end(); ++it) written.push_back(it.key());
  EXPECT_EQ(written, std::vector<std::string>(std::begin(keys), std::end(keys)));
  // Headers are written as an array of pairs rather than an object, which keeps their order and
  // any repeated names.
  EXPECT_EQ(whole.dump().find(R"("requestHeaders":[["host","h"]],"requestBody":"body")") != std::string::npos, true);
  EXPECT_NE(whole.dump().find(R"("ttfbMs":12.0,"durationMs":null)"), std::string::npos);

  // The summary keeps the full set of keys but empties headers and bodies; the note stays.
  Json summary = entry_summary_json(e);
  EXPECT_EQ(summary.size(), whole.size());
  EXPECT_TRUE(summary["requestHeaders"].empty());
  EXPECT_TRUE(summary["requestBody"].is_null());
  EXPECT_EQ(summary["requestBodyNote"], "note");
}

}  // namespace
}  // namespace calderix::aws
