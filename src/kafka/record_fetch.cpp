/*
 * Answers a read of several partitions from an in-memory cache of decoded batches where it can,
 * and asks the partition leaders, one after another, for the rest. fetch_partition_records drives
 * it: FetchCache::answer is tried for a target, what it misses is grouped by leader, and
 * ahead_offset picks what to fetch ahead in the same requests. Decoded answers of paged reads go
 * back in through keep and serve later calls. The partition map, the LRU list and the byte count
 * change together under mu_; drop_batch, drop_partition and trim take no lock and rely on their
 * caller's.
 */
#include "kafka/record_fetch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <map>

#include "kafka/guarded_exchange.hpp"

namespace calderix::kafka {

namespace {

// What the cache holds for each partition of a read, `held` below: the read's max bytes shared
// among its partitions, a quarter of it, and at least 8 KiB. A target is answered from the
// cache with at most that much (at least one batch), and a partition is fetched ahead while the
// cache holds less than that past the batch its read wants next. Answers from memory cost no
// round trip; little held per partition keeps a read of many partitions small, whichever number
// of them are waiting for a round.
constexpr std::int64_t kHeldShare = 4;
constexpr std::int32_t kLeastHeld = 8'192;

// Estimates a record's cost in memory, leaving out allocator overhead. keep_batches adds this sum
// and passed takes it off again, so both must use the same one or bytes_ drifts.
std::size_t decoded_size(const KafkaRecord& r) {
  std::size_t n = sizeof(KafkaRecord) + (r.key ? r.key->size() : 0) + (r.value ? r.value->size() : 0);
  for (const auto& [name, value] : r.headers) n += sizeof(r.headers[0]) + name.size() + (value ? value->size() : 0);
  return n;
}

// The key of a control record is two big-endian 16-bit numbers, version and type; type 0 is an
// abort and 1 a commit. Bytes 2 and 3 both zero therefore mean abort.
bool is_abort_marker(const KafkaRecord& r) {
  return r.control && r.key && r.key->size() >= 4 && (*r.key)[2] == 0 && (*r.key)[3] == 0;
}

// What a broker answered for a partition asked for ahead of its read, kept when it decodes.
void keep_fetched_ahead(FetchCache& cache, const std::string& topic, std::int8_t isolation, std::int64_t fetch_offset,
                        FetchResponse::Partition& p) {
  if (p.error_code != 0 || !p.records) return;
  PartitionFetch fetch;
  if (p.aborted_transactions)
    for (const auto& a : *p.aborted_transactions) fetch.aborted_transactions.emplace_back(a.first_offset, a.producer_id);
  fetch.records_bytes = p.records->size();
  fetch.high_watermark = p.high_watermark;
  fetch.last_stable_offset = p.last_stable_offset;
  fetch.log_start_offset = p.log_start_offset;
  std::vector<DecodedBatch> batches;
  try {
    batches = decode_record_batch_list(*p.records);
  } catch (const KafkaError&) {
    return;
  }
  p.records.reset();
  cache.keep(topic, p.partition_index, isolation, fetch_offset, std::move(batches), fetch);
}

}  // namespace

// Compares the topic's partitions and leaders with those last seen and drops everything kept for
// the topic on a difference. The pairs are compared in order, so the same partitions listed in
// another order count as a change too.
void FetchCache::check_layout(const std::string& topic,
                              const std::vector<std::pair<std::int32_t, std::int32_t>>& layout) {
  std::lock_guard lock(mu_);
  auto [known, added] = layouts_.try_emplace(topic, layout);
  if (added || known->second == layout) return;
  known->second = layout;
  // The smallest partition and isolation values give the lowest key the topic can have. The walk
  // relies on keys being ordered by topic first.
  auto it = partitions_.lower_bound(Key{topic, INT32_MIN, INT8_MIN});
  while (it != partitions_.end() && it->first.topic == topic) {
    auto next = std::next(it);
    drop_partition(it);
    it = next;
  }
}

std::optional<PartitionFetch> FetchCache::answer(const std::string& topic, std::int32_t partition,
                                                 std::int8_t isolation, std::int64_t offset,
                                                 std::int32_t partition_max_bytes) {
  std::lock_guard lock(mu_);
  auto found = partitions_.find(Key{topic, partition, isolation});
  if (found == partitions_.end()) {
    ++stats_.misses;
    return std::nullopt;
  }
  auto& p = found->second;
  // Batches are keyed by base offset, so the one before upper_bound is the last that starts at or
  // below offset. With batches 100 to 109 and 120 to 129, offset 105 finds the first; 112 lands on
  // it too, but lies past its last offset and is a miss.
  auto it = p.batches.upper_bound(offset);
  if (it == p.batches.begin() || offset < std::prev(it)->second.first_held ||
      offset > std::prev(it)->second.last_offset) {
    ++stats_.misses;
    return std::nullopt;
  }
  --it;
  PartitionFetch out;
  std::int64_t last = -1;
  for (; it != p.batches.end(); ++it) {
    auto& b = it->second;
    if (last >= 0) {
      // A gap ends the answer, as a reader would otherwise skip the missing offsets unnoticed; so
      // does a batch whose head is no longer held. INT64_MAX is tested first because last + 1
      // would overflow.
      if (last == INT64_MAX || it->first != last + 1 || b.first_held != it->first) break;
      // Past the bytes asked for only while nothing at or after the offset has come yet (a
      // compacted batch can end in offsets it no longer holds).
      if (!out.records.empty() &&
          out.records_bytes + b.wire_bytes > static_cast<std::uint64_t>(std::max(partition_max_bytes, 0)))
        break;
    }
    // The whole batch counts, even if records below offset are left out. With a limit of 8,192 and
    // batches of 5,000 bytes, the second would make 10,000, so the answer ends after one.
    out.records_bytes += b.wire_bytes;
    for (const auto& r : b.records)
      if (r.offset >= offset) out.records.push_back(r);
    last = b.last_offset;
    lru_.splice(lru_.end(), lru_, b.used);
    ++stats_.batches_served;
  }
  // As the broker gives them: the aborted transactions that begin within what is answered and
  // end at or after the fetch offset.
  for (const auto& a : p.aborted)
    if (a.first_offset <= last && (a.marker < 0 || a.marker >= offset))
      out.aborted_transactions.emplace_back(a.first_offset, a.producer_id);
  out.log_start_offset = p.log_start_offset;
  out.high_watermark = p.high_watermark;
  out.last_stable_offset = p.last_stable_offset;
  ++stats_.hits;
  return out;
}

// Says where a fetch ahead should start, or nothing when enough is held. An offset no batch covers
// is itself the start, if below end; otherwise it is the first offset after the unbroken run of
// batches.
std::optional<std::int64_t> FetchCache::ahead_offset(const std::string& topic, std::int32_t partition,
                                                     std::int8_t isolation, std::int64_t offset, std::int64_t end,
                                                     std::size_t want_bytes) {
  if (capacity_ == 0) return std::nullopt;
  std::lock_guard lock(mu_);
  auto found = partitions_.find(Key{topic, partition, isolation});
  if (found == partitions_.end()) return offset < end ? std::optional(offset) : std::nullopt;
  auto& batches = found->second.batches;
  auto it = batches.upper_bound(offset);
  if (it == batches.begin() || offset < std::prev(it)->second.first_held || offset > std::prev(it)->second.last_offset)
    return offset < end ? std::optional(offset) : std::nullopt;
  --it;
  // A batch ending at the last offset there is has nothing after it.
  if (it->second.last_offset == INT64_MAX) return std::nullopt;
  std::int64_t next = it->second.last_offset + 1;
  // Leaves out the batch covering offset. With want_bytes 8,192 and one more batch, 110 to 119 of
  // 5,000 bytes, the result is 120 if end is higher; a second such batch makes it nothing.
  std::size_t beyond = 0;
  for (++it; it != batches.end() && it->first == next && it->second.first_held == it->first; ++it) {
    beyond += it->second.wire_bytes;
    if (it->second.last_offset == INT64_MAX) return std::nullopt;
    next = it->second.last_offset + 1;
  }
  if (beyond >= want_bytes || next >= end) return std::nullopt;
  return next;
}

void FetchCache::keep(const std::string& topic, std::int32_t partition, std::int8_t isolation,
                      std::int64_t fetch_offset, const std::vector<DecodedBatch>& batches,
                      const PartitionFetch& answer) {
  keep_batches(topic, partition, isolation, fetch_offset, batches, nullptr, answer);
}

// Moves the kept records out of batches, so the caller must not read them afterwards.
void FetchCache::keep(const std::string& topic, std::int32_t partition, std::int8_t isolation,
                      std::int64_t fetch_offset, std::vector<DecodedBatch>&& batches, const PartitionFetch& answer) {
  keep_batches(topic, partition, isolation, fetch_offset, batches, &batches, answer);
}

// Merges one answer into the cache: drops what the answer shows to be outdated, notes aborted
// transactions and their markers, stores the batches, then trims. owned is null or points to the
// same vector as batches, since one index serves both.
void FetchCache::keep_batches(const std::string& topic, std::int32_t partition, std::int8_t isolation,
                              std::int64_t fetch_offset, const std::vector<DecodedBatch>& batches,
                              std::vector<DecodedBatch>* owned, const PartitionFetch& answer) {
  std::lock_guard lock(mu_);
  stats_.batches_fetched += batches.size();
  if (capacity_ == 0) return;
  Key key{topic, partition, isolation};
  if (auto found = partitions_.find(key); found != partitions_.end()) {
    auto& p = found->second;
    // An answer out of range, or a log that now ends below what is kept, is no longer the
    // log the kept batches came from.
    bool stale = answer.offset_out_of_range;
    // The high watermark is one past the last offset it covers. With a kept batch ending at 119, a
    // watermark of 120 fits, while 119 means the log has been cut back. A negative one decides
    // nothing.
    if (!stale && !p.batches.empty() && answer.high_watermark >= 0 &&
        answer.high_watermark <= std::prev(p.batches.end())->second.last_offset)
      stale = true;
    if (stale) {
      drop_partition(found);
    } else if (answer.log_start_offset >= 0) {
      while (!p.batches.empty() && p.batches.begin()->second.last_offset < answer.log_start_offset)
        drop_batch(p, p.batches.begin());
    }
  }
  if (answer.offset_out_of_range || batches.empty()) return;
  auto& p = partitions_[key];
  p.log_start_offset = answer.log_start_offset;
  p.high_watermark = answer.high_watermark;
  p.last_stable_offset = answer.last_stable_offset;
  for (const auto& [first, producer] : answer.aborted_transactions) {
    bool known = std::any_of(p.aborted.begin(), p.aborted.end(),
                             [&](const Aborted& a) { return a.first_offset == first && a.producer_id == producer; });
    if (!known) p.aborted.push_back({first, producer, -1});
  }
  bool first_batch = true;
  for (std::size_t i = 0; i < batches.size(); ++i) {
    const auto& batch = batches[i];
    for (const auto& r : batch.records) {
      // The nearest abort marker at or after a transaction's start closes it: for a start at 100
      // and markers at 108 and 150, 108 wins in either order. This runs before the size test
      // below, so a batch too large to keep still supplies its markers.
      if (!is_abort_marker(r)) continue;
      for (auto& a : p.aborted)
        if (a.producer_id == r.producer_id && a.first_offset <= r.offset && (a.marker < 0 || r.offset < a.marker))
          a.marker = r.offset;
    }
    // The aborted transactions of a read-committed answer are those that reach its fetch
    // offset: records of the batch below it are not kept for such reads.
    std::int64_t first_held = batch.base_offset;
    // A read-committed fetch at 105 that returns a batch based at 100 holds it from 105, and a
    // later read at 102 misses. With isolation 0 the batch is held from 100 and 102 is answered.
    if (first_batch && isolation != 0) first_held = std::max(first_held, fetch_offset);
    first_batch = false;
    std::size_t bytes = sizeof(Batch);
    for (const auto& r : batch.records)
      if (r.offset >= first_held) bytes += decoded_size(r);
    // One batch may take at most a quarter of the capacity. A skipped batch leaves a gap, at which
    // answer and ahead_offset stop.
    if (bytes > capacity_ / 4) continue;
    auto existing = p.batches.find(batch.base_offset);
    if (existing != p.batches.end()) {
      if (existing->second.first_held <= first_held) {
        lru_.splice(lru_.end(), lru_, existing->second.used);
        continue;
      }
      drop_batch(p, existing);
    }
    Batch kept;
    kept.first_held = first_held;
    kept.last_offset = batch.last_offset;
    kept.wire_bytes = batch.wire_bytes;
    kept.bytes = bytes;
    kept.records.reserve(batch.records.size());
    for (std::size_t j = 0; j < batch.records.size(); ++j) {
      if (batch.records[j].offset < first_held) continue;
      if (owned) kept.records.push_back(std::move((*owned)[i].records[j]));
      else kept.records.push_back(batch.records[j]);
    }
    // The list entry names the batch and the batch keeps the entry's iterator, so the two must be
    // made and removed together.
    kept.used = lru_.insert(lru_.end(), {key, batch.base_offset});
    bytes_ += bytes;
    p.batches.emplace(batch.base_offset, std::move(kept));
    ++stats_.batches_kept;
  }
  if (!p.batches.empty()) {
    auto lowest = p.batches.begin()->second.first_held;
    // A transaction closed below the lowest offset held cannot affect an answer any more; one
    // without a marker yet stays.
    std::erase_if(p.aborted, [&](const Aborted& a) { return a.marker >= 0 && a.marker < lowest; });
  }
  stats_.peak_bytes = std::max(stats_.peak_bytes, bytes_);
  trim();
  // trim may have erased this partition and left p dangling, so it is looked up anew.
  if (auto found = partitions_.find(key); found != partitions_.end() && found->second.batches.empty())
    partitions_.erase(found);
}

// Frees what lies below offset: whole batches first, then the head of the one offset falls into.
// With a batch held from 100 and offset 105, records 100 to 104 go and first_held becomes 105, so
// a later read at 103 misses.
void FetchCache::passed(const std::string& topic, std::int32_t partition, std::int8_t isolation,
                        std::int64_t offset) {
  std::lock_guard lock(mu_);
  auto found = partitions_.find(Key{topic, partition, isolation});
  if (found == partitions_.end()) return;
  auto& p = found->second;
  while (!p.batches.empty() && p.batches.begin()->second.last_offset < offset) drop_batch(p, p.batches.begin());
  if (!p.batches.empty()) {
    auto& b = p.batches.begin()->second;
    if (b.first_held < offset) {
      auto cut = std::find_if(b.records.begin(), b.records.end(), [&](const KafkaRecord& r) { return r.offset >= offset; });
      std::size_t freed = 0;
      for (auto r = b.records.begin(); r != cut; ++r) freed += decoded_size(*r);
      b.records.erase(b.records.begin(), cut);
      b.first_held = offset;
      // Both counts are unsigned; the cap keeps them from wrapping below zero.
      b.bytes -= std::min(freed, b.bytes);
      bytes_ -= std::min(freed, bytes_);
    }
  }
  if (p.batches.empty()) partitions_.erase(found);
}

void FetchCache::count_request(std::size_t ahead) {
  std::lock_guard lock(mu_);
  ++stats_.requests;
  stats_.fetched_ahead += ahead;
}

FetchCacheStats FetchCache::stats() const {
  std::lock_guard lock(mu_);
  return stats_;
}

std::size_t FetchCache::bytes() const {
  std::lock_guard lock(mu_);
  return bytes_;
}

// The list entry goes before the batch, since its iterator is stored in the batch. An emptied
// partition is left for the caller to remove.
void FetchCache::drop_batch(Partition& p, std::map<std::int64_t, Batch>::iterator it) {
  bytes_ -= std::min(it->second.bytes, bytes_);
  lru_.erase(it->second.used);
  p.batches.erase(it);
}

void FetchCache::drop_partition(std::map<Key, Partition>::iterator it) {
  auto& p = it->second;
  while (!p.batches.empty()) drop_batch(p, p.batches.begin());
  partitions_.erase(it);
}

// Evicts from the front of lru_, the least recently used batch of any topic, until bytes_ fits.
// Each turn removes a list entry, so the loop ends even if an entry has no batch behind it.
void FetchCache::trim() {
  while (bytes_ > capacity_ && !lru_.empty()) {
    auto [key, base] = lru_.front();
    auto found = partitions_.find(key);
    if (found == partitions_.end()) {
      lru_.pop_front();
      continue;
    }
    auto& p = found->second;
    if (auto it = p.batches.find(base); it != p.batches.end()) drop_batch(p, it);
    else lru_.pop_front();
    if (p.batches.empty()) partitions_.erase(found);
  }
}

// All parameters but pool are taken by value, because the coroutine may resume after the caller's
// temporaries are gone; pool must outlive the call. When a later leader fails, what earlier ones
// answered may already be in the cache.
Task<std::unordered_map<std::int32_t, PartitionFetch>> fetch_partition_records(
    KafkaClusterPool& pool, KafkaTopicMetadata topic, std::vector<FetchTarget> targets, std::int32_t max_wait_ms,
    std::int32_t max_bytes, std::int8_t isolation, std::vector<ReadAhead> ahead) {
  auto& cache = pool.fetch_cache();
  // Only paged reads, which name the partitions they will come back to, leave answers behind: a
  // tail or a one-off fetch would fill the cache with batches nobody asks for again.
  const bool paging = !ahead.empty();
  {
    std::vector<std::pair<std::int32_t, std::int32_t>> layout;
    for (const auto& p : topic.partitions) layout.emplace_back(p.partition, p.leader);
    cache.check_layout(topic.name, layout);
  }
  const auto reading = static_cast<std::int64_t>(std::max<std::size_t>(ahead.empty() ? targets.size() : ahead.size(), 1));
  // With max_bytes 1,048,576 and 4 partitions the share is 1,048,576 / 16 = 65,536; with 50 it
  // would be 5,242 and is raised to 8,192.
  const auto held = static_cast<std::int32_t>(std::max<std::int64_t>(max_bytes / (reading * kHeldShare), kLeastHeld));
  std::unordered_map<std::int32_t, PartitionFetch> result;
  std::map<std::int32_t, std::vector<FetchTarget>> by_leader;
  for (const auto& target : targets) {
    auto it = std::find_if(topic.partitions.begin(), topic.partitions.end(),
                           [&](const auto& p) { return p.partition == target.partition; });
    if (it == topic.partitions.end() || it->leader < 0) continue;
    if (auto kept = cache.answer(topic.name, target.partition, isolation, target.fetch_offset,
                                 std::min(target.partition_max_bytes, held))) {
      result[target.partition] = std::move(*kept);
      continue;
    }
    by_leader[it->leader].push_back(target);
  }
  // Partitions asked for ahead of their reads, by leader: partition and fetch offset.
  std::map<std::int32_t, std::vector<FetchTarget>> ahead_by_leader;
  for (const auto& a : ahead) {
    auto it = std::find_if(topic.partitions.begin(), topic.partitions.end(),
                           [&](const auto& p) { return p.partition == a.partition; });
    if (it == topic.partitions.end() || it->leader < 0) continue;
    auto asked = by_leader.find(it->leader);
    if (asked == by_leader.end()) continue;
    if (std::any_of(asked->second.begin(), asked->second.end(),
                    [&](const FetchTarget& t) { return t.partition == a.partition; }))
      continue;
    auto offset = cache.ahead_offset(topic.name, a.partition, isolation, a.offset, a.end, static_cast<std::size_t>(held));
    // Asks for twice the share, 131,072 bytes for a share of 65,536. The share is at most a
    // quarter of max_bytes, or 8,192, so doubling it cannot overflow.
    if (offset) ahead_by_leader[it->leader].push_back({a.partition, *offset, 2 * held});
  }
  const auto subject = fmt::format("the topic {}", topic.name);
  for (const auto& [leader, leader_targets] : by_leader) {
    const auto& extra = ahead_by_leader[leader];
    FetchRequest request;
    request.max_wait_ms = max_wait_ms;
    request.min_bytes = 1;
    request.max_bytes = max_bytes;
    request.isolation_level = isolation;
    FetchRequest::Topic t{topic.name, {}};
    for (const auto& target : leader_targets)
      t.partitions.push_back({target.partition, -1, target.fetch_offset, -1, target.partition_max_bytes});
    // Read-ahead partitions come after the targets because a broker fills its answer in request
    // order until max_bytes is used up.
    for (const auto& target : extra)
      t.partitions.push_back({target.partition, -1, target.fetch_offset, -1, target.partition_max_bytes});
    request.topics.push_back(std::move(t));
    cache.count_request(extra.size());

    auto checkout = pool.connection_for_broker(leader);
    auto slot = co_await std::move(checkout);
    auto exchange = guarded_exchange(slot, request, kFetchMax, pool.timers(), pool.connector().clock(),
                                     std::chrono::milliseconds(std::max(0, max_wait_ms)));
    auto answer = co_await std::move(exchange);
    if (answer.error_code != 0) throw kafka_error_text(answer.error_code, subject);
    for (auto& response : answer.responses) {
      for (auto& p : response.partitions) {
        auto wanted = std::find_if(leader_targets.begin(), leader_targets.end(),
                                   [&](const FetchTarget& x) { return x.partition == p.partition_index; });
        if (wanted == leader_targets.end()) {
          auto early = std::find_if(extra.begin(), extra.end(),
                                    [&](const FetchTarget& x) { return x.partition == p.partition_index; });
          if (early != extra.end()) keep_fetched_ahead(cache, topic.name, isolation, early->fetch_offset, p);
          continue;
        }
        auto code = static_cast<std::uint16_t>(p.error_code);
        // Code 1, an offset out of range, does not end the call: it reaches the caller as a flag,
        // and in a paged read keep then drops what is held for the partition.
        if (code != 0 && code != 1) throw kafka_error_text(p.error_code, subject);
        PartitionFetch fetch;
        if (p.aborted_transactions)
          for (const auto& a : *p.aborted_transactions) fetch.aborted_transactions.emplace_back(a.first_offset, a.producer_id);
        fetch.records_bytes = p.records ? p.records->size() : 0;
        fetch.high_watermark = p.high_watermark;
        fetch.last_stable_offset = p.last_stable_offset;
        fetch.log_start_offset = p.log_start_offset;
        fetch.offset_out_of_range = code == 1;
        std::vector<DecodedBatch> batches;
        if (p.records) {
          batches = decode_record_batch_list(*p.records);
          p.records.reset();
        }
        // Must run before the records are moved into the result below; passing batches as an
        // lvalue picks the copying keep.
        if (paging) cache.keep(topic.name, p.partition_index, isolation, wanted->fetch_offset, batches, fetch);
        std::size_t n = 0;
        for (const auto& b : batches) n += b.records.size();
        fetch.records.reserve(n);
        for (auto& b : batches)
          for (auto& r : b.records) fetch.records.push_back(std::move(r));
        result[p.partition_index] = std::move(fetch);
      }
    }
  }
  co_return result;
}

}  // namespace calderix::kafka
