/*
 * Runs live tails as spawned tasks that share one process-wide map of handles. start_kafka_tail
 * reserves a place, looks up the partitions and their end offsets, enters a handle and spawns
 * run_kafka_tail, which fetches, filters, buffers and emits in a loop. Stop and pause reach the
 * task only through the atomic flags of its handle, which map and task own together. The mutex
 * guards the map and the reservation count, and it is not held across a co_await.
 */
#include "kafka/live_tail.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "kafka/kafka_message.hpp"
#include "kafka/read_messages.hpp"
#include "ssm/agent_message.hpp"

namespace calderix::kafka {

namespace {

// One cycle's byte budget, divided among the partitions: 10 partitions get 419430 bytes each,
// while 100 would get 41943 and are raised to the minimum below.
constexpr std::int32_t kTailMaxBytes = 4'194'304;
constexpr std::int32_t kTailMinPartitionBytes = 65'536;
// Four failures in a row are retried; the fifth ends the tail.
constexpr std::uint32_t kTailFailures = 4;

struct TailMap {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<KafkaTailHandle>> tails;
  std::size_t reserved = 0;  // starts between their check and their entry
};

TailMap& tail_map() {
  static TailMap map;
  return map;
}

// A place among the open tails, held from the limit check until the tail is entered or the
// start fails.
class TailReservation {
 public:
  TailReservation() {
    auto& map = tail_map();
    std::lock_guard lock(map.mu);
    // Reserved places count too: 6 open tails and 2 starts under way refuse a ninth. The throw
    // comes before the increment because the destructor does not run for an object whose
    // constructor threw.
    if (map.tails.size() + map.reserved >= kMaxTails) throw kafka_fatal_error(texts::kTooManyTails);
    ++map.reserved;
  }
  ~TailReservation() {
    if (!held_) return;
    auto& map = tail_map();
    std::lock_guard lock(map.mu);
    --map.reserved;
  }
  // Turns the reservation into an entry under one lock, so no other start sees the place free in
  // between. Clearing held_ keeps the destructor from giving the place back a second time.
  void enter(const std::string& id, std::shared_ptr<KafkaTailHandle> handle) {
    auto& map = tail_map();
    std::lock_guard lock(map.mu);
    --map.reserved;
    held_ = false;
    map.tails[id] = std::move(handle);
  }

