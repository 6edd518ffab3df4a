/*
 * Turns access-log entries into totals, latency histograms, a timeline, tables grouped by key and
 * two short lists of notable requests, and merges such tallies into one. An entry goes through
 * prepare(), look_up() and add() in that order: the first builds and hashes its keys without
 * changing any count, the second finds the groups already held, the third counts. Each GroupTable
 * pays for new keys and new latency bins out of a budget that tables can share; a refused key is
 * counted under "(other)" and a refused bin goes to the nearest one held. Candidate requests wait
 * as copied text until they are settled into rows, which has to happen before two tallies merge.
 */
#include "alb/log_tally.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/text/ascii.hpp"
#include "core/text/utf8.hpp"

namespace calderix::alb {

// Bin k stands for about 0.001 ms times 1.01 to the power k, so neighbouring bins lie 1% apart
// whatever the magnitude. For 1 ms, ln(1000) / ln(1.01) is 694.2, which gives bin 694.
std::uint16_t latency_bin(double ms) {
  // Written as a negation so that a NaN lands in bin 0 as well, together with zero, negative and
  // tiny values.
  if (!(ms > 0.001)) return 0;
  const double bin = std::round(std::log(ms / 0.001) / 0.009950330853168092);
  // Clamped before the cast, since converting a double outside the 16-bit range is undefined; an
  // infinite latency ends up in bin 65535.
  return static_cast<std::uint16_t>(std::clamp(bin, 0.0, 65535.0));
}

// Roughly the inverse of latency_bin(): bin 694 comes back as about 0.998 ms. It multiplies once
// per bin, so the cost grows with the bin number.
double latency_bin_value(std::uint16_t bin) {
  if (bin == 0) return 0;
  double v = 0.001;
  for (std::uint16_t i = 0; i < bin; ++i) v *= 1.01;
  return v;
}

namespace {

// A histogram moves its bins into slots once it holds this many. Its slots double when more than
// three in four would be used, so at least three in eight are: 6 bytes a slot, 16 a held bin at
// most (and as many while the bins are in order: 8 bytes, twice over as the vector grows).
constexpr std::size_t kSlotsFrom = 48;

// The multiplication spreads neighbouring bins over the table, where they would otherwise form
// long runs. The mask is the slot count less one, so the count has to be a power of two; the 24
// bits left after the shift cover every table that 65536 bins can need.
std::size_t slot_hash(std::uint16_t bin, std::size_t mask) {
  return static_cast<std::size_t>((std::uint64_t{bin} * 0x9e3779b97f4a7c15u) >> 40) & mask;
}

// An entry of the sorted form holds the bin in its upper 32 bits and the count in its lower 32, so
// comparing whole entries orders them by bin.
std::uint16_t bin_of(std::uint64_t entry) { return static_cast<std::uint16_t>(entry >> 32); }
std::uint32_t count_of(std::uint64_t entry) { return static_cast<std::uint32_t>(entry); }
std::uint64_t entry_of(std::uint16_t bin, std::uint32_t count) { return std::uint64_t{bin} << 32 | count; }

// Counts stop at the largest 32-bit count rather than wrap (in an entry, into its bin).
std::uint32_t sum(std::uint32_t a, std::uint32_t b) {
  // Added in 64 bits, where two 32-bit counts cannot overflow, and then capped.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{a} + b, UINT32_MAX));
}

}  // namespace

// The index of the first entry whose bin is not below `bin`, which is where the bin is held or
// would be inserted. With bins 3, 7 and 9 held, 7 gives 1, 8 gives 2 and 10 gives 3, one past the
// end, so callers check the index before they read.
std::size_t LatencyHistogram::position(std::uint16_t bin) const {
  // A lower bound without branches on the comparisons: each entry lands in a bin at random, so a
  // branch per step would be a guess per step.
  if (sorted_.empty()) return 0;
  // The key carries count 0 while held entries have a count of at least 1, so an entry of the same
  // bin compares greater and is the one found.
  const std::uint64_t key = std::uint64_t{bin} << 32;
  const std::uint64_t* first = sorted_.data();
  std::size_t n = sorted_.size();
  while (n > 1) {
    const std::size_t half = n / 2;
    first = first[half] < key ? first + half : first;
    n -= half;
  }
  return static_cast<std::size_t>(first - sorted_.data()) + (*first < key ? 1 : 0);
}

// Linear probing from the hashed place. It needs a table that is not empty and has at least one
// free slot, or the search for an absent bin would not end; insert_slot() keeps a quarter free. A
// count of 0 is what marks a slot as free.
LatencyHistogram::Slot* LatencyHistogram::slot_of(std::uint16_t bin) {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = slot_hash(bin, mask);; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.count() == 0) return nullptr;
    if (slot.bin == bin) return &slot;
  }
}

// The bin must not be held yet: nothing here checks, and a second slot for it would be hidden
// behind the first.
void LatencyHistogram::insert_slot(std::uint16_t bin, std::uint32_t count) {
  // At 64 slots the 48th bin still fits (4 * 48 = 192 = 3 * 64); the 49th doubles the table first.
  if (4 * (held_ + 1) > 3 * slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(2 * old.size(), Slot{});
    // Reset because the calls below count each bin again as they put it back. They cannot grow the
    // table a second time, as it now has twice the room.
    held_ = 0;
    for (const Slot& slot : old) {
      if (slot.count() != 0) insert_slot(slot.bin, slot.count());
    }
  }
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = slot_hash(bin, mask);
  while (slots_[i].count() != 0) i = (i + 1) & mask;
  slots_[i].bin = bin;
  slots_[i].set(count);
  ++held_;
}

// Moves the sorted entries into a hash table. Coming from add() there are 48 of them and 64 slots
// do; two histograms merged in order can bring up to 94, which take 128.
void LatencyHistogram::to_slots() {
  std::size_t n = 64;
  while (4 * sorted_.size() > 3 * n) n *= 2;
  slots_.assign(n, Slot{});
  held_ = 0;
  for (const std::uint64_t entry : sorted_) insert_slot(bin_of(entry), count_of(entry));
  // The two forms exclude each other: total() and bins() walk both, so entries left here would be
  // counted twice.
  sorted_ = {};
}

