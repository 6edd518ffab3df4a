/*
 * Turns a page's JSON request into a bounded read of one topic and builds the answer's JSON. The
 * request is decoded through the record codec, then the topic's metadata and offset ranges decide
 * which partitions are read and from where. The look-back and forward reads both keep one
 * PartitionReadState per partition: read_fetch_round fills its queue, and the read drains it
 * through the filter. Shared ReadCounters end a page once a budget is used up. Either way a resume
 * offset per partition comes back, which a later request can send as positions to go on.
 */
#include "kafka/read_messages.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "kafka/kafka_message.hpp"
#include "kafka/msk_commands.hpp"

// The page's read request as the record codec reads it, so that a refused field is told in the
// codec's words, as every other command's arguments are.
namespace calderix::kafka::read_form {
struct LatestStart {};
struct EarliestStart {};
struct OffsetStart {
  std::int64_t offset = 0;
};
struct TimestampStart {
  std::int64_t timestampMs = 0;
};
using Start = std::variant<LatestStart, EarliestStart, OffsetStart, TimestampStart>;
enum class Isolation { ReadUncommitted, ReadCommitted };
struct Position {
  std::int32_t partition = 0;
  std::int64_t offset = 0;
};
// Member names follow the JSON fields; parse_kafka_read_request moves the values into
// KafkaReadRequest. The two unsigned members make the codec refuse negative numbers.
struct Request {
  std::string topic;
  std::optional<std::vector<std::int32_t>> partitions;
  Start start;
  std::uint64_t limit = 0;
  std::uint64_t previewBytes = 0;
  Isolation isolation = Isolation::ReadUncommitted;
  std::optional<KafkaFilter> filter;
  std::optional<std::vector<Position>> positions;
  std::optional<std::string> key;
};
}  // namespace calderix::kafka::read_form

template <>
struct calderix::codec::Record<calderix::kafka::read_form::LatestStart> {
  static constexpr std::string_view name = "KafkaStart::Latest";
  static constexpr bool array_form = false;
  static auto fields() { return std::make_tuple(); }
};
template <>
struct calderix::codec::Record<calderix::kafka::read_form::EarliestStart> {
  static constexpr std::string_view name = "KafkaStart::Earliest";
  static constexpr bool array_form = false;
  static auto fields() { return std::make_tuple(); }
};
CALDERIX_RECORD(calderix::kafka::read_form::OffsetStart, "KafkaStart::Offset", false, required("offset", &A::offset));
CALDERIX_RECORD(calderix::kafka::read_form::TimestampStart, "KafkaStart::Timestamp", false,
                required("timestampMs", &A::timestampMs));
// The names stand in the order of the alternatives of Start, so a new kind of start needs the same
// place in both lists.
template <>
struct calderix::codec::Union<calderix::kafka::read_form::Start> {
  static constexpr std::string_view name = "KafkaStart";
  static constexpr std::string_view tag = "kind";
  static constexpr std::array<std::string_view, 4> variants = {"latest", "earliest", "offset", "timestamp"};
};
template <>
struct calderix::codec::Enum<calderix::kafka::read_form::Isolation> {
  static auto variants() {
    using I = calderix::kafka::read_form::Isolation;
    return std::make_tuple(unit("readUncommitted", I::ReadUncommitted), unit("readCommitted", I::ReadCommitted));
  }
};
template <>
struct calderix::codec::Enum<calderix::kafka::FilterScope> {
  static auto variants() {
    using S = calderix::kafka::FilterScope;
    return std::make_tuple(unit("any", S::any), unit("key", S::key), unit("value", S::value),
                           unit("headers", S::headers));
  }
};
CALDERIX_RECORD(calderix::kafka::KafkaFilter, "KafkaFilter", false, required("text", &A::text),
                required("scope", &A::scope), required("caseSensitive", &A::caseSensitive));
CALDERIX_RECORD(calderix::kafka::read_form::Position, "KafkaPosition", false, required("partition", &A::partition),
                required("offset", &A::offset));
CALDERIX_RECORD(calderix::kafka::read_form::Request, "KafkaReadRequest", false, required("topic", &A::topic),
                optional("partitions", &A::partitions), required("start", &A::start), required("limit", &A::limit),
                required("previewBytes", &A::previewBytes), required("isolation", &A::isolation),
                optional("filter", &A::filter), optional("positions", &A::positions), optional("key", &A::key));

