// Live views without a cache: the registry's limit, ids, stop and pause; the buffer's window;
// the checks of subscription names; pushed messages and refusal sentences.
#include "valkey/live_monitor.hpp"

#include <gtest/gtest.h>

#include <set>

#include "valkey/cache_error.hpp"
#include "valkey/stream_tail.hpp"
#include "valkey/subscription.hpp"

namespace live_monitor_test {

using namespace calderix;
using namespace calderix::valkey;

namespace {

// The payload text is the number itself, so a test can tell from the text alone which pushes the
// window kept.
LiveMessage numbered_message(int n) {
  LiveMessage m;
  m.kind = "message";
  m.channel = "c";
  m.payload = s3::encode_value_preview(std::to_string(n), std::to_string(n).size());
  return m;
}

// A bulk string received whole: the stated size equals the bytes held and the truncated mark is
// off. The 20000-byte case further down builds its RespBulk by hand because there the two sizes
// differ.
RespValue live_bulk(std::string s) { return RespValue{RespBulk{s, s.size(), false}}; }

}  // namespace

TEST(LiveRegistry, EightViewsIdsStopAndPause) {
  LiveRegistry registry;
  int a = 0, b = 0;
  std::vector<LiveHandle> handles;
  std::set<std::string> ids;
  for (int i = 0; i < 8; ++i) {
    // The addresses of two ints stand for two sessions. This works as long as the registry merely
    // compares session pointers; following one would read an int as a session. Views 0 to 5 belong
    // to a, 6 and 7 to b.
    handles.push_back(registry.register_monitor(i < 6 ? reinterpret_cast<ValkeySession*>(&a) : reinterpret_cast<ValkeySession*>(&b)));
    const auto& id = handles.back().liveId;
    ASSERT_EQ(id.size(), 36u);
    for (std::size_t pos : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[pos], '-');
    // This check accepts a dash at any position, so the loop above separately pins the four dashes
    // of the 8-4-4-4-12 layout.
    for (char c : id) EXPECT_TRUE(c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 8u);
  try {
    // The ninth view is refused although a holds six and b two, so the limit of eight counts views
    // across sessions.
    registry.register_monitor(nullptr);
    ADD_FAILURE();
  } catch (const CacheError& e) {
    EXPECT_STREQ(e.what(), "Too many live views are open. Stop one first.");
  }
  registry.pause(handles[0].liveId, true);
  // The handle shares its control block with the registry: a flag set by id through the registry
  // is seen by whoever holds the handle.
  EXPECT_TRUE(handles[0].control->paused.load());
  // Unknown ids are ignored without a throw, so a late pause or stop for a view that has already
  // gone does no harm.
  registry.pause("unknown", true);
  registry.stop("unknown");
  registry.stop(handles[1].liveId);
  EXPECT_TRUE(handles[1].control->stop.load());
  // A stopped view leaves the count at once, 8 to 7, which makes room for the registration that
  // follows and brings the count back to 8.
  EXPECT_EQ(registry.size(), 7u);
  EXPECT_NO_THROW(registry.register_monitor(nullptr));
  registry.stop_session(reinterpret_cast<ValkeySession*>(&b));
  EXPECT_TRUE(handles[6].control->stop.load());
  EXPECT_TRUE(handles[7].control->stop.load());
  EXPECT_FALSE(handles[2].control->stop.load()) << "another session's views run on";
  // Eight views less the two of b leaves six: views 0, 2, 3, 4 and 5 of a, and the one registered
  // with a null session.
  EXPECT_EQ(registry.size(), 6u);
}

TEST(LiveBuffer, OneWindowHoldsTheNewest500) {
  struct Case {
    int pushed;
    std::size_t sent;
    std::uint64_t dropped;
  };
  // For 600 pushes, numbered 0 to 599, the oldest 100 go and the window runs from "100" to "599".
  // The 501 and 500 cases sit on either side of the limit, and 3 shows that a part-filled window
  // loses nothing.
  for (const auto& c : std::vector<Case>{{600, 500, 100}, {501, 500, 1}, {500, 500, 0}, {3, 3, 0}}) {
    LiveBuffer buffer;
    std::optional<std::string> notice;
    for (int i = 0; i < c.pushed; ++i) buffer.push(numbered_message(i));
    auto event = buffer.flush("id", notice);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->messages.size(), c.sent);
    EXPECT_EQ(event->dropped, c.dropped);
    EXPECT_EQ(event->messages.front().payload.text, std::to_string(c.pushed - static_cast<int>(c.sent))) << "oldest kept first";
    EXPECT_EQ(event->messages.back().payload.text, std::to_string(c.pushed - 1));
    // The first flush must empty both the messages and the dropped count; a count left over would
    // produce another event here.
    EXPECT_FALSE(buffer.flush("id", notice)) << "nothing new";
  }
  LiveBuffer quiet;
  std::optional<std::string> notice = std::string("Reconnected; messages during the gap may be missed.");
  // A waiting notice is enough to produce an event without messages. The same variable is passed
  // again below, so the empty second flush also shows that the first one cleared it.
  auto event = quiet.flush("id", notice);
  ASSERT_TRUE(event);
  EXPECT_TRUE(event->messages.empty());
  EXPECT_EQ(event->notice, "Reconnected; messages during the gap may be missed.");
  EXPECT_FALSE(quiet.flush("id", notice));
  const auto json = to_json(*event);
  std::vector<std::string> keys;
  for (const auto& [k, v] : json.items()) keys.push_back(k);
  // The keys are compared in the order they are iterated, so both the set of keys and their order
  // are fixed. Error is present as null rather than left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"liveId", "messages", "dropped", "error", "ended", "notice"}));
  EXPECT_TRUE(json["error"].is_null());
}

TEST(Subscription, NameChecks) {
  // Both limits are inclusive: 100 names and a name of 1024 bytes pass, while 101 names and 1025
  // bytes are refused in the cases below.
  std::vector<std::string> hundred(100, "c"), hundred_one(101, "c");
  EXPECT_NO_THROW(validate_channel_names(hundred, "channels"));
  EXPECT_NO_THROW(validate_channel_names({std::string(1024, 'p')}, "patterns"));
  struct Case {
    std::vector<std::string> names;
    const char* word;
    std::string sentence;
  };
  // The word given by the caller is placed in the sentence as it stands. The last name ends in the
  // UTF-8 form of U+0085, a control character of two bytes, so a check of single bytes below 0x20
  // would let it through.
  const std::vector<Case> cases = {
      {hundred_one, "channels", "Subscribe to at most 100 channels at once."},
      {{std::string(1025, 'p')}, "patterns", "One of the patterns is empty or not valid."},
      {{""}, "patterns", "One of the patterns is empty or not valid."},
      {{"a\tb"}, "patterns", "One of the patterns is empty or not valid."},
      {{"a\xc2\x85"}, "sharded channels", "One of the sharded channels is empty or not valid."},
  };
  for (const auto& c : cases) {
    try {
      validate_channel_names(c.names, c.word);
      ADD_FAILURE() << c.sentence;
    } catch (const CacheError& e) {
      EXPECT_EQ(e.what(), c.sentence);
    }
  }
}

TEST(Subscription, PushedMessagesAndRefusals) {
  // A pattern message has four parts: kind, pattern, channel and payload. The kind arrives in
  // upper case and comes out in lower case, and the 7 passed in becomes receivedAt.
  auto m = read_pubsub_message(RespValue{RespArray{live_bulk("PMESSAGE"), live_bulk("news.*"), live_bulk("news.uk"), live_bulk("hi")}}, 7);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->kind, "pmessage");
  EXPECT_EQ(m->pattern, "news.*");
  EXPECT_EQ(m->channel, "news.uk");
  EXPECT_EQ(m->payload.text, "hi");
  EXPECT_EQ(m->size, 2u);
  EXPECT_EQ(m->receivedAt, 7);
  const auto json = to_json(*m);
  // A pushed message has no entry id or fields, yet its JSON carries both keys, as null and an
  // empty array.
  EXPECT_TRUE(json["id"].is_null());
  EXPECT_EQ(json["fields"], Json::array());
  // Four parts do not fit the kind "message", which has three, so the result is empty. A subscribe
  // confirmation on the next line has three parts but is not a message either.
  EXPECT_FALSE(read_pubsub_message(RespValue{RespArray{live_bulk("message"), live_bulk("a"), live_bulk("b"), live_bulk("c")}}, 0));
  EXPECT_FALSE(read_pubsub_message(RespValue{RespArray{live_bulk("subscribe"), live_bulk("a"), RespValue{std::int64_t{1}}}}, 0));
  auto big = read_pubsub_message(RespValue{RespArray{live_bulk("message"), live_bulk("a"), RespValue{RespBulk{std::string(16384, 'x'), 20000, true}}}}, 0);
  ASSERT_TRUE(big);
  // The size is the length stated in the bulk, 20000, and not the 16384 bytes that were kept.
  EXPECT_EQ(big->size, 20000u);
  EXPECT_TRUE(big->payload.truncated);
  // A payload that is not a bulk string still yields a message, with a null preview and size 0, so
  // it is not lost from the view.
  auto number = read_pubsub_message(RespValue{RespArray{live_bulk("smessage"), live_bulk("a"), RespValue{std::int64_t{1}}}}, 0);
  ASSERT_TRUE(number);
  EXPECT_EQ(number->payload.encoding, "null");
  EXPECT_EQ(number->size, 0u);

