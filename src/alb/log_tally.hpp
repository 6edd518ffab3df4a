// The statistics of access-log entries: counters by status class, latency (samples and 1%
// logarithmic histograms), a timeline, eight group tables and the candidate rows of the slowest
// requests and the recent errors. One tally per object, merged into one per request.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "alb/log_entry.hpp"

namespace calderix::alb {

// Starts loading the cache line at p. (GCC 12 drops a __builtin_prefetch that is all a branch
// does, as in "if (!slots.empty()) prefetch(...)", so the instruction is written out.)
inline void prefetch_line(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("prefetcht0 (%0)" : : "r"(p));
#else
  __builtin_prefetch(p);
#endif
}

// Bin of a latency in ms: 0 up to 0.001 ms, then 1% wide on a logarithmic scale.
std::uint16_t latency_bin(double ms);
double latency_bin_value(std::uint16_t bin);

// A histogram of latency bins. While it holds few bins it keeps them in order, each with its
// count; once it holds many (a busy key's histogram) it keeps them in an open-addressing table,
// so that an entry costs one step, not a search. (Latencies come in whole milliseconds, so a busy
// key holds every bin above 100 ms but only every few below: a count for every place between its
// lowest and highest bin would mostly count nothing.) Either way it takes at most 16 bytes for
// each bin it holds. A bin is held once it counts one entry.
class LatencyHistogram {
 public:
  using Bin = std::pair<std::uint16_t, std::uint32_t>;

  void add(std::uint16_t bin, std::uint32_t count = 1);
  // Into the bin itself when it is held, else into the nearest held one (the higher of two as
  // near; the first bin of an empty histogram is made): for a table out of memory, counts stay
  // whole at a coarser latency.
  void add_to_held(std::uint16_t bin);
  // One entry into the bin when it is held; false, with nothing added, when it is not.
  bool add_if_held(std::uint16_t bin);
  bool holds(std::uint16_t bin) const;
  // Starts loading the place where a lookup of the bin begins.
  void prefetch(std::uint16_t bin) const;
  void merge(const LatencyHistogram& other);
  std::uint64_t total() const;
  // How many bins it holds.
  std::size_t size() const { return slots_.empty() ? sorted_.size() : held_; }
  bool empty() const { return size() == 0; }
  // The held bins with their counts, lowest first.
  std::vector<Bin> bins() const;

 private:
  // A slot of the table: its bin and its count in 16-bit halves (6 bytes, no padding); a count
  // of 0 is an empty slot.
  struct Slot {
    std::uint16_t bin, count_low, count_high;
    std::uint32_t count() const { return count_low | std::uint32_t{count_high} << 16; }
    void set(std::uint32_t n) {
      count_low = static_cast<std::uint16_t>(n);
      count_high = static_cast<std::uint16_t>(n >> 16);
    }
  };
  std::size_t position(std::uint16_t bin) const;
  Slot* slot_of(std::uint16_t bin);
  const Slot* slot_of(std::uint16_t bin) const { return const_cast<LatencyHistogram*>(this)->slot_of(bin); }
  void insert_slot(std::uint16_t bin, std::uint32_t count);
  void to_slots();