namespace calderix::kafka {

namespace {

// read_messages clamps the asked limit to 1..5000, so a limit of 0 still reads one message.
constexpr std::uint64_t kMaxLimit = 5000;
// 16 MiB of record bytes as fetched. The budget is tested before a round, so the last round can
// run past it.
constexpr std::uint64_t kFetchBudget = 16'777'216;
// 64 MiB of decoded records as record_size estimates them, which also bounds batches that are
// small when compressed.
constexpr std::uint64_t kScanBudget = 67'108'864;
// Counts records taken from the queues whether or not they match, so a filter that finds nothing
// still stops.
constexpr std::uint64_t kRecordBudget = 50'000;
constexpr std::int32_t kMinMaxBytes = 65'536;
constexpr std::int32_t kMaxMaxBytes = 4'194'304;
constexpr std::int32_t kMinPartitionBytes = 65'536;
constexpr std::int32_t kMaxPartitionBytes = 524'288;
constexpr std::int32_t kRoundWaitMs = 500;
// Rounds in a row without a new record after which a partition is given up.
constexpr std::uint8_t kStalledRounds = 8;
// Look-back windows are measured in offsets: they start at 16 or more and double up to one
// million.
constexpr std::int64_t kFirstWindowMin = 16;
constexpr std::int64_t kMaxWindow = 1'000'000;

// The fixed 96 makes records without key or value use up the budget too. A 10-byte key and a
// 100-byte value without headers count as 206.
std::uint64_t record_size(const KafkaRecord& r) {
  std::uint64_t n = 96 + (r.key ? r.key->size() : 0) + (r.value ? r.value->size() : 0);
  for (const auto& [name, value] : r.headers) n += name.size() + (value ? value->size() : 0);
  return n;
}

struct Message {
  std::int64_t timestamp;
  std::int32_t partition;
  std::int64_t offset;
  KafkaMessage message;
};

// Equal timestamps put the lower partition first and, within it, the higher offset, so the order
// does not depend on which fetch came first.
void sort_newest_first(std::vector<Message>& messages) {
  std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
    if (a.timestamp != b.timestamp) return a.timestamp > b.timestamp;
    if (a.partition != b.partition) return a.partition < b.partition;
    return a.offset > b.offset;
  });
}

// Copied into each read, but most members are references to locals of read_messages, which must
// stay alive until the read has been awaited. The counters are shared and change during the read.
struct ReadContext {
  KafkaClusterPool& pool;
  const KafkaTopicMetadata& topic;
  const OffsetRanges& ranges;
  const std::unordered_map<std::int32_t, std::int64_t>& positions;
  std::uint64_t limit;
  std::uint64_t preview;
  const MessageFilter& filter;
  std::int8_t isolation;
  ReadCounters& counters;
};

struct ReadOutcome {
  std::vector<Message> messages;
  std::map<std::int32_t, std::int64_t> next;  // partition -> resume offset
  // Can be true together with reached_end, when the budget ran out just as the last record was
  // read.
  bool budget = false;
  bool reached_end = false;
};