void LatencyHistogram::add(std::uint16_t bin, std::uint32_t count) {
  // A count of 0 would read as a free slot, so it must not get in.
  if (count == 0) return;
  if (!slots_.empty()) {
    if (Slot* slot = slot_of(bin)) slot->set(sum(slot->count(), count));
    else insert_slot(bin, count);
    return;
  }
  const std::size_t at = position(bin);
  if (at < sorted_.size() && bin_of(sorted_[at]) == bin) {
    sorted_[at] = entry_of(bin, sum(count_of(sorted_[at]), count));
    return;
  }
  sorted_.insert(sorted_.begin() + static_cast<std::ptrdiff_t>(at), entry_of(bin, count));
  if (sorted_.size() >= kSlotsFrom) to_slots();
}

// Counts one sample only if that needs no new bin. GroupTable::add() calls it first, because a bin
// already held costs no budget.
bool LatencyHistogram::add_if_held(std::uint16_t bin) {
  if (!slots_.empty()) {
    Slot* slot = slot_of(bin);
    if (!slot) return false;
    slot->set(sum(slot->count(), 1));
    return true;
  }
  const std::size_t at = position(bin);
  if (at == sorted_.size() || bin_of(sorted_[at]) != bin) return false;
  sorted_[at] = entry_of(bin, sum(count_of(sorted_[at]), 1));
  return true;
}

// Only a hint to the processor: it touches the place where the next search for this bin begins and
// changes nothing.
void LatencyHistogram::prefetch(std::uint16_t bin) const {
  if (!slots_.empty()) prefetch_line(&slots_[slot_hash(bin, slots_.size() - 1)]);
  else if (!sorted_.empty()) prefetch_line(sorted_.data() + sorted_.size() / 2);  // where the search starts
}

bool LatencyHistogram::holds(std::uint16_t bin) const {
  if (!slots_.empty()) return slot_of(bin) != nullptr;
  const std::size_t at = position(bin);
  return at < sorted_.size() && bin_of(sorted_[at]) == bin;
}

// Counts one sample without taking memory for a new bin: it goes to the nearest bin held, the
// higher one when two are equally near. The total stays exact while the sample's latency shifts.
// An empty histogram has no such bin and adds its first.
void LatencyHistogram::add_to_held(std::uint16_t bin) {
  if (empty()) return add(bin);
  if (!slots_.empty()) {
    // Outwards from the bin, the higher side first, as far as there are bins held; past that
    // every slot is looked at once, so a far one costs no more than the table.
    for (std::size_t d = 0; d <= held_; ++d) {
      // The bounds keep the sum and the difference inside 16 bits; a wrapped number would find a
      // bin at the other end of the range.
      Slot* slot = bin + d <= 0xffff ? slot_of(static_cast<std::uint16_t>(bin + d)) : nullptr;
      if (!slot && d <= bin) slot = slot_of(static_cast<std::uint16_t>(bin - d));
      if (slot) return slot->set(sum(slot->count(), 1));
    }
    // The full scan follows the same rule, nearest first and the higher on a tie. A slot is found
    // in any case, since the histogram is not empty here.
    Slot* best = nullptr;
    int best_distance = 0;
    for (Slot& slot : slots_) {
      if (slot.count() == 0) continue;
      const int distance = std::abs(int{slot.bin} - int{bin});
      if (!best || distance < best_distance || (distance == best_distance && slot.bin > bin)) {
        best = &slot;
        best_distance = distance;
      }
    }
    return best->set(sum(best->count(), 1));
  }
  std::size_t at = position(bin);
  // `at` is the first bin not below; step back when there is none, or when the lower neighbour is
  // strictly nearer. With 10 and 14 held, 11 goes to 10, while 12 is 2 from both and goes to 14.
  if (at == sorted_.size() || (at != 0 && bin - bin_of(sorted_[at - 1]) < bin_of(sorted_[at]) - bin)) --at;
  sorted_[at] = entry_of(bin_of(sorted_[at]), sum(count_of(sorted_[at]), 1));
}

// Adds the other side's counts bin by bin. The branches below differ in cost and in the form they
// leave, not in the counts.
void LatencyHistogram::merge(const LatencyHistogram& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  if (slots_.empty() && !other.slots_.empty()) {  // many into few: the few go into a copy of the many
    // `many` holds slots, so the nested merge takes the in-place branch and does not come back
    // here.
    LatencyHistogram many = other;
    many.merge(*this);
    *this = std::move(many);
    return;
  }
  // Into slots, or a few bins into many in order (one key's entries into "(other)", say): added
  // in place, not a new copy of the large side for every small one merged.
  if (!slots_.empty() || other.size() * 8 < size()) {
    // One of the two loops has nothing to do, as the other side has only one form. An add() may
    // turn this side into slots midway, which the adds after it handle.
    for (const std::uint64_t entry : other.sorted_) add(bin_of(entry), count_of(entry));
    for (const Slot& slot : other.slots_) add(slot.bin, slot.count());
    return;
  }
  std::vector<std::uint64_t> merged;
  merged.reserve(sorted_.size() + other.sorted_.size());
  auto x = sorted_.cbegin();
  auto y = other.sorted_.cbegin();
  while (x != sorted_.cend() || y != other.sorted_.cend()) {
    // Takes the smaller bin of the two sides each time, so the result stays sorted and holds each
    // bin once, as position() needs.
    if (y == other.sorted_.cend() || (x != sorted_.cend() && bin_of(*x) < bin_of(*y))) merged.push_back(*x++);
    else if (x == sorted_.cend() || bin_of(*y) < bin_of(*x)) merged.push_back(*y++);
    else {  // one bin in both
      merged.push_back(entry_of(bin_of(*x), sum(count_of(*x), count_of(*y))));
      ++x;
      ++y;
    }
  }
  sorted_ = std::move(merged);
  if (sorted_.size() >= kSlotsFrom) to_slots();
}

// Summed in 64 bits, as the single counts can come close to the 32-bit limit. A count that stopped
// there makes this less than the number of samples added.
std::uint64_t LatencyHistogram::total() const {
  std::uint64_t n = 0;
  for (const std::uint64_t entry : sorted_) n += count_of(entry);
  for (const Slot& slot : slots_) n += slot.count();
  return n;
}