  // Few bins: bin << 32 | count, in order (so in the order of the bins).
  std::vector<std::uint64_t> sorted_;
  // Many: a power of two of slots, at most three in four used.
  std::vector<Slot> slots_;
  std::size_t held_ = 0;  // slots used
};

struct GroupStats {
  std::uint64_t requests = 0;
  std::uint64_t status4xx = 0;
  std::uint64_t status5xx = 0;
  std::uint64_t bytes_in = 0;
  std::uint64_t bytes_out = 0;
  std::uint64_t latency_count = 0;
  double latency_sum = 0;
  double latency_max = 0;
  LatencyHistogram histogram;
  // The counters and sums of an entry, not its histogram bin.
  void count(const AlbLogEntry& entry);
  void merge(const GroupStats& other);
};

// The keys of one group table with their stats: the entries in the order they came (a reference
// to one stays valid while others are added) and an open-addressing index of them by hash. Keys
// are only ever added, or all dropped at once.
class GroupKeys {
 public:
  using value_type = std::pair<std::string, GroupStats>;
  using iterator = std::deque<value_type>::iterator;
  using const_iterator = std::deque<value_type>::const_iterator;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  iterator begin() { return entries_.begin(); }
  iterator end() { return entries_.end(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }

  // The stats of the key, or null.
  GroupStats* find(std::string_view key) { return find(key, hash(key)); }
  const GroupStats* find(std::string_view key) const { return const_cast<GroupKeys*>(this)->find(key); }
  std::size_t count(std::string_view key) const { return find(key) ? 1 : 0; }
  // The stats of a key that is held (std::out_of_range otherwise).
  const GroupStats& at(std::string_view key) const;
  // The stats of the key, added empty when it was not held; whether it was added.
  std::pair<GroupStats*, bool> try_emplace(std::string_view key);
  // Adds a key that is not held, with its stats.
  GroupStats& add_new(std::string_view key, GroupStats stats) { return add_new(key, hash(key), std::move(stats)); }
  void clear();
  // Counts the keys added and the clears: a lookup that found nothing still holds while it is
  // the same.
  std::uint64_t changes() const { return changes_; }

  // A hash of 16 bytes a step (keys are mostly short: addresses, routes, agents), mixed so that
  // its low bits alone spread the keys over the slots.
  static std::uint64_t hash(std::string_view key);
  GroupStats* find(std::string_view key, std::uint64_t hash);
  // Starts loading the slot a lookup of the hash reads first.
  void prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) prefetch_line(&slots_[hash & 0xffffffffu & (slots_.size() - 1)]);
  }
  // Starts loading the entry whose slot a lookup of the hash would stop at first (its key and
  // its histogram), once that slot is at hand.
  void prefetch_entry(std::uint64_t hash) const;
  GroupStats& add_new(std::string_view key, std::uint64_t hash, GroupStats stats);

 private:
  void grow();
  std::deque<value_type> entries_;
  std::uint64_t changes_ = 0;
  // A power of two of slots, at most half of them used: 0 for an empty slot, else the low 32
  // bits of the key's hash (which also place it) above the entry's index + 1.
  std::vector<std::uint64_t> slots_;
};

inline constexpr std::size_t kMaxGroupKeys = 100000;
inline constexpr std::size_t kMaxKeyChars = 300;

