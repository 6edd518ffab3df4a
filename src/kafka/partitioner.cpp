/*
 * Works out which of three key hashes placed a topic's sampled records, and remembers the answer
 * for a while. detect_partitioner recomputes each sample's partition with partition_for_key under
 * each candidate and names a partitioner only when exactly one explains all the samples. Results
 * live in one process-wide map behind a mutex, keyed by tunnel, topic and partition count.
 * Detection itself never touches that map, so callers pair cached_partitioner and
 * store_partitioner around it.
 */
#include "kafka/partitioner.hpp"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

namespace calderix::kafka {

namespace {

std::uint32_t murmur2(std::string_view key) {
  const std::uint32_t m = 0x5bd1e995;
  const auto* data = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t length = key.size();
  std::uint32_t h = 0x9747b28cu ^ static_cast<std::uint32_t>(length);
  std::size_t blocks = length / 4;
  for (std::size_t i = 0; i < blocks; ++i) {
    const unsigned char* b = data + 4 * i;
    // Built byte by byte as little-endian, so the hash doesn't depend on host byte order or key
    // alignment. The cast on the top byte keeps the shift out of a signed int's sign bit.
    std::uint32_t k = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    k *= m;
    k ^= k >> 24;
    k *= m;
    h *= m;
    h ^= k;
  }
  const unsigned char* tail = data + 4 * blocks;
  // Folds in the 1 to 3 bytes left after the blocks. A 6-byte key enters at case 2 and falls
  // through, so the multiply runs once; a length divisible by 4 skips it.
  switch (length % 4) {
    case 3: h ^= static_cast<std::uint32_t>(tail[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<std::uint32_t>(tail[1]) << 8; [[fallthrough]];
    case 1:
      h ^= tail[0];
      h *= m;
  }
  h ^= h >> 13;
  h *= m;
  h ^= h >> 15;
  return h;
}

std::uint32_t fnv1a(std::string_view key) {
  std::uint32_t h = 0x811c9dc5u;
  for (unsigned char c : key) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

struct CacheEntry {
  PartitionerDetection detection;
  std::chrono::steady_clock::time_point stored;
};
using CacheKey = std::tuple<std::string, std::string, std::uint64_t>;

struct Cache {
  std::mutex mu;
  std::map<CacheKey, CacheEntry> entries;
};

Cache& cache() {
  static Cache c;
  return c;
}

// Whole seconds are compared after truncation, so an entry aged 599.9 s still counts as live and
// one aged 600 s does not.
bool expired(const CacheEntry& e, std::chrono::steady_clock::time_point now) {
  return std::chrono::duration_cast<std::chrono::seconds>(now - e.stored).count() >= 600;
}

}  // namespace

std::string_view partitioner_name(KafkaPartitioner p) {
  switch (p) {
    case KafkaPartitioner::murmur2: return "murmur2";
    case KafkaPartitioner::crc32: return "crc32";
    case KafkaPartitioner::fnv1a: return "fnv1a";
  }
  return "";
}

std::string_view reason_name(KafkaPartitionerReason r) {
  switch (r) {
    case KafkaPartitionerReason::empty: return "empty";
    case KafkaPartitionerReason::tooFewKeys: return "tooFewKeys";
    case KafkaPartitionerReason::noMatch: return "noMatch";
    case KafkaPartitionerReason::ambiguous: return "ambiguous";
  }
  return "";
}

// The branches differ in how they treat a hash's top bit, so the same hash can land differently.
// For 0x80000005 and a count of 3, murmur2 clears the bit and gives 2, crc32 stays unsigned and
// gives 1, and fnv1a goes signed and gives 0. The count must be above zero, as it is the divisor.
std::int32_t partition_for_key(KafkaPartitioner partitioner, std::string_view key, std::int32_t count) {
  switch (partitioner) {
    case KafkaPartitioner::murmur2:
      return static_cast<std::int32_t>((murmur2(key) & 0x7fffffffu) % static_cast<std::uint32_t>(count));
    case KafkaPartitioner::crc32: {
      auto crc = static_cast<std::uint32_t>(
          ::crc32(0, reinterpret_cast<const Bytef*>(key.data()), static_cast<uInt>(key.size())));
      return static_cast<std::int32_t>(crc % static_cast<std::uint32_t>(count));
    }
    case KafkaPartitioner::fnv1a: {
      auto h = static_cast<std::int32_t>(fnv1a(key));
      std::int32_t r = h % count;
      // The remainder is negated rather than the hash, because the lowest int32 has no positive
      // counterpart. A hash of -7 with count 5 leaves -2 and yields 2.
      return r < 0 ? -r : r;
    }
  }
  return 0;
}

PartitionerDetection detect_partitioner(const std::vector<KeySample>& samples, std::uint64_t partitions) {
  PartitionerDetection out;
  out.sampled = samples.size();
  if (samples.empty()) {
    out.reason = KafkaPartitionerReason::empty;
    return out;
  }
  // Distinct keys are what count here: repeats of one key land alike under a given hash and add no
  // evidence. The views borrow from samples.
  std::set<std::string_view> keys;
  for (const auto& s : samples) keys.insert(s.key);
  if (keys.size() < 3) {
    out.reason = KafkaPartitionerReason::tooFewKeys;
    return out;
  }
  auto n = static_cast<std::int32_t>(partitions);
  std::vector<KafkaPartitioner> fitting;
  std::uint64_t best = 0;
  for (auto p : {KafkaPartitioner::murmur2, KafkaPartitioner::crc32, KafkaPartitioner::fnv1a}) {
    std::uint64_t count = std::count_if(samples.begin(), samples.end(),
                                        [&](const KeySample& s) { return partition_for_key(p, s.key, n) == s.partition; });
    best = std::max(best, count);
    // A single mismatch rules a candidate out. With 10 samples and hits of 7, 4 and 2, nothing
    // fits and matched reports 7.
    if (count == samples.size()) fitting.push_back(p);
  }
  if (fitting.size() == 1) {
    out.partitioner = fitting.front();
    out.matched = out.sampled;
  } else if (fitting.size() > 1) {
    out.reason = KafkaPartitionerReason::ambiguous;
    out.matched = out.sampled;
  } else {
    out.reason = KafkaPartitionerReason::noMatch;
    out.matched = best;
  }
  return out;
}

std::optional<PartitionerDetection> cached_partitioner(const std::string& tunnel_id, const std::string& topic,
                                                       std::uint64_t partitions, const Clock& clock) {
  auto& c = cache();
  std::lock_guard lock(c.mu);
  auto it = c.entries.find({tunnel_id, topic, partitions});
  // A stale entry is treated as a miss but left in place; the next store removes it.
  if (it == c.entries.end() || expired(it->second, clock.steady_now())) return std::nullopt;
  return it->second.detection;
}

void store_partitioner(const std::string& tunnel_id, const std::string& topic, std::uint64_t partitions,
                       const PartitionerDetection& detection, const Clock& clock) {
  auto& c = cache();
  auto now = clock.steady_now();
  std::lock_guard lock(c.mu);
  // Sweeping on each store keeps the map from growing with dead entries, and drops results for the
  // same topic under another partition count, since a changed count changes where keys land.
  std::erase_if(c.entries, [&](const auto& entry) {
    const auto& [id, name, count] = entry.first;
    return expired(entry.second, now) || (id == tunnel_id && name == topic && count != partitions);
  });
  c.entries[{tunnel_id, topic, partitions}] = {detection, now};
}

}  // namespace calderix::kafka