// Merges the partitions by always taking the smallest (timestamp, partition, offset) among the
// queue fronts. Within one partition the offset order is kept even where timestamps step back.
Task<ReadOutcome> read_forward(ReadContext c, std::vector<std::int32_t> partitions, KafkaStart start) {
  std::optional<OffsetsByPartition> at_time;
  if (start.kind == KafkaStart::Kind::timestamp) {
    // Kafka's offset lookup gives negative timestamps special meanings, such as -1 for the latest
    // offset, so a negative value is raised to 0.
    auto list = list_partition_offsets(c.pool, {{c.topic, partitions}}, std::max<std::int64_t>(start.value, 0),
                                       c.isolation);
    at_time = co_await std::move(list);
  }
  std::vector<PartitionReadState> states;
  for (auto p : partitions) {
    auto range = c.ranges.find(p);
    if (range == c.ranges.end()) continue;
    auto [earliest, latest] = range->second;
    std::int64_t from = 0;
    // A position from an earlier page wins over the start, which then only serves partitions
    // without one.
    if (auto pos = c.positions.find(p); pos != c.positions.end()) {
      from = pos->second;
    } else if (start.kind == KafkaStart::Kind::earliest) {
      from = earliest;
    } else if (start.kind == KafkaStart::Kind::offset) {
      from = start.value;
    } else {
      auto it = at_time->find({c.topic.name, p});
      // No record at or after the timestamp means starting at the end, so the partition gives
      // nothing.
      from = it == at_time->end() || it->second < 0 ? latest : it->second;
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With a range of 100 to 500, a position of 40 becomes 100, and 900 becomes 500,
    // which is done at once.
    from = std::clamp(from, earliest, std::max(earliest, latest));
    PartitionReadState s;
    s.latest = latest;
    // next_offset is where the next fetch begins; position follows the records taken from the
    // queue, so the two part as soon as records are queued.
    s.next_offset = s.position = from;
    s.partition = p;
    s.done = from >= latest;
    states.push_back(std::move(s));
  }
  ReadOutcome out;
  while (out.messages.size() < c.limit && !states.empty()) {
    if (c.counters.over_budget()) {
      out.budget = true;
      break;
    }
    // A partition with an empty queue might hold the oldest record of all, so nothing is picked
    // until each one has a front record or has no more to give.
    if (std::any_of(states.begin(), states.end(), [](const auto& s) { return s.needs_data(); })) {
      auto round = read_fetch_round(c.pool, c.topic, states, c.counters, c.isolation);
      co_await std::move(round);
      ++c.counters.rounds;
      continue;
    }
    PartitionReadState* next = nullptr;
    for (auto& s : states) {
      if (s.pending.empty()) continue;
      const auto& r = s.pending.front();
      if (!next) {
        next = &s;
        continue;
      }
      const auto& best = next->pending.front();
      // At the same timestamp, partition 0 at offset 9 goes before partition 1 at offset 7, as the
      // partition is compared first.
      if (std::tie(r.timestamp, s.partition, r.offset) < std::tie(best.timestamp, next->partition, best.offset)) next = &s;
    }
    if (!next) break;
    auto record = std::move(next->pending.front());
    next->pending.pop_front();
    // Moves on for records the filter rejects as well, so the next page does not scan them again.
    next->position = record.offset + 1;
    ++c.counters.scanned;
    if (record_matches_filter(c.filter, record))
      out.messages.push_back({record.timestamp, next->partition, record.offset,
                              make_kafka_message(next->partition, record, c.preview)});
  }
  out.reached_end = true;
  for (const auto& s : states) {
    // With records still queued or unread, the next page resumes after the last record taken. Once
    // drained, next_offset may lie higher, because hidden control or aborted records never enter
    // the queue: with latest 100, a last record at 97 and a marker at 99, position is 98 but the
    // resume offset is 100. Without this step the end would never count as reached.
    std::int64_t resume = (!s.pending.empty() || (!s.done && s.next_offset < s.latest))
                              ? s.position
                              : std::max(s.position, std::min(s.latest, s.next_offset));
    out.next[s.partition] = resume;
    if (resume < s.latest) out.reached_end = false;
  }
  co_return out;
}

// A partition's way down: cursor is the exclusive top of the next window, window its size in
// offsets.
struct LookbackCursor {
  std::int32_t partition = 0;
  std::int64_t earliest = 0;
  std::int64_t cursor = 0;
  std::int64_t window = 0;
  // Timestamp of the first record taken from the latest window that gave one; it decides whether
  // looking further down can still change the page.
  std::optional<std::int64_t> oldest;
  std::int64_t whole = 0;  // the bottom of the last window read completely
};

// Newest first, page by page. A partition resumes just above the highest of its matches that
// the limit cut off, else at the bottom of the last window read completely, so every page
// moves on (a filter that matches nothing still walks down to the earliest offset).
Task<ReadOutcome> read_lookback(ReadContext c, std::vector<std::int32_t> partitions) {
  std::vector<LookbackCursor> cursors;
  for (auto p : partitions) {
    auto range = c.ranges.find(p);
    if (range == c.ranges.end()) continue;
    auto [earliest, latest] = range->second;
    std::int64_t cursor = latest;
    if (auto pos = c.positions.find(p); pos != c.positions.end()) cursor = pos->second;
    cursor = std::clamp(cursor, earliest, std::max(earliest, latest));
    // whole starts at the cursor, so a page whose first window is never finished resumes where it
    // began.
    cursors.push_back({p, earliest, cursor, 0, std::nullopt, cursor});
  }
  // Counts the partitions that have anything below their cursor; the 1 put in for none avoids a
  // division by zero.
  std::int64_t n = std::count_if(cursors.begin(), cursors.end(), [](const auto& k) { return k.cursor > k.earliest; });
  if (n == 0) n = 1;
  auto limit = static_cast<std::int64_t>(c.limit);
  // The limit is shared out and rounded up: 100 over 3 partitions gives windows of 34, while 20
  // over 4 gives 5, raised to 16.
  for (auto& k : cursors) k.window = std::max(kFirstWindowMin, (limit + n - 1) / n);

  ReadOutcome out;
  std::vector<Message> answer;
  std::map<std::int32_t, std::int64_t> highest_cut;
  // Cuts the sorted answer to the limit and remembers the highest offset dropped per partition,
  // across all calls. With limit 2 and matches at 10, 20 and 30 in one partition, 10 is dropped
  // and noted, so that the next page can find it again.
  auto keep_limit = [&] {
    sort_newest_first(answer);
    for (std::size_t i = c.limit; i < answer.size(); ++i) {
      auto& cut = highest_cut.try_emplace(answer[i].partition, answer[i].offset).first->second;
      cut = std::max(cut, answer[i].offset);
    }
    if (answer.size() > c.limit) answer.resize(c.limit);
  };
  for (;;) {
    std::vector<LookbackCursor*> chosen;
    for (auto& k : cursors) {
      if (k.cursor <= k.earliest) continue;
      // keep_limit has sorted the answer, so back() is its oldest message. Once the page is full,
      // a partition already below that time is left alone, as its lower offsets are taken to be
      // older still. Equal timestamps are read on, since a tie can still change the order.
      if (answer.size() >= c.limit && k.oldest && *k.oldest < answer.back().timestamp) continue;
      chosen.push_back(&k);
    }
    if (chosen.empty()) break;
    if (c.counters.over_budget()) {
      out.budget = true;
      break;
    }
    std::vector<PartitionReadState> states;
    std::vector<std::int64_t> bottoms;
    for (auto* k : chosen) {
      PartitionReadState s;
      // The window is [from, cursor), and its top serves as latest, so records above it are not
      // taken twice. A cursor of 1000 with a window of 34 reads 966 to 999; the next window is 68
      // and starts at 898.
      std::int64_t from = std::max(k->cursor - k->window, k->earliest);
      s.latest = k->cursor;
      s.next_offset = s.position = from;
      s.partition = k->partition;
      s.done = from >= k->cursor;
      states.push_back(std::move(s));
      bottoms.push_back(from);
      // The cursor moves before the window has been read; whole follows only once the window is
      // complete, and that is what the resume offset uses.
      k->cursor = from;
      k->window = std::min(2 * k->window, kMaxWindow);
    }
    std::map<std::int32_t, std::int64_t> sweep_first;
    // Messages from this index on belong to the current sweep, so an unfinished window can be
    // taken out without touching earlier ones.
    std::size_t sweep_start = answer.size();
    bool interrupted = false;
    for (;;) {
      if (std::any_of(states.begin(), states.end(), [](const auto& s) { return s.needs_data(); })) {
        // Tested again here because one sweep can take many rounds.
        if (c.counters.over_budget()) {
          out.budget = interrupted = true;
          break;
        }
        auto round = read_fetch_round(c.pool, c.topic, states, c.counters, c.isolation);
        co_await std::move(round);
        ++c.counters.rounds;
        continue;
      }
      // Draining the queues can leave partitions needing data again, so the sweep ends only after
      // a pass that found nothing queued and nothing left to fetch.
      bool any = false;
      for (auto& s : states) {
        while (!s.pending.empty()) {
          any = true;
          auto record = std::move(s.pending.front());
          s.pending.pop_front();
          ++c.counters.scanned;
          // Records come in rising offset order and try_emplace keeps the first, so this is the
          // time at the window's lower end.
          sweep_first.try_emplace(s.partition, record.timestamp);
          if (record_matches_filter(c.filter, record))
            answer.push_back({record.timestamp, s.partition, record.offset,
                              make_kafka_message(s.partition, record, c.preview)});
        }
      }
      if (!any) break;
    }
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      auto& s = states[i];
      // Read to its top or given up, with nothing left in the queue.
      bool complete = s.pending.empty() && (s.done || s.next_offset >= s.latest);
      if (complete) {
        chosen[i]->whole = bottoms[i];
      } else if (interrupted) {
        // What this window gave is read again from its top on the next page.
        auto p = s.partition;
        answer.erase(std::remove_if(answer.begin() + static_cast<std::ptrdiff_t>(sweep_start), answer.end(),
                                    [p](const Message& m) { return m.partition == p; }),
                     answer.end());
      }
      // A window that gave no record leaves the earlier value in place.
      if (auto it = sweep_first.find(chosen[i]->partition); it != sweep_first.end()) chosen[i]->oldest = it->second;
    }
    if (out.budget) break;
    keep_limit();
  }
  // A budget stop can leave the loop with the last sweep unsorted and uncut. After a normal end
  // this changes nothing.
  keep_limit();
  out.reached_end = true;
  for (const auto& k : cursors) {
    auto it = highest_cut.find(k.partition);
    // Positions are exclusive tops here: with 941 the highest cut and whole at 898, the resume
    // offset is 942, and the next page reads from 941 down.
    std::int64_t resume = it != highest_cut.end() ? it->second + 1 : k.whole;
    out.next[k.partition] = resume;
    if (resume > k.earliest) out.reached_end = false;
  }
  out.messages = std::move(answer);
  co_return out;
}

}  // namespace