std::vector<LatencyHistogram::Bin> LatencyHistogram::bins() const {
  std::vector<Bin> out;
  out.reserve(size());
  for (const std::uint64_t entry : sorted_) out.emplace_back(bin_of(entry), count_of(entry));
  for (const Slot& slot : slots_) {
    if (slot.count() != 0) out.emplace_back(slot.bin, slot.count());
  }
  // Slots lie in hash order, the sorted entries already in bin order; callers get ascending bins
  // from either form.
  if (!slots_.empty()) std::sort(out.begin(), out.end());
  return out;
}

// Counts everything but the histogram, which GroupTable::add() fills itself because a new bin has
// to be paid for.
void GroupStats::count(const AlbLogEntry& e) {
  ++requests;
  if (e.elb_status && *e.elb_status >= 400 && *e.elb_status <= 499) ++status4xx;
  if (e.elb_status && *e.elb_status >= 500 && *e.elb_status <= 599) ++status5xx;
  bytes_in += e.received_bytes;
  bytes_out += e.sent_bytes;
  if (e.has_latency()) {
    const double total = e.total_ms();
    ++latency_count;
    latency_sum += total;
    latency_max = std::max(latency_max, total);
  }
}

void GroupStats::merge(const GroupStats& o) {
  requests += o.requests;
  status4xx += o.status4xx;
  status5xx += o.status5xx;
  bytes_in += o.bytes_in;
  bytes_out += o.bytes_out;
  latency_count += o.latency_count;
  latency_sum += o.latency_sum;
  latency_max = std::max(latency_max, o.latency_max);
  histogram.merge(o.histogram);
}

namespace {

// The key cut to 300 characters, without a copy when it is short enough.
std::string_view cut_key(std::string_view key, std::string& storage) {
  // The result points either into `key` or into `storage`, so both have to stay unchanged while it
  // is in use.
  if (key.size() <= kMaxKeyChars) return key;  // bytes bound characters
  storage = truncate_chars(key, kMaxKeyChars);
  return storage;
}

}  // namespace

// Subtracts first and looks at what was there before, so two threads cannot both get the same
// bytes. With 100 left, a request for 120 finds 100, fails and puts the 120 back; in between,
// another thread can be refused an amount that would have fitted. Relaxed order is enough, as no
// other data hangs on this counter.
bool TallyBudget::take(std::int64_t n) {
  if (left_.fetch_sub(n, std::memory_order_relaxed) >= n) return true;
  left_.fetch_add(n, std::memory_order_relaxed);
  return false;
}

// Without a budget everything is granted, but `held_` is kept all the same, so that the amount is
// known if this share is later absorbed by one that has a budget.
bool BudgetShare::take(std::int64_t n) {
  if (budget_ && !budget_->take(n)) return false;
  held_ += n;
  return true;
}

// For memory that is taken whatever the budget says: a first bin, the "(other)" group, or data
// already moved in by a merge.
void BudgetShare::force(std::int64_t n) {
  if (budget_) budget_->force(n);
  held_ += n;
}

void BudgetShare::absorb(BudgetShare& other) {
  if (budget_ == other.budget_) {
    // Under one budget the bytes are already counted there, so only the ownership moves. The other
    // side is set to zero, or its release() would give them back a second time.
    held_ += std::exchange(other.held_, 0);
  } else {  // another budget (or none): what this table holds now is counted here afresh
    force(other.held_);
    other.release();
  }
}

// Setting `held_` to zero makes a second call harmless.
void BudgetShare::release() {
  if (budget_ && held_) budget_->give(held_);
  held_ = 0;
}

namespace {

// What a key and its stats cost a table, beyond the key's characters, and a latency bin.
constexpr std::int64_t kKeyBytes = 224;
constexpr std::int64_t kBinBytes = 16;

std::int64_t key_cost(std::string_view key) { return kKeyBytes + static_cast<std::int64_t>(key.size()); }

}  // namespace

namespace {

// memcpy because the text can start at any address; a cast pointer would need 8-byte alignment.
std::uint64_t load64(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Returned as 64 bits so that hash() can shift it up by 32 without losing it.
std::uint64_t load32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The 128-bit product folded to 64 bits: every input bit reaches every output bit.
std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

constexpr std::uint64_t kHashSeed = 0xa0761d6478bd642full, kHashOdd1 = 0xe7037ed1a0b428dbull,
                        kHashOdd2 = 0x8ebc6af09c88c6e3ull;

}  // namespace

// Keys of up to 16 bytes are read with one or two loads that may overlap, longer ones in blocks of
// 16 plus a tail. The loads follow the machine's byte order, so the values are for tables in
// memory, not for storing.
std::uint64_t GroupKeys::hash(std::string_view key) {
  const char* p = key.data();
  const std::size_t n = key.size();
  // The length goes in because the loads alone do not tell short keys apart: "a" and "aaa" both
  // read as three times the same byte.
  std::uint64_t h = kHashSeed ^ n;
  std::uint64_t a = 0, b = 0;
  if (n <= 16) {
    if (n >= 8) {
      // The two loads overlap below 16 bytes: a key of 10 is read as bytes 0 to 7 and 2 to 9.
      a = load64(p);
      b = load64(p + n - 8);
    } else if (n >= 4) {
      a = load32(p) << 32 | load32(p + n - 4);
    } else if (n > 0) {
      a = std::uint64_t{static_cast<unsigned char>(p[0])} << 16 |
          std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 | static_cast<unsigned char>(p[n - 1]);
    }
  } else {
    std::size_t i = 0;
    // Stops while 1 to 16 bytes remain, so the tail is never empty: 32 bytes take one block and a
    // tail of 16, 20 bytes one block and a tail over bytes 4 to 19.
    for (; i + 16 < n; i += 16) h = fold_multiply(load64(p + i) ^ kHashOdd1, load64(p + i + 8) ^ h);
    a = load64(p + n - 16);  // the last 16 bytes, overlapping the blocks before when they must
    b = load64(p + n - 8);
  }
  return fold_multiply(fold_multiply(a ^ kHashOdd1, b ^ h) ^ kHashOdd2, n ^ kHashOdd1);
}

const GroupStats& GroupKeys::at(std::string_view key) const {
  if (const GroupStats* stats = find(key)) return *stats;
  throw std::out_of_range("no such group key");
}

// Hashes once for both the search and the insertion. The flag tells whether the key is new, which
// is when the caller has to account for its cost.
std::pair<GroupStats*, bool> GroupKeys::try_emplace(std::string_view key) {
  const std::uint64_t h = hash(key);
  if (GroupStats* stats = find(key, h)) return {stats, false};
  return {&add_new(key, h, GroupStats{}), true};
}

// A slot holds the low 32 bits of the hash above the entry's index plus one, so a used slot is
// never 0, even for the first entry with a tag of 0. The search ends because add_new() keeps at
// least half of the slots free.
GroupStats* GroupKeys::find(std::string_view key, std::uint64_t h) {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = h & 0xffffffffu;
  for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return nullptr;
    if ((slot >> 32) == tag) {
      value_type& entry = entries_[(slot & 0xffffffffu) - 1];
      // Different keys can share a tag, so the text decides; a mismatch goes on probing.
      if (entry.first == key) return &entry.second;
    }
  }
}

