// Decoded Fetch answers kept by a cluster's pool, so that pages which each take a few records
// from many partitions do not fetch, check and decompress the same batches again and again.
//
// Records below the high watermark (below the last stable offset for read-committed reads) do
// not change, so a batch a broker gave is kept by topic, partition and isolation level, with
// the aborted transactions that touch it and the answer's watermarks. A fetch whose offset
// falls inside a kept batch is answered with that batch and the kept batches that follow it
// without a gap, up to the fetch's partition bytes (at least one batch), as the broker would
// have answered. A topic whose partitions or leaders change is dropped, and so is a partition
// whose broker answers with a log start past kept batches or a high watermark below them.
// Memory is bounded by the decoded size of the records kept; least recently used go first.
// Its code lives in record_fetch.cpp, beside the fetches it serves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kafka/record_batch.hpp"

namespace calderix::kafka {

// One partition's part of a Fetch answer, decoded.
struct PartitionFetch {
  std::vector<KafkaRecord> records;
  std::vector<std::pair<std::int64_t, std::int64_t>> aborted_transactions;  // first offset, producer id
  std::uint64_t records_bytes = 0;
  std::int64_t log_start_offset = -1;
  std::int64_t high_watermark = -1;
  std::int64_t last_stable_offset = -1;
  bool offset_out_of_range = false;
};

inline constexpr std::size_t kDefaultFetchCacheBytes = std::size_t{64} << 20;

struct FetchCacheStats {
  std::uint64_t hits = 0;            // fetch targets answered from the cache
  std::uint64_t misses = 0;          // fetch targets sent to a broker
  std::uint64_t batches_fetched = 0;  // batches brokers gave (each decoded once)
  std::uint64_t batches_kept = 0;    // of which kept
  std::uint64_t batches_served = 0;  // batches answered from the cache
  std::uint64_t requests = 0;        // Fetch requests sent
  std::uint64_t fetched_ahead = 0;   // partitions asked for ahead of their reads
  std::size_t peak_bytes = 0;        // the most the cache has held
};

class FetchCache {
 public:
  explicit FetchCache(std::size_t capacity_bytes = kDefaultFetchCacheBytes) : capacity_(capacity_bytes) {}
  FetchCache(const FetchCache&) = delete;
  FetchCache& operator=(const FetchCache&) = delete;

  // The topic's layout (partition, leader) as the latest metadata gives it; a change drops
  // everything kept for the topic.
  void check_layout(const std::string& topic, const std::vector<std::pair<std::int32_t, std::int32_t>>& layout);

  // The answer for a fetch at `offset`, when a kept batch holds it.
  std::optional<PartitionFetch> answer(const std::string& topic, std::int32_t partition, std::int8_t isolation,
                                       std::int64_t offset, std::int32_t partition_max_bytes);

  // Where to fetch ahead for a partition whose reads will want `offset` next: the offset after the
  // kept batches that follow on from it without a gap, while they hold fewer than `want_bytes`
  // beyond the first and it is below `end`; nothing when enough is kept or there is no cache.
  std::optional<std::int64_t> ahead_offset(const std::string& topic, std::int32_t partition, std::int8_t isolation,
                                           std::int64_t offset, std::int64_t end, std::size_t want_bytes);

  // Keeps what a broker answered to a fetch of one partition at `fetch_offset` (the batches are
  // copied).
  void keep(const std::string& topic, std::int32_t partition, std::int8_t isolation, std::int64_t fetch_offset,
            const std::vector<DecodedBatch>& batches, const PartitionFetch& answer);
  // The same for an answer nobody else uses: its records are moved in.
  void keep(const std::string& topic, std::int32_t partition, std::int8_t isolation, std::int64_t fetch_offset,
            std::vector<DecodedBatch>&& batches, const PartitionFetch& answer);

  // Drops the records below `offset` of one partition, which the reads have passed.
  void passed(const std::string& topic, std::int32_t partition, std::int8_t isolation, std::int64_t offset);

  // One Fetch request sent, asking for `ahead` partitions ahead of their reads.
  void count_request(std::size_t ahead);
  FetchCacheStats stats() const;
  std::size_t bytes() const;

 private:
  struct Key {
    std::string topic;
    std::int32_t partition = 0;
    std::int8_t isolation = 0;
    bool operator<(const Key& o) const {
      return std::tie(topic, partition, isolation) < std::tie(o.topic, o.partition, o.isolation);
    }
  };
  using LruList = std::list<std::pair<Key, std::int64_t>>;  // partition, batch base offset; oldest first
  struct Batch {
    std::int64_t first_held = 0;  // the base offset, or above it once passed records are dropped
    std::int64_t last_offset = 0;
    std::size_t wire_bytes = 0;
    std::size_t bytes = 0;  // decoded size counted against the capacity
    std::vector<KafkaRecord> records;
    LruList::iterator used;
  };
  struct Aborted {
    std::int64_t first_offset = 0;
    std::int64_t producer_id = 0;
    std::int64_t marker = -1;  // offset of its abort marker once a kept batch holds it
  };
  struct Partition {
    std::map<std::int64_t, Batch> batches;  // by base offset
    std::vector<Aborted> aborted;
    std::int64_t log_start_offset = -1, high_watermark = -1, last_stable_offset = -1;
  };

  // owned: the same batches when their records may be moved in, else null.
  void keep_batches(const std::string& topic, std::int32_t partition, std::int8_t isolation, std::int64_t fetch_offset,
                    const std::vector<DecodedBatch>& batches, std::vector<DecodedBatch>* owned,
                    const PartitionFetch& answer);
  void drop_batch(Partition& p, std::map<std::int64_t, Batch>::iterator it);
  void drop_partition(std::map<Key, Partition>::iterator it);
  void trim();

  std::size_t capacity_;
  mutable std::mutex mu_;
  std::map<Key, Partition> partitions_;
  std::map<std::string, std::vector<std::pair<std::int32_t, std::int32_t>>> layouts_;
  LruList lru_;
  std::size_t bytes_ = 0;
  FetchCacheStats stats_;
};

}  // namespace calderix::kafka