// 0 asks for the default of 64 KiB; larger requests are held to 1 MiB, so 2000000 becomes 1048576.
std::uint64_t preview_limit(std::uint64_t asked) { return asked == 0 ? 65'536 : std::min<std::uint64_t>(asked, 1'048'576); }

KafkaReadRequest parse_kafka_read_request(const Json& request) {
  // A topic name Kafka would refuse is told first, whatever else the request holds.
  if (request.is_object()) {
    // A missing topic, or one that is not a string, passes this step and is left to the codec.
    if (auto topic = request.find("topic"); topic != request.end() && topic->is_string())
      check_topic_name(topic->get_ref<const std::string&>());
  }
  read_form::Request form;
  try {
    form = codec::read<read_form::Request>(request);
  } catch (const codec::Refusal& refusal) {
    throw KafkaRequestRefusal(refusal.what());
  }
  KafkaReadRequest r;
  r.topic = std::move(form.topic);
  r.partitions = std::move(form.partitions);
  std::visit(
      [&r](const auto& start) {
        using S = std::decay_t<decltype(start)>;
        if constexpr (std::is_same_v<S, read_form::LatestStart>) r.start = {KafkaStart::Kind::latest, 0};
        else if constexpr (std::is_same_v<S, read_form::EarliestStart>) r.start = {KafkaStart::Kind::earliest, 0};
        else if constexpr (std::is_same_v<S, read_form::OffsetStart>) r.start = {KafkaStart::Kind::offset, start.offset};
        else r.start = {KafkaStart::Kind::timestamp, start.timestampMs};
      },
      form.start);
  r.limit = form.limit;
  r.preview_bytes = form.previewBytes;
  // The isolation codes of Kafka's fetch protocol: 1 is read committed, 0 read uncommitted.
  r.isolation = form.isolation == read_form::Isolation::ReadCommitted ? 1 : 0;
  r.filter = std::move(form.filter);
  if (form.positions) {
    r.positions.emplace();
    for (const auto& p : *form.positions) r.positions->emplace_back(p.partition, p.offset);
  }
  r.key = std::move(form.key);
  return r;
}

// Reaching any one of the three budgets is enough; the number of rounds does not count.
bool ReadCounters::over_budget() const {
  return fetched_bytes >= kFetchBudget || scanned_bytes >= kScanBudget || scanned >= kRecordBudget;
}

// Must see every record of a partition in offset order, hidden ones included, because it updates
// the state as it goes, and needs aborted sorted by first offset. With an aborted transaction (10,
// 7), producer 7's transactional records are hidden from offset 10 until its abort marker, and
// shown again after it.
bool is_record_visible(PartitionReadState& s, const KafkaRecord& record, bool read_committed) {
  if (!read_committed) return !record.control;
  while (!s.aborted.empty() && s.aborted.front().first <= record.offset) {
    s.aborted_producers.insert(s.aborted.front().second);
    s.aborted.erase(s.aborted.begin());
  }
  if (record.control) {
    // A control record's key is a 16-bit version followed by a 16-bit type, where 0 means abort.
    // Commit markers leave the set as it is.
    if (record.key && record.key->size() >= 4 && (*record.key)[2] == 0 && (*record.key)[3] == 0)
      s.aborted_producers.erase(record.producer_id);
    return false;
  }
  return !(record.transactional && s.aborted_producers.count(record.producer_id));
}

// Sends one fetch for the partitions that need data and queues their visible records. The caller
// adds to counters.rounds afterwards, which the rotation depends on.
Task<void> read_fetch_round(KafkaClusterPool& pool, const KafkaTopicMetadata& topic,
                            std::vector<PartitionReadState>& states, ReadCounters& counters, std::int8_t isolation) {
  std::vector<PartitionReadState*> active;
  for (auto& s : states)
    if (s.needs_data()) active.push_back(&s);
  if (active.empty()) co_return;
  // Brokers fill a response in the order of the request until its size is used up, so the first
  // place changes by round: with 3 active partitions, round 4 starts at index 1. The return above
  // keeps the divisor from being zero.
  std::rotate(active.begin(), active.begin() + static_cast<std::ptrdiff_t>(counters.rounds % active.size()), active.end());
  // Without the comparison, an overrun budget would wrap to a huge unsigned number.
  std::uint64_t remaining = counters.fetched_bytes <= kFetchBudget ? kFetchBudget - counters.fetched_bytes : 0;
  auto max_bytes = static_cast<std::int32_t>(
      std::min<std::uint64_t>(std::max<std::uint64_t>(remaining, kMinMaxBytes), kMaxMaxBytes));
  // Two partitions sharing 4 MiB would get 2 MiB each and are held to 512 KiB; a hundred would get
  // 41943 bytes each and are raised to 64 KiB.
  auto partition_bytes = std::min(std::max(max_bytes / static_cast<std::int32_t>(active.size()), kMinPartitionBytes),
                                  kMaxPartitionBytes);
  std::vector<FetchTarget> targets;
  for (auto* s : active) targets.push_back({s->partition, s->next_offset, partition_bytes});
  // Every partition still being read, so that a request that goes out anyway also brings the
  // batches that the partitions now busy with their queues will want next.
  std::vector<ReadAhead> ahead;
  for (const auto& s : states)
    if (!s.done && s.next_offset < s.latest) ahead.push_back({s.partition, s.next_offset, s.latest});
  auto fetch = fetch_partition_records(pool, topic, targets, kRoundWaitMs, max_bytes, isolation, std::move(ahead));
  auto fetched = co_await std::move(fetch);
  for (auto* s : active) {
    auto it = fetched.find(s->partition);
    if (it == fetched.end()) {
      s->done = true;
      continue;
    }
    auto& f = it->second;
    if (f.offset_out_of_range) {
      // The log's start has moved past the read, as when old records are deleted. A read at 100
      // with a new start of 250 and latest 900 goes on at 250; with nothing left below latest, the
      // partition is done.
      if (s->next_offset < f.log_start_offset && f.log_start_offset < s->latest) {
        s->next_offset = f.log_start_offset;
        s->position = std::max(s->position, f.log_start_offset);
      } else {
        s->done = true;
      }
      continue;
    }
    counters.fetched_bytes += f.records_bytes;
    // Successive fetches can report the same aborted transaction, so one still waiting is not
    // added twice.
    for (const auto& a : f.aborted_transactions)
      if (std::find(s->aborted.begin(), s->aborted.end(), a) == s->aborted.end()) s->aborted.push_back(a);
    std::sort(s->aborted.begin(), s->aborted.end());
    bool progress = false;
    for (auto& record : f.records) {
      // Brokers send whole batches, so a fetch from the middle of one also brings the records
      // before it.
      if (record.offset < s->next_offset) continue;
      progress = true;
      // Offsets can have gaps, so the first record at or past latest ends the partition even if
      // latest - 1 never appeared.
      if (record.offset >= s->latest) {
        s->next_offset = s->latest;
        break;
      }
      // Advances before the visibility test, so hidden records are not fetched again.
      s->next_offset = record.offset + 1;
      counters.scanned_bytes += record_size(record);
      if (is_record_visible(*s, record, isolation != 0)) s->pending.push_back(std::move(record));
    }
    if (progress) {
      s->empty_rounds = 0;
    } else if (++s->empty_rounds >= kStalledRounds || (f.records_bytes == 0 && f.high_watermark <= s->next_offset)) {
      s->done = true;
    }
  }
}

// No list, or an empty one, means every partition in metadata order. Otherwise duplicates go and
// the rest is sorted, so [3, 1, 3] gives [1, 3]; a single unknown number fails the whole request.
std::vector<std::int32_t> select_read_partitions(const KafkaTopicMetadata& topic,
                                                 const std::optional<std::vector<std::int32_t>>& requested) {
  std::vector<std::int32_t> all;
  for (const auto& p : topic.partitions) all.push_back(p.partition);
  if (!requested || requested->empty()) return all;
  std::vector<std::int32_t> out;
  for (auto p : *requested) {
    if (std::find(all.begin(), all.end(), p) == all.end())
      throw kafka_fatal_error(fmt::format(fmt::runtime(texts::kNoSuchPartition), topic.name, p));
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The request is taken by value so that it lives in the coroutine across its suspensions; the pool
// must outlive the task.
Task<Json> read_messages(KafkaClusterPool& pool, KafkaReadRequest request) {
  auto limit = std::clamp<std::uint64_t>(request.limit, 1, kMaxLimit);
  auto preview = preview_limit(request.preview_bytes);
  auto filter = prepare_message_filter(request.filter, request.key);
  auto find = find_topic_metadata(pool, request.topic);
  auto topic = co_await std::move(find);
  auto partitions = select_read_partitions(topic, request.partitions);
  auto list = fetch_partition_offsets(pool, topic, partitions, request.isolation);
  auto ranges = co_await std::move(list);
  std::unordered_map<std::int32_t, std::int64_t> positions;
  // If a partition is listed twice, its last offset counts.
  if (request.positions)
    for (const auto& [p, offset] : *request.positions) positions[p] = offset;
  ReadCounters counters;
  ReadContext context{pool, topic, ranges, positions, limit, preview, filter, request.isolation, counters};
  ReadOutcome outcome;
  if (request.start.kind == KafkaStart::Kind::latest) {
    auto read = read_lookback(context, partitions);
    outcome = co_await std::move(read);
  } else {
    auto read = read_forward(context, partitions, request.start);
    outcome = co_await std::move(read);
    // The next page starts where this one stops: what lies below is not wanted again.
    for (const auto& [p, next] : outcome.next) pool.fetch_cache().passed(topic.name, p, request.isolation, next);
  }
  // The page's JSON is made once, at the end, with every text moved in.
  Json messages = Json::array();
  auto& items = messages.get_ref<Json::array_t&>();
  items.reserve(outcome.messages.size());
  for (auto& m : outcome.messages) items.push_back(to_json(std::move(m.message)));
  outcome.messages = {};
  Json ranges_json = Json::array();
  for (auto p : partitions) {
    auto range = ranges.find(p);
    if (range == ranges.end()) continue;
    // Both reads skip partitions without a range just as this loop does, so outcome.next has an
    // entry for each one reached here.
    ranges_json.push_back(Json{{"partition", p},
                               {"earliest", range->second.first},
                               {"latest", range->second.second},
                               {"nextOffset", outcome.next[p]}});
  }
  // Room for every member first: the members are pairs with a constant name, which a growing
  // vector copies rather than moves, and a copy of "messages" is a copy of the whole page.
  Json answer = Json::object();
  auto& members = answer.get_ref<Json::object_t&>();
  // One place for each member added below; a sixth member needs this number raised.
  members.reserve(5);
  members.emplace_back("messages", std::move(messages));
  members.emplace_back("positions", std::move(ranges_json));
  members.emplace_back("scanned", counters.scanned);
  // A budget that ran out on the very last record is not reported, since nothing remains to be
  // read.
  members.emplace_back("budgetExhausted", outcome.budget && !outcome.reached_end);
  members.emplace_back("reachedEnd", outcome.reached_end);
  co_return answer;
}

}  // namespace calderix::kafka