 private:
  bool held_ = true;
};

void remove_tail(const std::string& id) {
  auto& map = tail_map();
  std::lock_guard lock(map.mu);
  map.tails.erase(id);
}

Json tail_event(const std::string& id, Json messages, std::uint64_t dropped, std::uint64_t skipped,
                std::optional<std::string> error, bool ended) {
  return Json{{"tailId", id},
              {"messages", std::move(messages)},
              {"dropped", dropped},
              {"skipped", skipped},
              {"error", error ? Json(*error) : Json()},
              {"ended", ended}};
}

// Passed by value into the coroutine, so all of it lives as long as the task. The map next holds,
// per partition, the offset to read next.
struct TailTask {
  std::string id;
  std::shared_ptr<KafkaClusterPool> pool;
  KafkaTopicMetadata topic;
  KafkaTailRequest request;
  std::unordered_map<std::int32_t, std::int64_t> next;
  std::shared_ptr<KafkaTailHandle> handle;
  TailEmitter emit;
};

// One cycle's fetch; the error when it failed.
Task<std::optional<KafkaError>> fetch_cycle(TailTask& t, std::unordered_map<std::int32_t, PartitionFetch>& out) {
  // At least 1, so a tail without partitions does not divide by zero.
  auto n = static_cast<std::int32_t>(std::max<std::size_t>(t.next.size(), 1));
  auto partition_bytes = std::max(kTailMaxBytes / n, kTailMinPartitionBytes);
  std::vector<FetchTarget> targets;
  for (const auto& [p, offset] : t.next) targets.push_back({p, offset, partition_bytes});
  // The error goes back as a value because a handler may not contain co_await, and the caller has
  // to sleep and refetch metadata after a failure.
  try {
    auto fetch = fetch_partition_records(*t.pool, t.topic, targets, t.pool->timers().tail_max_wait_ms, kTailMaxBytes,
                                         t.request.isolation);
    out = co_await std::move(fetch);
  } catch (const KafkaError& e) {
    co_return e;
  }
  co_return std::nullopt;
}

Task<void> run_kafka_tail(TailTask t) {
  const auto& timers = t.pool->timers();
  const auto& clock = t.pool->connector().clock();
  auto filter = prepare_message_filter(t.request.filter, t.request.key);
  auto preview = preview_limit(t.request.preview_bytes);
  // Kept across cycles, since a transaction's records can be spread over several fetches.
  std::unordered_map<std::int32_t, PartitionReadState> transactions;
  TailBuffer buffer;
  std::uint64_t skipped = 0;
  std::uint32_t failures = 0;
  auto last_event = clock.steady_now();
  std::optional<std::chrono::steady_clock::time_point> behind_since;
  std::optional<std::string> error;
  for (;;) {
    // Looked at once per round, so a stop takes effect after the running fetch or sleep has
    // finished.
    if (t.handle->stop.load() || !t.pool->connector().is_running()) break;
    if (t.handle->paused.load()) {
      // Time spent paused does not count as being behind; after a resume the tail gets the full
      // tail_behind time to catch up.
      behind_since.reset();
      co_await sleep_for(timers.tail_paused_look);
      continue;
    }
    std::unordered_map<std::int32_t, PartitionFetch> fetched;
    auto cycle = fetch_cycle(t, fetched);
    auto failure = co_await std::move(cycle);
    if (failure) {
      // A fatal error ends the tail at once, without being counted.
      if (failure->kind() == KafkaErrorKind::Fatal || ++failures > kTailFailures) {
        error = failure->message();
        break;
      }
      co_await sleep_for(timers.tail_retry);
      // The partition leaders may have moved, so the metadata is read again. If that fails too,
      // the old metadata stays for the next attempt.
      try {
        auto find = find_topic_metadata(*t.pool, t.request.topic);
        t.topic = co_await std::move(find);
      } catch (const KafkaError&) {
      }
    } else {
      failures = 0;
      std::vector<std::pair<std::int32_t, std::int64_t>> ends;
      for (auto& [partition, f] : fetched) {
        auto it = t.next.find(partition);
        if (f.offset_out_of_range) {
          std::int64_t current = it == t.next.end() ? 0 : it->second;
          // A position below the log start was deleted, so reading goes on at the start: 50 with a
          // log start of 80 becomes 80. Otherwise it lies past the end and moves to the high
          // watermark.
          t.next[partition] = current < f.log_start_offset ? f.log_start_offset : f.high_watermark;
          continue;
        }
        // With a non-zero isolation the readable end is the last stable offset; a negative value
        // means none was given, and the high watermark is used.
        std::int64_t end = t.request.isolation != 0 && f.last_stable_offset >= 0 ? f.last_stable_offset : f.high_watermark;
        ends.emplace_back(partition, end);
        // Successive fetches can report the same aborted transaction, so only new ones are added.
        auto& state = transactions[partition];
        for (const auto& a : f.aborted_transactions)
          if (std::find(state.aborted.begin(), state.aborted.end(), a) == state.aborted.end()) state.aborted.push_back(a);
        std::sort(state.aborted.begin(), state.aborted.end());
        for (const auto& record : f.records) {
          std::int64_t from = t.next.count(partition) ? t.next[partition] : 0;
          // A fetch can return a whole batch that begins before the asked offset; without this
          // test its older records would be sent twice.
          if (record.offset < from) continue;
          // The position advances before the visibility and filter tests. Otherwise records that
          // are not shown would be fetched again and count as lag.
          t.next[partition] = record.offset + 1;
          if (!is_record_visible(state, record, t.request.isolation != 0)) continue;
          if (!record_matches_filter(filter, record)) continue;
          push_tail_message(buffer, to_kafka_message(partition, record, preview));
        }
      }
      auto lag = tail_lag(ends, t.next);
      auto now = clock.steady_now();
      if (lag <= 0) {
        behind_since.reset();
      } else {
        if (!behind_since) behind_since = now;
        // Too long behind: jump to the ends just seen. The skipped count is in offsets, whether or
        // not those records would have passed the filter.
        if (now - *behind_since > timers.tail_behind) {
          for (const auto& [p, end] : ends) t.next[p] = end;
          skipped += static_cast<std::uint64_t>(lag);
          behind_since.reset();
        }
      }
    }
    auto now = clock.steady_now();
    // Until the gap has passed, messages and counts stay in the buffer for a later event.
    if (now - last_event >= timers.tail_event_gap && (!buffer.messages.empty() || buffer.dropped > 0 || skipped > 0)) {
      Json messages = Json::array();
      for (auto& m : buffer.messages) messages.push_back(std::move(m));
      t.emit(tail_event(t.id, std::move(messages), buffer.dropped, skipped, std::nullopt, false));
      buffer = {};
      skipped = 0;
      last_event = now;
    }
  }
  // The place is free before the last event goes out. After a stop the entry is already gone and
  // the erase does nothing. The error is null unless failed fetches ended the tail.
  remove_tail(t.id);
  t.emit(tail_event(t.id, Json::array(), 0, 0, error, true));
}

}  // namespace

KafkaTailRequest parse_kafka_tail_request(const Json& request) {
  // The read request's reader refuses anything but an object, in the codec's words.
  if (!request.is_object()) parse_kafka_read_request(request);
  // Start and limit are overwritten so the read request's reader can check the other fields;
  // neither is taken into the tail request.
  Json as_read = request;
  as_read["start"] = Json{{"kind", "latest"}};
  as_read["limit"] = 1;
  auto read = parse_kafka_read_request(as_read);
  KafkaTailRequest out;
  out.topic = read.topic;
  out.partitions = read.partitions;
  out.preview_bytes = read.preview_bytes;
  out.filter = read.filter;
  out.isolation = read.isolation;
  out.key = read.key;
  return out;
}

// A full buffer loses its oldest message: the 501st pushes out the first and raises dropped by
// one.
void push_tail_message(TailBuffer& buffer, Json message) {
  if (buffer.messages.size() >= kTailBuffer) {
    buffer.messages.pop_front();
    ++buffer.dropped;
  }
  buffer.messages.push_back(std::move(message));
}

// Sums how far each partition is behind: ends of 120 and 50 with positions 100 and 55 give 20 + 0
// = 20. Partitions without a position are left out.
std::int64_t tail_lag(const std::vector<std::pair<std::int32_t, std::int64_t>>& ends,
                      const std::unordered_map<std::int32_t, std::int64_t>& next) {
  std::int64_t lag = 0;
  for (const auto& [p, end] : ends)
    if (auto it = next.find(p); it != next.end()) lag += std::max<std::int64_t>(0, end - it->second);
  return lag;
}

Task<std::string> start_kafka_tail(std::shared_ptr<KafkaClusterPool> pool, KafkaTailRequest request, TailEmitter emit,
                                   std::function<void(std::string, Task<void>)> spawn) {
  // Lives in the coroutine frame across both awaits, so a failure on the way gives the place back.
  TailReservation place;
  auto find = find_topic_metadata(*pool, request.topic);
  auto topic = co_await std::move(find);
  std::vector<std::int32_t> chosen;
  // An empty list means the same as none: all partitions.
  if (request.partitions && !request.partitions->empty()) {
    for (auto p : *request.partitions) {
      bool known = std::any_of(topic.partitions.begin(), topic.partitions.end(),
                               [p](const auto& m) { return m.partition == p; });
      if (!known) throw kafka_fatal_error(fmt::format(fmt::runtime(texts::kNoSuchPartition), request.topic, p));
    }
    chosen = *request.partitions;
  } else {
    for (const auto& m : topic.partitions) chosen.push_back(m.partition);
  }
  auto list = fetch_partition_offsets(*pool, topic, chosen, request.isolation);
  auto ranges = co_await std::move(list);
  std::unordered_map<std::int32_t, std::int64_t> next;
  // The second value of the range is the end, so the tail shows only records that arrive from now
  // on.
  for (const auto& [p, range] : ranges) next[p] = range.second;
  auto id = ssm::uuid_text(ssm::random_uuid());
  auto handle = std::make_shared<KafkaTailHandle>();
  // Enter before spawning: a task that ended before its entry was made would leave an entry nobody
  // removes.
  place.enter(id, handle);
  spawn("kafka_tail", run_kafka_tail(TailTask{id, std::move(pool), std::move(topic), std::move(request), std::move(next),
                                              std::move(handle), std::move(emit)}));
  co_return id;
}

// Frees the place at once, while the task still sees the flag through its own share of the handle.
// An unknown id is ignored.
void stop_kafka_tail(const std::string& tail_id) {
  auto& map = tail_map();
  std::lock_guard lock(map.mu);
  if (auto it = map.tails.find(tail_id); it != map.tails.end()) {
    it->second->stop.store(true);
    map.tails.erase(it);
  }
}

void set_kafka_tail_paused(const std::string& tail_id, bool paused) {
  auto& map = tail_map();
  std::lock_guard lock(map.mu);
  if (auto it = map.tails.find(tail_id); it != map.tails.end()) it->second->paused.store(paused);
}

std::size_t open_kafka_tails() {
  auto& map = tail_map();
  std::lock_guard lock(map.mu);
  return map.tails.size();
}

}  // namespace calderix::kafka