// The same walk as find(), but it stops at the first equal tag without comparing keys, since that
// would wait for the very memory being fetched. A wrong entry costs only a wasted prefetch.
void GroupKeys::prefetch_entry(std::uint64_t h) const {
  if (slots_.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  const std::uint64_t tag = h & 0xffffffffu;
  for (std::size_t i = tag & mask;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (slot == 0) return;
    if ((slot >> 32) == tag) {
      // Every cache line of the entry: its key, its counters and its histogram's header.
      const char* entry = reinterpret_cast<const char*>(&entries_[(slot & 0xffffffffu) - 1]);
      for (std::size_t at = 0; at < sizeof(value_type); at += 64) prefetch_line(entry + at);
      // An entry need not start on a line boundary, so steps of 64 bytes can miss the line its
      // last byte lies in.
      prefetch_line(entry + sizeof(value_type) - 1);
      return;
    }
  }
}

// `key` must not be held yet and `h` must be its hash. Neither is checked, and a wrong one leaves
// an entry that find() misses or a duplicate.
GroupStats& GroupKeys::add_new(std::string_view key, std::uint64_t h, GroupStats stats) {
  // 16 slots take 8 entries; the ninth (18 > 16) makes them 32. The very first entry finds no
  // slots and gets 16.
  if ((entries_.size() + 1) * 2 > slots_.size()) grow();
  entries_.emplace_back(std::string(key), std::move(stats));
  // Tells holders of a TableKey that an absence noted earlier may no longer be true.
  ++changes_;
  const std::uint64_t tag = h & 0xffffffffu;
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = tag & mask;
  while (slots_[i] != 0) i = (i + 1) & mask;
  // The entry is already in place, so the size is its index plus one, as find() expects.
  slots_[i] = (tag << 32) | entries_.size();
  return entries_.back().second;
}

void GroupKeys::grow() {
  // A slot's place comes from the hash bits it keeps, so no key is hashed again.
  std::vector<std::uint64_t> slots(std::max<std::size_t>(16, slots_.size() * 2), 0);
  const std::size_t mask = slots.size() - 1;
  for (const std::uint64_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t i = (slot >> 32) & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
  slots_ = std::move(slots);
}

void GroupKeys::clear() {
  entries_.clear();
  slots_.clear();
  ++changes_;
}

GroupStats& GroupTable::group_for_key(std::string_view key) {
  TableKey k;
  prepare(key, k);
  return group_for(k);
}

// Changes nothing in the table, so keys can be prepared ahead of the adds. `out.key` points into
// the caller's text or into `out.storage`, and both have to last until the key has been added.
void GroupTable::prepare(std::string_view key, TableKey& out) const {
  out.key = cut_key(key, out.storage);
  out.hash = GroupKeys::hash(out.key);
  out.held = nullptr;
  out.looked_up = false;
  keys.prefetch(out.hash);
}

void GroupTable::look_up(TableKey& key, std::uint16_t bin, bool latency) {
  key.held = keys.find(key.key, key.hash);
  key.looked_up = true;
  // Remembers the state of the table that this answer belongs to, which group_for() compares for a
  // key that was not found.
  key.changes = keys.changes();
  if (key.held && latency) key.held->histogram.prefetch(bin);
}

// The group to count under: the key's own, a new one, or "(other)" when the table is full or the
// budget refuses.
GroupStats& GroupTable::group_for(const TableKey& k) {
  // Used without a look at the change count, so the entry must stay where it is between look_up()
  // and the add.
  if (k.held) return *k.held;
  const bool absent = k.looked_up && k.changes == keys.changes();  // no key came since it was looked up
  if (!absent) {
    if (GroupStats* stats = keys.find(k.key, k.hash)) return *stats;
  }
  // The key count is tested first, so no budget is taken for a key that would be turned away
  // anyway.
  if (keys.size() < kMaxGroupKeys && share.take(key_cost(k.key))) return keys.add_new(k.key, k.hash, GroupStats{});
  capped = true;
  static const std::uint64_t other_hash = GroupKeys::hash("(other)");
  if (GroupStats* other = keys.find("(other)", other_hash)) return *other;
  auto [other, added] = keys.try_emplace("(other)");
  // Forced, because what was refused has to be counted somewhere; the table can therefore hold one
  // key more than its limit.
  if (added) share.force(key_cost("(other)"));
  return *other;
}

void GroupTable::add(std::string_view key, const AlbLogEntry& entry, std::uint16_t bin) {
  TableKey k;
  prepare(key, k);
  add(k, entry, bin);
}

void GroupTable::add(const TableKey& key, const AlbLogEntry& entry, std::uint16_t bin) {
  GroupStats& stats = group_for(key);
  stats.count(entry);
  if (!entry.has_latency()) return;
  LatencyHistogram& h = stats.histogram;
  if (h.add_if_held(bin)) return;
  if (h.empty()) {  // a key's first bin is always its own
    // Forced so that no histogram with samples stays empty, which also gives add_to_held() a bin
    // to fall back on.
    share.force(kBinBytes);
    h.add(bin);
  } else if (share.take(kBinBytes)) {
    h.add(bin);
  } else {
    h.add_to_held(bin);
  }
}

// Empties `other` into this table. The budget is not asked here: the memory exists already, so
// only the key limit sends groups to "(other)".
void GroupTable::merge(GroupTable&& other) {
  capped = capped || other.capped;
  if (keys.empty()) {  // the first object merged: its table as it is
    keys = std::move(other.keys);
    share.absorb(other.share);
    return;
  }
  // Keys new here move with their cost; a key held on both sides keeps this side's entry and
  // gains the bins it did not hold. What the other table held goes back when it goes.
  std::int64_t moved = 0;
  for (auto& [key, stats] : other.keys) {
    const std::uint64_t h = GroupKeys::hash(key);
    if (GroupStats* held = keys.find(key, h)) {
      // Only bins new to this side are charged: 5 held and 4 merged with 2 in common make 7, so 2
      // * 16 = 32 bytes.
      const std::size_t bins = held->histogram.size();
      held->merge(stats);
      moved += static_cast<std::int64_t>(held->histogram.size() - bins) * kBinBytes;
    } else if (keys.size() < kMaxGroupKeys) {
      moved += key_cost(key) + static_cast<std::int64_t>(stats.histogram.size()) * kBinBytes;
      keys.add_new(key, h, std::move(stats));
    } else {
      capped = true;
      auto [into, added] = keys.try_emplace("(other)");
      if (added) moved += key_cost("(other)");
      const std::size_t bins = into->histogram.size();
      into->merge(stats);
      moved += static_cast<std::int64_t>(into->histogram.size() - bins) * kBinBytes;
    }
  }
  share.force(moved);
  other.keys.clear();
  other.share.attach(nullptr);
}

// Keeps the 50 rows with the highest keys, best first; the stable sort leaves the earlier of equal
// keys in front. strong_order gives even a NaN a fixed place, which the sort needs. With fewer
// than 50 rows the threshold stays as it was, since there is no 50th key yet.
void RequestCandidates::prune() {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return std::strong_order(a.first, b.first) > 0;
  });
  if (rows.size() >= 50) {
    rows.resize(50);
    threshold = rows.back().first;
  }
}