  // The text after NOPERM decides the sentence: one about running a command names the missing
  // permission, one about channels lists the user's channel rules, or "none" when there are none.
  EXPECT_EQ(subscribe_refusal_text("SSUBSCRIBE", "NOPERM this user has no permissions to run the 'ssubscribe' command", {}),
            "This ElastiCache user may not run SSUBSCRIBE. Add +ssubscribe to its access string to use it.");
  EXPECT_EQ(subscribe_refusal_text("PSUBSCRIBE", "NOPERM no permissions to access one of the channels", {"news.*", "jobs"}),
            "This user may not subscribe to that pattern. ElastiCache compares PSUBSCRIBE patterns literally with the "
            "user's channel rules, so only these patterns work: news.*, jobs.");
  EXPECT_EQ(subscribe_refusal_text("SUBSCRIBE", "NOPERM channels", {}),
            "This user may not subscribe to that channel. Its channel rules are: none.");
}

TEST(StreamTail, EntriesOfAnXreadReplyAndRepeatedKeys) {
  // An XREAD reply is a list of pairs of key and entries, and an entry is a pair of id and a flat
  // list of fields and values. The odd shapes mixed in here must not stop the good entries around
  // them from being read.
  const RespValue reply{RespArray{
      RespValue{RespArray{live_bulk("a"), RespValue{RespArray{
                                              RespValue{RespArray{live_bulk("1-1"), RespValue{RespArray{live_bulk("f"), live_bulk("vv")}}}},
                                              RespValue{RespArray{RespValue{std::int64_t{3}}}},  // skipped
                                              RespValue{RespArray{live_bulk("2-1")}},
                                          }}}},
      RespValue{RespArray{live_bulk("b"), RespValue{RespNil{}}}},  // not a stream item
      RespValue{RespArray{live_bulk("c"), RespValue{RespArray{RespValue{RespArray{live_bulk("9-0"), RespValue{RespArray{live_bulk("x")}}}}}}}},
  }};
  const auto read = read_stream_entries(reply, 5);
  ASSERT_EQ(read.entries.size(), 3u);
  EXPECT_EQ(read.entries[0].id, "1-1");
  // Size adds field names and values: "f" is 1 and "vv" is 2, so 3.
  EXPECT_EQ(read.entries[0].size, 3u);
  EXPECT_EQ(read.entries[1].fields, Json::array());
  EXPECT_EQ(read.entries[2].channel, "c");
  // Field "x" has no value after it and is kept with a null value instead of being dropped.
  EXPECT_EQ(read.entries[2].fields[0]["value"]["encoding"], "null");
  // One id per key, the last one read, is where the next read continues. Key b gave no entries and
  // so has no position here.
  EXPECT_EQ(read.last_ids, (std::vector<std::pair<std::string, std::string>>{{"a", "2-1"}, {"c", "9-0"}}));
  EXPECT_TRUE(read_stream_entries(RespValue{RespNil{}}, 0).entries.empty());
  // Repeats are removed while the order of first appearance is kept.
  EXPECT_EQ(distinct_keys({"k", "j", "k", "l", "j"}), (std::vector<std::string>{"k", "j", "l"}));
}

