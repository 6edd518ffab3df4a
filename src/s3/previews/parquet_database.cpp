/*
 * Opens a session's DuckDB on demand, lends it to one page at a time and closes the least recently
 * used ones past a shared limit. A lease holds the session's mutex for its whole life, which
 * guards the database and the remembered counts. The budget's own lock may be taken under a
 * session's lock, but the budget never waits for a session's lock in return, so the two cannot
 * deadlock.
 */
#include "s3/previews/parquet_database.hpp"

#include <vector>

namespace calderix::s3 {

namespace {

// The same object, told apart without taking a reference: a reference taken under the budget's
// lock could be the last one, and end the database there.
template <class A, class B>
bool same_database(const A& a, const B& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

ParquetDatabase::ParquetDatabase(std::string path, std::shared_ptr<ParquetDatabaseBudget> budget)
    : path_(std::move(path)), budget_(std::move(budget)) {}

ParquetDatabase::~ParquetDatabase() {
  // The weak pointer has expired by now, but its control block still compares, which is all forget
  // needs.
  if (budget_) budget_->forget(weak_from_this());
}

ParquetDatabase::Lease ParquetDatabase::lease() {
  std::unique_lock lock(mu_);
  if (!db_) db_ = LocalDuckDb::open(path_);
  close_requested_ = false;
  if (budget_) budget_->used(shared_from_this(), db_ != nullptr);
  return Lease(this, std::move(lock));
}

bool ParquetDatabase::is_open() const {
  std::lock_guard lock(mu_);
  return db_ != nullptr;
}

void ParquetDatabase::close_when_idle() {
  // Reached from another session's lease(), which holds its own mutex: waiting here could deadlock
  // two sessions closing each other.
  std::unique_lock lock(mu_, std::try_to_lock);
  if (lock.owns_lock()) {
    db_.reset();
    return;
  }
  close_requested_ = true;  // the page running now closes it as it ends
}

ParquetDatabase::Lease::~Lease() {
  if (!lock_.owns_lock()) return;  // moved from
  if (owner_->close_requested_.exchange(false)) {
    // lock_ is released after this body, so mu_ is still held here.
    owner_->db_.reset();
    if (owner_->budget_) owner_->budget_->forget(owner_->weak_from_this());
  }
}

std::optional<std::int64_t> ParquetDatabase::Lease::count(const std::string& key) const {
  auto it = owner_->counts_.find(key);
  if (it == owner_->counts_.end()) return std::nullopt;
  return it->second;
}

void ParquetDatabase::Lease::remember_count(const std::string& key, std::int64_t count) {
  auto [it, added] = owner_->counts_.insert_or_assign(key, count);
  // An updated key keeps its place, so count_order_ lists each key once.
  if (!added) return;
  owner_->count_order_.push_back(key);
  if (owner_->count_order_.size() > kMaxCounts) {
    owner_->counts_.erase(owner_->count_order_.front());
    owner_->count_order_.pop_front();
  }
}

std::size_t ParquetDatabaseBudget::open_count() const {
  std::lock_guard lock(mu_);
  std::size_t n = 0;
  for (const auto& weak : recent_) n += weak.expired() ? 0 : 1;
  return n;
}

void ParquetDatabaseBudget::used(const std::shared_ptr<ParquetDatabase>& database, bool open) {
  std::vector<std::shared_ptr<ParquetDatabase>> over;
  {
    std::lock_guard lock(mu_);
    recent_.remove_if([&](const std::weak_ptr<ParquetDatabase>& weak) { return weak.expired() || same_database(weak, database); });
    if (open) recent_.push_front(database);
    // limit_ is at least 1, so the database just put in front stays: with limit 2 and B, A listed,
    // using C drops A.
    while (recent_.size() > limit_) {
      if (auto held = recent_.back().lock()) over.push_back(std::move(held));
      recent_.pop_back();
    }
  }
  // Outside the budget's lock: a database closes under its own lock only.
  for (const auto& database_over : over) database_over->close_when_idle();
}

void ParquetDatabaseBudget::forget(const std::weak_ptr<ParquetDatabase>& database) {
  std::lock_guard lock(mu_);
  recent_.remove_if([&](const std::weak_ptr<ParquetDatabase>& weak) { return weak.expired() || same_database(weak, database); });
}

}  // namespace calderix::s3