// Copies only what a row needs, into one string with the end of each field, so the costly row is
// built just for candidates that last. `kFields` has to name every field build_request_row()
// reads; one left out would come back empty.
void CandidateText::assign(const AlbLogEntry& e, bool present, double total_ms) {
  text.clear();
  for (std::size_t i = 0; i < 8; ++i) {
    text.append(e.field(kFields[i]));
    ends[i] = static_cast<std::uint32_t>(text.size());
  }
  field_count = e.field_count();
  time = e.time;
  elb_status = e.elb_status;
  request_time = e.request_time;
  target_time = e.target_time;
  response_time = e.response_time;
  total_present = present;
  total = total_ms;
}

AlbRequestRow CandidateText::row() const {
  // At least 28 places so that each saved field can be put back by its own number, however short
  // the entry was. The later resize restores the real count, which build_request_row() tests
  // before it reads the optional fields.
  std::vector<std::string_view> fields(std::max<std::size_t>(field_count, 28));
  // Each field begins where the one before it ended; equal ends mean an empty field.
  for (std::size_t i = 0, begin = 0; i < 8; begin = ends[i++])
    fields[kFields[i]] = std::string_view(text).substr(begin, ends[i] - begin);
  fields.resize(field_count);
  AlbLogEntry e;
  e.fields = &fields;
  e.time = time;
  e.elb_status = elb_status;
  e.request_time = request_time;
  e.target_time = target_time;
  e.response_time = response_time;
  return build_request_row(e, total_present, total);
}

void RequestCandidates::add_text(double key, const AlbLogEntry& entry, bool total_present, double total) {
  texts.emplace_back();
  texts.back().first = key;
  texts.back().second.assign(entry, total_present, total);
  // Cutting only at 200 spreads the cost: after the first sort it takes another 150 texts to bring
  // on the next.
  if (texts.size() == 200) {  // as prune() cuts rows
    std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
      return std::strong_order(a.first, b.first) > 0;
    });
    texts.resize(50);
    text_threshold = texts.back().first;
  }
}

// Turns the waiting texts into rows. From then on candidates are added as rows, because texts are
// only taken while `rows` is empty.
void RequestCandidates::settle() {
  if (texts.empty()) return;
  // Texts are only kept while no row is held, so the rows are the texts, in their order.
  rows.reserve(texts.size());
  for (const auto& [key, text] : texts) rows.emplace_back(key, text.row());
  // The threshold comes along, so that rows face the same bar as the texts did.
  threshold = text_threshold;
  texts.clear();
  text_threshold = 0;
}

// Looks at rows only, so both sides have to be settled first, as AlbLogTally::merge() does. This
// side's rows go in front and win ties.
void RequestCandidates::merge(RequestCandidates&& other) {
  for (auto& row : other.rows) rows.push_back(std::move(row));
  prune();
  if (rows.size() > 50) rows.resize(50);
}

namespace {

bool blank(std::string_view s) { return s.empty() || s == "-"; }

std::optional<std::string> present(std::string_view s) {
  if (blank(s)) return std::nullopt;
  return std::string(s);
}

// The logs carry -1 for a time that was not measured; it becomes none rather than a negative
// duration.
std::optional<double> millis(double seconds) {
  if (seconds < 0) return std::nullopt;
  return seconds * 1000;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// What a character of a path segment can be, for telling ids apart: bits of one table lookup, so
// that a segment is judged in the one pass that finds its end.
enum : unsigned char { kDigit = 1, kHex = 2, kLetter = 4, kToken = 8 };
constexpr auto kCharClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    const bool digit = c >= '0' && c <= '9', letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool hex = digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    const bool token = digit || letter || c == '%' || c == '+' || c == '-' || c == '.' || c == '=' || c == '_';
    t[static_cast<std::size_t>(c)] = static_cast<unsigned char>((digit ? kDigit : 0) | (hex ? kHex : 0) |
                                                                (letter ? kLetter : 0) | (token ? kToken : 0));
  }
  return t;
}();