// The memory the group tables of one request may hold, in bytes, shared by the tallies of every
// read in flight and the running tally they are merged into. Anyone who can send requests to a
// load balancer chooses its paths, hosts and agents, so the tables, not the bytes read, are what
// grows: sixteen objects with tables of their own each would hold sixteen times the keys.
class TallyBudget {
 public:
  explicit TallyBudget(std::int64_t bytes) : left_(bytes) {}
  // Takes n bytes when that many are left.
  bool take(std::int64_t n);
  // Takes n bytes whatever is left (what a merge moves was counted once already).
  void force(std::int64_t n) { left_.fetch_sub(n, std::memory_order_relaxed); }
  void give(std::int64_t n) { left_.fetch_add(n, std::memory_order_relaxed); }
  std::int64_t left() const { return left_.load(std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> left_;
};

// The request's budget for the group tables: with what the rest of a request holds (latency
// samples, timelines, sixteen decompressors) its peak stays under 512 MiB.
inline constexpr std::int64_t kRequestTableBytes = std::int64_t{128} << 20;

// What one table holds of a budget, given back when the table goes. A copy holds none.
class BudgetShare {
 public:
  BudgetShare() = default;
  BudgetShare(const BudgetShare& o) : budget_(o.budget_) {}
  BudgetShare(BudgetShare&& o) noexcept : budget_(o.budget_), held_(std::exchange(o.held_, 0)) {}
  BudgetShare& operator=(const BudgetShare& o) {
    if (this != &o) {
      release();
      budget_ = o.budget_;
    }
    return *this;
  }
  BudgetShare& operator=(BudgetShare&& o) noexcept {
    if (this != &o) {
      release();
      budget_ = o.budget_;
      held_ = std::exchange(o.held_, 0);
    }
    return *this;
  }
  ~BudgetShare() { release(); }

  void attach(TallyBudget* budget) {
    release();
    budget_ = budget;
  }
  // Always true without a budget.
  bool take(std::int64_t n);
  void force(std::int64_t n);
  // Takes over what `other` holds (its keys moved here).
  void absorb(BudgetShare& other);
  std::int64_t held() const { return held_; }

 private:
  void release();
  TallyBudget* budget_ = nullptr;
  std::int64_t held_ = 0;
};

// A key of an entry on its way into a table: cut to 300 characters, hashed, and the stats it
// already has when it has them (their histogram's place for the entry's bin asked for).
struct TableKey {
  std::string_view key;
  std::uint64_t hash = 0;
  std::string storage;  // the cut key, when it had to be cut
  GroupStats* held = nullptr;
  bool looked_up = false;
  std::uint64_t changes = 0;  // the table's changes() when it was looked up
};

struct GroupTable {
  GroupKeys keys;
  bool capped = false;
  BudgetShare share;
  // The stats of the key (cut to 300 characters), or of "(other)" once 100,000 keys are held or
  // the request's budget has no room for another key.
  GroupStats& group_for_key(std::string_view key);
  // The entry added to the key's stats, its latency in `bin` (latency_bin of its total); a bin
  // the budget has no room for goes to the nearest one the key holds.
  void add(std::string_view key, const AlbLogEntry& entry, std::uint16_t bin);

  // The same in three steps, so that the memory several tables need is asked for at once rather
  // than waited for one table after another: prepare (the key hashed, its slot fetched), look_up
  // (its stats found, when held, and their bin fetched), then add. Nothing changes before add,
  // which does just what add(key, ...) does.
  void prepare(std::string_view key, TableKey& out) const;
  void look_up(TableKey& key, std::uint16_t bin, bool latency);
  void add(const TableKey& key, const AlbLogEntry& entry, std::uint16_t bin);
  // Between prepare and look_up, for a key prepared well before: the entry its slot names fetched.
  void probe(const TableKey& key) const { keys.prefetch_entry(key.hash); }

  void merge(GroupTable&& other);

 private:
  GroupStats& group_for(const TableKey& key);
};

struct AlbRequestRow {
  std::int64_t time = 0;
  std::string client;
  std::optional<std::string> target;
  std::string method;
  std::string url;
  std::optional<std::uint16_t> elb_status;
  std::optional<std::string> target_status;
  std::optional<double> request_ms;
  std::optional<double> target_ms;
  std::optional<double> response_ms;
  std::optional<double> total_ms;
  std::optional<std::string> user_agent;
  std::optional<std::string> error_reason;
  std::optional<std::string> classification;
  std::optional<std::string> trace_id;
};
AlbRequestRow build_request_row(const AlbLogEntry& entry, bool total_present, double total_ms);

// What a candidate row is made of, kept until the row is made: the fields it reads, copied one
// after another into one string, and the entry's numbers. Most candidates never become rows
// (recent errors, for one, are nearly all admitted and nearly all cut again).
struct CandidateText {
  static constexpr std::size_t kFields[] = {3, 4, 9, 12, 13, 17, 24, 27};
  std::string text;
  std::uint32_t ends[8] = {};
  std::size_t field_count = 0;
  std::int64_t time = 0;
  std::optional<std::uint16_t> elb_status;
  double request_time = -1, target_time = -1, response_time = -1;
  bool total_present = false;
  double total = 0;

  void assign(const AlbLogEntry& entry, bool total_present, double total);
  AlbRequestRow row() const;  // build_request_row of the entry
};

struct RequestCandidates {
  std::vector<std::pair<double, AlbRequestRow>> rows;
  double threshold = 0;
  bool admits(double key) const { return rows.size() < 50 || key > threshold; }
  // Largest key first (stable); cut to 50 with the threshold at the 50th key.
  void prune();
  void merge(RequestCandidates&& other);

  // Candidates admitted while no row is held are kept as their text, cut as rows would be, and
  // made rows by settle(); as soon as rows are held, candidates are made rows when admitted.
  std::vector<std::pair<double, CandidateText>> texts;
  bool admits_text(double key) const { return texts.size() < 50 || key > text_threshold; }
  void add_text(double key, const AlbLogEntry& entry, bool total_present, double total);
  void settle();

 private:
  double text_threshold = 0;
};

struct TimelineBucket {
  std::uint64_t status2xx = 0, status3xx = 0, status4xx = 0, status5xx = 0, status_other = 0;
  LatencyHistogram histogram;
};

// Samples kept for exact percentiles; past this the percentiles come from `latency_histogram`.
inline constexpr std::size_t kMaxLatencySamples = 16u << 20;

// An entry on its way into a tally: its latency, its bin and its table keys, built in buffers of
// its own. The entry's fields must stay valid until it is added.
struct PendingEntry {
  AlbLogEntry entry;
  bool latency = false;
  double total = 0;
  std::uint16_t bin = 0;
  std::size_t used = 0;  // tables the entry goes to: 7, or 8 with the errors table
  TableKey keys[8];
  std::string route, host, error;
  char status_text[8] = {};
};

struct AlbLogTally {
  std::uint64_t requests = 0;
  std::uint64_t status2xx = 0, status3xx = 0, status4xx = 0, status5xx = 0, status_other = 0;
  std::uint64_t target5xx = 0;
  std::uint64_t elb_errors = 0;
  std::uint64_t bytes_in = 0, bytes_out = 0;
  std::vector<float> latency_samples;
  bool samples_capped = false;
  LatencyHistogram latency_histogram;  // every latency, for percentiles past the sample cap
  double latency_sum = 0;
  double latency_max = 0;
  std::uint64_t latency_count = 0;
  std::uint64_t lines_parsed = 0, lines_skipped = 0, lines_outside_window = 0;
  std::map<std::int64_t, TimelineBucket> timeline;
  GroupTable routes, hosts, targets, target_groups, clients, user_agents, status_codes, errors;
  RequestCandidates slowest, recent_errors;

  void add(const AlbLogEntry& entry, std::int64_t window_start, std::int64_t bucket_ms);
  // The same in three steps, for a reader that keeps a few entries in flight so that the memory
  // the tables need for one entry is asked for while the entries before it are counted: prepare
  // (keys built and hashed, their slots fetched), look_up (held stats found, their bins fetched),
  // add. Entries are added in the order they came; one may be prepared and looked up before the
  // ones before it are added, and it is counted just as add(entry, ...) counts it.
  void prepare(const AlbLogEntry& entry, PendingEntry& pending) const;
  // Between prepare and look_up when they are a line or more apart (GroupTable::probe).
  void probe(const PendingEntry& pending) const;
  void look_up(PendingEntry& pending);
  void add(PendingEntry& pending, std::int64_t window_start, std::int64_t bucket_ms);
  // The candidate rows kept as text made rows (the reader's finish, merge and the answer do it).
  void settle_candidates() {
    slowest.settle();
    recent_errors.settle();
  }
  // Adds an object's tally; `lines_parsed` is left to the caller.
  void merge(AlbLogTally&& other);
  // The group tables take their memory from `budget` from now on (null: no bound but their own).
  void use_budget(TallyBudget* budget);

 private:
  // Reused for the entries added one at a time.
  PendingEntry pending_;
  // The timeline bucket the last entry went to (entries mostly come in time order). A copy or a
  // move of the tally starts without one, so it never points into another tally's timeline.
  struct BucketCache {
    std::int64_t start = 0;
    TimelineBucket* bucket = nullptr;
    BucketCache() = default;
    BucketCache(const BucketCache&) {}
    BucketCache& operator=(const BucketCache&) {
      bucket = nullptr;
      return *this;
    }
  };
  BucketCache last_bucket_;
};

// The route of a request target: the path without query or fragment, id-like segments as ":id".
std::string route_path(std::string_view target);
bool is_id_segment(std::string_view segment);
// The host named by a request target with a scheme ("https://user@h:443/x" gives "h"), or "".
std::string_view target_host(std::string_view target);

}  // namespace calderix::alb