TEST(Discovery, TallyAndRequestChecks) {
  ChannelTally tally;
  for (const char* c : {"a", "b", "b", "c", "c", "c", "d"}) tally.add(c);
  // The busiest channel comes first, and a and d, tied at 1, come out in that order. Messages is
  // the sum 3 + 2 + 1 + 1 = 7.
  EXPECT_EQ(tally.finish(std::nullopt),
            (Json{{"channels", Json::array({Json{{"name", "c"}, {"messages", 3}}, Json{{"name", "b"}, {"messages", 2}},
                                            Json{{"name", "a"}, {"messages", 1}}, Json{{"name", "d"}, {"messages", 1}}})},
                  {"more", false}, {"messages", 7}, {"notice", nullptr}}));
  // With 1001 different channels the list is cut to 1000 and more is set, but the message total
  // still covers the cut channel: 1001 + 1 = 1002. The second "ch0" lifts that channel to the
  // front.
  ChannelTally busy;
  for (int i = 0; i < 1001; ++i) busy.add("ch" + std::to_string(i));
  busy.add("ch0");
  const auto result = busy.finish(std::string("Listening stopped."));
  EXPECT_EQ(result["channels"].size(), 1000u);
  EXPECT_EQ(result["more"], true);
  EXPECT_EQ(result["messages"], 1002);
  EXPECT_EQ(result["channels"][0], (Json{{"name", "ch0"}, {"messages", 2}}));
  EXPECT_EQ(result["notice"], "Listening stopped.");

  struct Case {
    DiscoverRequest request;
    std::string sentence;
  };
  const std::vector<std::string> rules{"app:*", "jobs"};
  // The limits of 5 and 30 seconds are inclusive. The pattern has to equal a rule byte for byte:
  // "app:x*" is refused although "app:*" covers it, and so is "APP:*". An empty pattern gets the
  // sentence of the name check, not the one about rules.
  const std::vector<Case> cases = {
      {{5, "app:*", rules}, ""},
      {{30, "jobs", rules}, ""},
      {{4, "app:*", rules}, "Listen for 5 to 30 seconds."},
      {{31, "app:*", rules}, "Listen for 5 to 30 seconds."},
      {{5, "", rules}, "One of the patterns is empty or not valid."},
      {{5, "app:x*", rules}, "Listen with one of this user's channel rules, exactly as written: app:*, jobs. ElastiCache compares PSUBSCRIBE patterns literally."},
      {{5, "APP:*", rules}, "Listen with one of this user's channel rules, exactly as written: app:*, jobs. ElastiCache compares PSUBSCRIBE patterns literally."},
      {{5, "app:*", {}}, "Listen with one of this user's channel rules, exactly as written: none. ElastiCache compares PSUBSCRIBE patterns literally."},
  };
  for (const auto& c : cases) {
    // It stays empty when nothing is thrown, which is how a case with an empty sentence means that
    // the request is accepted.
    std::string got;
    try {
      validate_discover_request(c.request);
    } catch (const CacheError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.sentence) << c.request.pattern << " " << c.request.seconds;
  }
}

}  // namespace live_monitor_test