// The cast matters where char is signed: a byte from 0x80 up would index before the table. Such
// bytes belong to no class.
unsigned char char_class(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

// The segment judged from the classes all its characters have (`all`) and any of them has (`any`).
bool id_segment(std::string_view s, unsigned all, unsigned any) {
  // Needed before the class tests: with no characters `all` still has every bit set, and the empty
  // piece before a leading slash would pass as a number.
  if (s.empty()) return false;
  if (all & kDigit) return true;
  if (s.size() == 36) {
    bool uuid = true;
    for (std::size_t i = 0; i < 36 && uuid; ++i)
      uuid = (i == 8 || i == 13 || i == 18 || i == 23) ? s[i] == '-' : is_hex(s[i]);
    if (uuid) return true;
  }
  // The digit is required so that a word made of the letters a to f stays: "deadbeefcafe" is kept,
  // "deadbeef0123" is an id.
  if ((any & kDigit) && s.size() >= 12 && (all & kHex)) return true;
  // Long tokens need both a letter and a digit, so a long plain word or a hyphenated title without
  // numbers stays in the route.
  return s.size() >= 20 && (all & kToken) && (any & kDigit) && (any & kLetter);
}

// "scheme://authority/path": the authority (after the last "@") and the path ("" when none).
struct UrlParts {
  std::string_view scheme, authority, path;
  bool has_scheme = false;
};
// Views into `base`, nothing copied. Without "://" the whole text counts as the path, and anything
// before the last "@" of the authority is dropped.
UrlParts url_parts(std::string_view base) {
  UrlParts u;
  const std::size_t sep = base.find("://");
  if (sep == std::string_view::npos) {
    u.path = base;
    return u;
  }
  u.has_scheme = true;
  u.scheme = base.substr(0, sep);
  std::string_view rest = base.substr(sep + 3);
  const std::size_t slash = rest.find('/');
  u.authority = slash == std::string_view::npos ? rest : rest.substr(0, slash);
  u.path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (const std::size_t at = u.authority.rfind('@'); at != std::string_view::npos) u.authority = u.authority.substr(at + 1);
  return u;
}

// The URL as a row shows it: no fragment, no user part, and query names without their values.
// "/p?id=7&&flag" keeps the names id and flag, each followed by the same mark; the empty piece
// between the two "&" disappears.
std::string display_url(std::string_view target) {
  if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) target = target.substr(0, hash);
  std::string_view base = target, query;
  if (const std::size_t q = target.find('?'); q != std::string_view::npos) {
    base = target.substr(0, q);
    query = target.substr(q + 1);
  }
  std::string out;
  const UrlParts u = url_parts(base);
  if (u.has_scheme) {
    out.append(u.scheme).append("://").append(u.authority).append(u.path);
  } else {
    out.append(base);
  }
  bool first = true;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    out += first ? '?' : '&';
    first = false;
    out += truncate_chars(piece.substr(0, piece.find('=')), 64);
    out += "=\xE2\x80\xA6";
  }
  return truncate_chars(out, 500);
}

}  // namespace

// Gives the same verdict as append_route_path(), which gathers the classes while it looks for the
// slashes.
bool is_id_segment(std::string_view s) {
  unsigned all = 0xff, any = 0;
  for (char c : s) {
    all &= char_class(c);
    any |= char_class(c);
  }
  return id_segment(s, all, any);
}

namespace {

// Appends the route of `target` to `out`; answers false when it ran past 200 characters.
void append_route_path(std::string& out, std::string_view target) {
  std::string_view path = target;
  if (const std::size_t sep = target.find("://"); sep != std::string_view::npos) {
    const std::size_t slash = target.find('/', sep + 3);
    path = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  // Up to a query or a fragment (a loop: find_first_of looks each character up in the set with a call).
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '#' || path[i] == '?') {
      path = path.substr(0, i);
      break;
    }
  }
  // A target that begins with its query, such as "?x=1", leaves nothing before the cut and counts
  // as the root.
  if (path.empty()) path = "/";
  const std::size_t begin = out.size();
  std::size_t start = 0;
  unsigned all = 0xff, any = 0;
  // Runs one step past the end so that the last segment is judged too: "/users/42/orders" becomes
  // "/users/:id/orders". Empty segments and a trailing slash are kept.
  for (std::size_t i = 0;; ++i) {
    if (i < path.size() && path[i] != '/') {
      all &= char_class(path[i]);
      any |= char_class(path[i]);
      continue;
    }
    const std::string_view piece = path.substr(start, i - start);
    out.append(id_segment(piece, all, any) ? std::string_view(":id") : piece);
    if (i == path.size()) break;
    out += '/';
    start = i + 1;
    all = 0xff;
    any = 0;
  }
  // Measured from `begin`, as `out` may already hold the method that route_key() put in front.
  if (out.size() - begin > 200) {
    // A string of its own, because the text it is cut from lies in `out`, which is shortened next.
    const std::string cut = truncate_chars(std::string_view(out).substr(begin), 200);
    out.resize(begin);
    out += cut;
  }
}

}  // namespace

std::string route_path(std::string_view target) {
  std::string out;
  append_route_path(out, target);
  return out;
}

// Empty for a target without a scheme, which host_key() then reports as "(none)". The result is a
// view, so `target` has to outlive it.
std::string_view target_host(std::string_view target) {
  if (target.find("://") == std::string_view::npos) return {};
  return client_address(url_parts(target).authority);
}

// Fields go by their position in the log line, from 0: 3 is the client, 4 the target, 9 the
// target's status, 12 the request, 13 the user agent. The total comes in separately because a
// saved candidate hands back the one worked out earlier.
AlbRequestRow build_request_row(const AlbLogEntry& e, bool total_present, double total_ms) {
  AlbRequestRow row;
  const RequestParts request = split_request(e.field(12));
  row.time = e.time;
  row.client = blank(e.field(3)) ? "-" : std::string(client_address(e.field(3)));
  row.target = present(e.field(4));
  row.method = std::string(request.method);
  row.url = display_url(request.target);
  row.elb_status = e.elb_status;
  row.target_status = present(e.field(9));
  row.request_ms = millis(e.request_time);
  row.target_ms = millis(e.target_time);
  row.response_ms = millis(e.response_time);
  if (total_present) row.total_ms = total_ms;
  if (!blank(e.field(13))) row.user_agent = truncate_chars(e.field(13), 300);
  // Entries can have fewer fields than these, so each one is read only when the count reaches past
  // it: field 24 needs 25.
  if (e.field_count() >= 25) row.error_reason = present(e.field(24));
  if (e.field_count() >= 28) row.classification = present(e.field(27));
  if (e.field_count() >= 18) row.trace_id = present(e.field(17));
  return row;
}

namespace {

std::string_view route_key(const AlbLogEntry& e, std::string& key) {
  const RequestParts request = split_request(e.field(12));
  key.assign(request.method);
  key += ' ';
  append_route_path(key, request.target);
  return key;
}

std::string_view host_key(const AlbLogEntry& e, std::string& key) {
  std::string_view host;
  // The host name logged in field 18 comes first; the one in the URL stands in when it is absent.
  if (e.field_count() >= 19 && !blank(e.field(18))) host = e.field(18);
  else host = target_host(split_request(e.field(12)).target);
  if (host.empty()) return "(none)";
  // Copies into `key` only when there is something to lower, so that hosts differing in case alone
  // share a group.
  if (std::none_of(host.begin(), host.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return host;
  key.assign(host);
  for (char& c : key) c = ascii_lower(c);
  return key;
}

// The text lies in the caller's buffer and lasts as long as that does. Five digits are the most a
// 16-bit status can take, so 8 bytes suffice.
std::string_view status_key(std::optional<std::uint16_t> status, char (&buffer)[8]) {
  if (!status) return "-";
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *status);
  return std::string_view(buffer, static_cast<std::size_t>(end - buffer));
}

std::string_view target_group_key(std::string_view arn) {
  if (blank(arn)) return "(none)";
  static constexpr std::string_view kMark = ":targetgroup/";
  // In a target group's ARN the mark ends at the first slash, and where it does no earlier one
  // can start; otherwise the whole ARN is searched.
  std::size_t at = arn.find('/');
  // Tests whether the first slash is the one that ends the mark; the length test comes first so
  // that the subtraction cannot go below zero.
  if (at == std::string_view::npos || at + 1 < kMark.size() || arn.substr(at + 1 - kMark.size(), kMark.size()) != kMark) {
    const void* found = memmem(arn.data(), arn.size(), kMark.data(), kMark.size());
    if (!found) return arn;
    // Set to the slash that ends the mark, as on the direct way, so the name starts right after it
    // in both cases: ":targetgroup/web/1" gives "web".
    at = static_cast<std::size_t>(static_cast<const char*>(found) - arn.data()) + kMark.size() - 1;
  }
  const std::string_view rest = arn.substr(at + 1);
  return rest.substr(0, rest.find('/'));
}

// The errors table's key, or none when the entry does not go there.
std::optional<std::string_view> error_key(const AlbLogEntry& e, std::string& key) {
  // The error reason in field 24 wins. Without one, a classification other than "Acceptable" is
  // the key, with its own reason appended when there is one, as in "Severe: X". The result points
  // into the entry or into `key`.
  if (e.field_count() < 25) return std::nullopt;
  if (!blank(e.field(24))) return e.field(24);
  if (e.field_count() < 28) return std::nullopt;
  const std::string_view classification = e.field(27);
  if (blank(classification) || classification == "Acceptable") return std::nullopt;
  if (e.field_count() < 29 || blank(e.field(28))) return classification;
  key.assign(classification).append(": ").append(e.field(28));
  return key;
}

}  // namespace

// The way for a single entry, all steps at once. `pending_` is reused from entry to entry, so its
// strings can keep their memory.
void AlbLogTally::add(const AlbLogEntry& e, std::int64_t window_start, std::int64_t bucket_ms) {
  prepare(e, pending_);
  look_up(pending_);
  add(pending_, window_start, bucket_ms);
  settle_candidates();
}

// Changes only `p`. The keys point into the entry's fields and into strings inside `p`, so neither
// may move or change before add().
void AlbLogTally::prepare(const AlbLogEntry& e, PendingEntry& p) const {
  p.entry = e;
  p.latency = e.has_latency();
  p.total = p.latency ? e.total_ms() : 0;
  p.bin = p.latency ? latency_bin(p.total) : 0;
  const auto error = error_key(e, p.error);
  // The errors key comes last, so a count of 7 leaves it out. The table lists in probe(),
  // look_up() and add() must keep the order of `p.keys`, or entries would be counted in the wrong
  // table.
  p.used = error ? 8 : 7;
  routes.prepare(route_key(e, p.route), p.keys[0]);
  hosts.prepare(host_key(e, p.host), p.keys[1]);
  targets.prepare(blank(e.field(4)) ? std::string_view("(no target)") : e.field(4), p.keys[2]);
  target_groups.prepare(target_group_key(e.field(16)), p.keys[3]);
  clients.prepare(blank(e.field(3)) ? std::string_view("-") : client_address(e.field(3)), p.keys[4]);
  user_agents.prepare(blank(e.field(13)) ? std::string_view("(none)") : e.field(13), p.keys[5]);
  status_codes.prepare(status_key(e.elb_status, p.status_text), p.keys[6]);
  if (error) errors.prepare(*error, p.keys[7]);
}

void AlbLogTally::probe(const PendingEntry& p) const {
  const GroupTable* const tables[8] = {&routes, &hosts, &targets, &target_groups, &clients, &user_agents, &status_codes, &errors};
  for (std::size_t i = 0; i < p.used; ++i) tables[i]->probe(p.keys[i]);
}

void AlbLogTally::look_up(PendingEntry& p) {
  GroupTable* const tables[8] = {&routes, &hosts, &targets, &target_groups, &clients, &user_agents, &status_codes, &errors};
  for (std::size_t i = 0; i < p.used; ++i) tables[i]->look_up(p.keys[i], p.bin, p.latency);
}

void AlbLogTally::add(PendingEntry& p, std::int64_t window_start, std::int64_t bucket_ms) {
  const AlbLogEntry& e = p.entry;
  const std::optional<std::uint16_t> s = e.elb_status;
  const bool s2 = s && *s >= 200 && *s <= 299, s3 = s && *s >= 300 && *s <= 399;
  const bool s4 = s && *s >= 400 && *s <= 499, s5 = s && *s >= 500 && *s <= 599;
  ++requests;
  (s2 ? status2xx : s3 ? status3xx : s4 ? status4xx : s5 ? status5xx : status_other) += 1;
  if (e.target_status && *e.target_status >= 500 && *e.target_status <= 599) ++target5xx;
  // An error status without a target status is the load balancer's own answer: a 502 with "-" in
  // field 9 counts, a 502 passed on from a target does not.
  const bool elb_error = (s4 || s5) && blank(e.field(9));
  if (elb_error) ++elb_errors;
  bytes_in += e.received_bytes;
  bytes_out += e.sent_bytes;

  const bool latency = p.latency;
  const double total = p.total;
  const std::uint16_t bin = p.bin;
  if (latency) {
    // Exact samples stop at the limit; the histogram goes on and covers every latency.
    if (latency_samples.size() < kMaxLatencySamples) latency_samples.push_back(static_cast<float>(total));
    else samples_capped = true;
    latency_histogram.add(bin);
    latency_sum += total;
    latency_max = std::max(latency_max, total);
    ++latency_count;
  }

  // Rounds down to a bucket edge, also before the window start, where % gives a negative rest.
  // With start 1000 and width 300, time 1650 goes to 1600; time 900 has a rest of -100, which
  // becomes 200, and goes to 700.
  const std::int64_t offset = (e.time - window_start) % bucket_ms;
  const std::int64_t bucket_start = e.time - (offset < 0 ? offset + bucket_ms : offset);
  // Entries that follow each other often share a bucket, so the last one is remembered to save the
  // lookup. The pointer is kept between calls, so nothing may move or remove timeline elements
  // without resetting it.
  if (!last_bucket_.bucket || bucket_start != last_bucket_.start) {
    last_bucket_.bucket = &timeline[bucket_start];
    last_bucket_.start = bucket_start;
  }
  TimelineBucket& bucket = *last_bucket_.bucket;
  (s2 ? bucket.status2xx : s3 ? bucket.status3xx : s4 ? bucket.status4xx : s5 ? bucket.status5xx : bucket.status_other) += 1;
  if (latency) bucket.histogram.add(bin);

  // A key that was not held when the entry was looked up may have come since (GroupTable::add
  // looks again).
  GroupTable* const tables[8] = {&routes, &hosts, &targets, &target_groups, &clients, &user_agents, &status_codes, &errors};
  for (std::size_t i = 0; i < p.used; ++i) tables[i]->add(p.keys[i], e, bin);

  // Candidates are kept as text while no row is held (RequestCandidates::settle).
  if (latency && slowest.rows.empty() && slowest.admits_text(total)) {
    slowest.add_text(total, e, true, total);
  } else if (latency && !slowest.rows.empty() && slowest.admits(total)) {
    slowest.rows.emplace_back(total, build_request_row(e, true, total));
    if (slowest.rows.size() == 200) slowest.prune();
  }
  // Takes the load balancer's own 4xx and every 5xx; a 404 sent by a target is not kept.
  const bool error_candidate = elb_error || s5;
  // The time is the key, so the 50 kept are the newest. A double holds epoch milliseconds exactly.
  const double when = static_cast<double>(e.time);
  if (error_candidate && recent_errors.rows.empty() && recent_errors.admits_text(when)) {
    recent_errors.add_text(when, e, latency, total);
  } else if (error_candidate && !recent_errors.rows.empty() && recent_errors.admits(when)) {
    recent_errors.rows.emplace_back(when, build_request_row(e, latency, total));
    if (recent_errors.rows.size() == 200) recent_errors.prune();
  }
}

// One budget for all eight tables, so many keys in one leave less for the others.
void AlbLogTally::use_budget(TallyBudget* budget) {
  for (GroupTable* table : {&routes, &hosts, &targets, &target_groups, &clients, &user_agents, &status_codes, &errors})
    table->share.attach(budget);
}

void AlbLogTally::merge(AlbLogTally&& o) {
  // Both sides first, since RequestCandidates::merge() would leave waiting texts behind.
  settle_candidates();
  o.settle_candidates();
  requests += o.requests;
  status2xx += o.status2xx;
  status3xx += o.status3xx;
  status4xx += o.status4xx;
  status5xx += o.status5xx;
  status_other += o.status_other;
  target5xx += o.target5xx;
  elb_errors += o.elb_errors;
  bytes_in += o.bytes_in;
  bytes_out += o.bytes_out;
  latency_sum += o.latency_sum;
  latency_max = std::max(latency_max, o.latency_max);
  latency_count += o.latency_count;
  lines_skipped += o.lines_skipped;
  lines_outside_window += o.lines_outside_window;
  // The inner min keeps the unsigned subtraction from wrapping if the samples were ever past the
  // limit.
  const std::size_t room = kMaxLatencySamples - std::min(kMaxLatencySamples, latency_samples.size());
  latency_samples.insert(latency_samples.end(), o.latency_samples.begin(),
                         o.latency_samples.begin() + static_cast<std::ptrdiff_t>(std::min(room, o.latency_samples.size())));
  // Also set when some of the other side's samples found no room here.
  samples_capped = samples_capped || o.samples_capped || o.latency_samples.size() > room;
  latency_histogram.merge(o.latency_histogram);
  // The pointer refers to the timeline as it was; the next line may replace that whole container.
  last_bucket_ = {};
  if (timeline.empty()) {
    timeline = std::move(o.timeline);
  } else {
    for (auto& [start, b] : o.timeline) {
      TimelineBucket& into = timeline[start];
      into.status2xx += b.status2xx;
      into.status3xx += b.status3xx;
      into.status4xx += b.status4xx;
      into.status5xx += b.status5xx;
      into.status_other += b.status_other;
      into.histogram.merge(b.histogram);
    }
  }
  routes.merge(std::move(o.routes));
  hosts.merge(std::move(o.hosts));
  targets.merge(std::move(o.targets));
  target_groups.merge(std::move(o.target_groups));
  clients.merge(std::move(o.clients));
  user_agents.merge(std::move(o.user_agents));
  status_codes.merge(std::move(o.status_codes));
  errors.merge(std::move(o.errors));
  // Keeps the best 50 of both sides together. `o` has been moved from by now and is not to be
  // counted into again.
  slowest.merge(std::move(o.slowest));
  recent_errors.merge(std::move(o.recent_errors));
}

}  // namespace calderix::alb
