/*
 * Builds the JSON for the list of consumer groups and for one group's details. Both go from group
 * state and members, with assignment bytes decoded on the way, to committed offsets and then
 * latest offsets; lag is the difference of the last two. The pool's broker list has to be filled
 * first, because connections are checked out by broker id. In the list, Kafka errors after the
 * listing step only leave gaps in the rows, while the details pass over a Kafka error only when
 * reading latest offsets.
 */
#include "kafka/consumer_groups.hpp"

#include <algorithm>
#include <optional>
#include <set>

#include "core/json/json.hpp"
#include "core/text/utf8.hpp"
#include "kafka/guarded_exchange.hpp"

namespace calderix::kafka {

namespace {

constexpr std::size_t kDescribeChunk = 50;
constexpr std::size_t kLagGroups = 200;

struct GroupListing {
  std::string group_id, protocol_type, state;
};

// Reads n bytes at `at` as a big-endian signed number. The bytes gather in an unsigned value and
// the final cast restores the sign: FF FF with n = 2 gives 65535, then -1. Callers pass 2 or 4 and
// check the length first.
std::int64_t be(std::string_view b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return n == 2 ? static_cast<std::int16_t>(v) : static_cast<std::int32_t>(v);
}

}  // namespace

// Checks what is left before each read, so `at` never passes b.size() and the unsigned subtraction
// cannot wrap. Bytes cut short anywhere give an empty list, not the topics read so far. A version,
// one topic, name length 1, the name t, count 2 and partitions 3 and 1 take 21 bytes and give t
// with partitions 1, 3. Bytes after the last topic are ignored.
std::vector<KafkaMemberAssignment> decode_consumer_assignment(std::string_view b) {
  if (b.size() < 6) return {};
  auto topics = be(b, 2, 4);
  if (topics <= 0) return {};
  topics = std::min<std::int64_t>(topics, 10000);
  std::vector<KafkaMemberAssignment> out;
  std::size_t at = 6;
  for (std::int64_t t = 0; t < topics; ++t) {
    if (b.size() - at < 2) return {};
    auto name_length = std::max<std::int64_t>(be(b, at, 2), 0);
    at += 2;
    // The 4 covers the partition count after the name, so the be() call for it needs no check of
    // its own.
    if (b.size() - at < static_cast<std::size_t>(name_length) + 4) return {};
    KafkaMemberAssignment a{repair_utf8(b.substr(at, static_cast<std::size_t>(name_length))), {}};
    at += static_cast<std::size_t>(name_length);
    auto count = std::min<std::int64_t>(be(b, at, 4), 100000);
    at += 4;
    for (std::int64_t p = 0; p < count; ++p) {
      if (b.size() - at < 4) return {};
      a.partitions.push_back(static_cast<std::int32_t>(be(b, at, 4)));
      at += 4;
    }
    std::sort(a.partitions.begin(), a.partitions.end());
    out.push_back(std::move(a));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.topic < y.topic; });
  return out;
}

// Sums how far each commit is behind the latest offset. A negative commit means none and is
// skipped, as is a partition missing from `latest`; a commit ahead of the latest offset adds 0.
// Commits at 90 and 105 against 100 and 100 give 10 + 0 = 10.
std::int64_t group_total_lag(const std::vector<KafkaCommittedOffset>& committed, const OffsetsByPartition& latest) {
  std::int64_t lag = 0;
  for (const auto& c : committed) {
    if (c.committed_offset < 0) continue;
    if (auto it = latest.find({c.topic, c.partition}); it != latest.end())
      lag += std::max<std::int64_t>(it->second - c.committed_offset, 0);
  }
  return lag;
}

// Chunks go one after the other, so 120 groups are sent as 50, 50 and 20, and an empty list sends
// nothing. A group answered with an error code is left out of the map, so callers must look groups
// up. A failed exchange throws and loses the chunks already read.
Task<std::map<std::string, GroupDescription>> describe_groups(KafkaClusterPool& pool, std::int32_t broker,
                                                              std::vector<std::string> groups) {
  std::map<std::string, GroupDescription> out;
  for (std::size_t start = 0; start < groups.size(); start += kDescribeChunk) {
    DescribeGroupsRequest request;
    request.groups.assign(groups.begin() + static_cast<std::ptrdiff_t>(start),
                          groups.begin() + static_cast<std::ptrdiff_t>(std::min(groups.size(), start + kDescribeChunk)));
    auto checkout = pool.connection_for_broker(broker);
    auto held = co_await std::move(checkout);
    // The coroutine takes request and held by reference, so both have to outlive the await on the
    // next line.
    auto exchange = guarded_exchange(held, request, kDescribeGroupsMax, pool.timers(), pool.connector().clock());
    auto answer = co_await std::move(exchange);
    for (const auto& g : answer.groups) {
      if (g.error_code != 0) continue;
      GroupDescription d{g.group_state, g.protocol_type, g.protocol_data, {}};
      for (const auto& m : g.members) {
        KafkaGroupMember member{m.member_id, m.client_id, m.client_host, {}};
        // Other protocol types put bytes of their own format here, so their members keep empty
        // assignments.
        if (g.protocol_type == "consumer") member.assignments = decode_consumer_assignment(m.member_assignment);
        d.members.push_back(std::move(member));
      }
      out[g.group_id] = std::move(d);
    }
  }
  co_return out;
}

// Listing is strict: an error code from any broker fails the whole call. Later steps are not: if
// describing fails, a row keeps its listed state with 0 members, and if an offset fetch fails,
// totalLag is null.
Task<Json> list_consumer_groups(KafkaClusterPool& pool) {
  try {
    // An empty topic list asks Kafka for no topics, as only the broker list stored in the pool is
    // wanted. If this fails, the brokers already known are used.
    auto refresh = fetch_cluster_metadata(pool, std::vector<std::string>{});
    co_await std::move(refresh);
  } catch (const KafkaError&) {
  }
  auto brokers = pool.list_broker_ids();
  if (brokers.empty()) {
    auto all = fetch_cluster_metadata(pool, std::nullopt);
    co_await std::move(all);
    brokers = pool.list_broker_ids();
    if (brokers.empty()) co_return Json::array();
  }
  std::map<std::int32_t, std::vector<GroupListing>> listings;
  for (auto broker : brokers) {
    ListGroupsRequest request;
    auto checkout = pool.connection_for_broker(broker);
    auto held = co_await std::move(checkout);
    auto exchange = guarded_exchange(held, request, kListGroupsMax, pool.timers(), pool.connector().clock());
    auto answer = co_await std::move(exchange);
    if (answer.error_code != 0) throw kafka_error_text(answer.error_code, "consumer groups");
    auto& list = listings[broker];
    for (const auto& g : answer.groups) list.push_back({g.group_id, g.protocol_type, g.group_state});
  }

  struct Row {
    std::string group_id, state, protocol_type;
    std::uint64_t members = 0;
    std::vector<std::string> topics;
    std::optional<std::int64_t> lag;
  };
  std::vector<Row> rows;
  std::vector<std::pair<std::int32_t, std::string>> work;
  for (const auto& [broker, groups] : listings) {
    std::vector<std::string> ids;
    for (const auto& g : groups) ids.push_back(g.group_id);
    std::map<std::string, GroupDescription> described;
    try {
      auto describe = describe_groups(pool, broker, ids);
      described = co_await std::move(describe);
    } catch (const KafkaError&) {
      described.clear();
    }
    for (const auto& g : groups) {
      Row row{g.group_id, g.state, g.protocol_type, 0, {}, std::nullopt};
      if (auto it = described.find(g.group_id); it != described.end()) {
        // The description is read after the listing, so its state wins unless it is empty.
        if (!it->second.state.empty()) row.state = it->second.state;
        row.members = it->second.members.size();
        std::set<std::string> topics;
        for (const auto& m : it->second.members)
          for (const auto& a : m.assignments) topics.insert(a.topic);
        row.topics.assign(topics.begin(), topics.end());
      }
      rows.push_back(std::move(row));
      // The broker that listed a group is its coordinator in Kafka, so its committed offsets are
      // asked for there.
      if (g.protocol_type == "consumer" || g.protocol_type.empty()) work.emplace_back(broker, g.group_id);
    }
  }
  std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.group_id < b.group_id; });

  // Has to follow the sort, so that these are the first rows by id. Rows of other protocol types
  // count towards the limit, but `work` has no entry for them.
  std::set<std::string> candidates;
  for (std::size_t i = 0; i < rows.size() && i < kLagGroups; ++i) candidates.insert(rows[i].group_id);
  std::map<std::int32_t, std::vector<std::string>> coordinators;
  for (const auto& [broker, group] : work)
    if (candidates.count(group)) coordinators[broker].push_back(group);
  GroupOffsets committed;
  for (const auto& [broker, groups] : coordinators) {
    try {
      auto checkout = pool.connection_for_broker(broker);
      auto held = co_await std::move(checkout);
      auto fetch = fetch_group_offsets(pool, held, groups);
      auto offsets = co_await std::move(fetch);
      for (auto& [group, list] : offsets) committed[group] = std::move(list);
    } catch (const KafkaError&) {
    }
  }
  std::map<std::string, std::set<std::int32_t>> wanted;
  for (const auto& [group, list] : committed)
    for (const auto& c : list)
      if (c.committed_offset >= 0) wanted[c.topic].insert(c.partition);
  // No value means the fetch failed, and then every totalLag is null; an empty map means that
  // nothing was found.
  std::optional<OffsetsByPartition> latest;
  try {
    auto fetch = fetch_latest_offsets(pool, wanted);
    latest = co_await std::move(fetch);
  } catch (const KafkaError&) {
  }
  Json out = Json::array();
  for (auto& row : rows) {
    if (latest)
      if (auto it = committed.find(row.group_id); it != committed.end()) row.lag = group_total_lag(it->second, *latest);
    out.push_back(Json{{"groupId", row.group_id},
                       {"state", row.state},
                       {"protocolType", row.protocol_type},
                       {"members", row.members},
                       {"topics", row.topics},
                       {"totalLag", row.lag ? Json(*row.lag) : Json()}});
  }
  co_return out;
}

Json group_member_json(const KafkaGroupMember& m) {
  Json assignments = Json::array();
  for (const auto& a : m.assignments) assignments.push_back(Json{{"topic", a.topic}, {"partitions", a.partitions}});
  return Json{{"memberId", m.member_id}, {"clientId", m.client_id}, {"host", m.host}, {"assignments", assignments}};
}

Task<Json> describe_consumer_group(KafkaClusterPool& pool, std::string group_id) {
  const auto subject = "the group " + group_id;
  auto knows = [&pool](std::int32_t id) {
    auto ids = pool.list_broker_ids();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  if (pool.list_broker_ids().empty()) {
    auto learn = fetch_cluster_metadata(pool, std::nullopt);
    co_await std::move(learn);
  }
  std::int32_t coordinator = -1;
  {
    FindCoordinatorRequest request;
    request.key = group_id;
    auto bootstrap = pool.connect_bootstrap();
    auto held = co_await std::move(bootstrap);
    auto exchange = guarded_exchange(held, request, kFindCoordinatorMax, pool.timers(), pool.connector().clock());
    auto answer = co_await std::move(exchange);
    if (answer.error_code != 0) throw kafka_error_text(answer.error_code, subject);
    coordinator = answer.node_id;
  }
  // The pool may not know this broker yet, so its list is read again before a connection is asked
  // for by id.
  if (!knows(coordinator)) {
    auto learn = fetch_cluster_metadata(pool, std::nullopt);
    co_await std::move(learn);
  }
  auto describe = describe_groups(pool, coordinator, {group_id});
  auto described = co_await std::move(describe);
  // describe_groups drops a group answered with an error code, so an empty map is reported as 69,
  // Kafka's code for a group id not found.
  if (described.empty()) throw kafka_error_text(69, subject);
  auto& group = described.begin()->second;
  if (auto it = described.find(group_id); it != described.end()) group = it->second;

  std::vector<KafkaCommittedOffset> committed;
  {
    auto checkout = pool.connection_for_broker(coordinator);
    auto held = co_await std::move(checkout);
    auto fetch = fetch_group_offsets(pool, held, {group_id});
    auto offsets = co_await std::move(fetch);
    if (auto it = offsets.find(group_id); it != offsets.end()) committed = std::move(it->second);
  }
  std::map<std::string, std::set<std::int32_t>> wanted;
  std::set<std::pair<std::string, std::int32_t>> assigned;
  for (const auto& c : committed) wanted[c.topic].insert(c.partition);
  for (const auto& m : group.members)
    for (const auto& a : m.assignments)
      for (auto p : a.partitions) {
        wanted[a.topic].insert(p);
        assigned.insert({a.topic, p});
      }
  std::optional<OffsetsByPartition> latest;
  try {
    auto fetch = fetch_latest_offsets(pool, wanted);
    latest = co_await std::move(fetch);
  } catch (const KafkaError&) {
  }
  // Gives nothing both when the whole fetch failed and when the answer lacks this partition, as
  // for one without a leader.
  auto latest_of = [&](const std::string& topic, std::int32_t p) -> std::optional<std::int64_t> {
    if (!latest) return std::nullopt;
    auto it = latest->find({topic, p});
    if (it == latest->end()) return std::nullopt;
    return it->second;
  };
  struct Row {
    std::string topic;
    std::int32_t partition;
    Json json;
  };
  std::vector<Row> rows;
  std::set<std::pair<std::string, std::int32_t>> has_row;
  for (const auto& c : committed) {
    // Not entered in has_row either, so if the partition is assigned, the second loop gives it a
    // row with a null commit.
    if (c.committed_offset < 0) continue;
    auto l = latest_of(c.topic, c.partition);
    // Commit 40 and latest 55 give lag 15. When latest is unknown the commit stands in for it and
    // lag is null, which tells unknown from caught up.
    rows.push_back({c.topic, c.partition,
                    Json{{"topic", c.topic},
                         {"partition", c.partition},
                         {"committed", c.committed_offset},
                         {"latest", l ? *l : c.committed_offset},
                         {"lag", l ? Json(std::max<std::int64_t>(*l - c.committed_offset, 0)) : Json()},
                         {"metadata", c.metadata ? Json(*c.metadata) : Json()}}});
    has_row.insert({c.topic, c.partition});
  }
  for (const auto& [topic, p] : assigned) {
    if (has_row.count({topic, p})) continue;
    auto l = latest_of(topic, p);
    rows.push_back({topic, p,
                    Json{{"topic", topic},
                         {"partition", p},
                         {"committed", Json()},
                         {"latest", l ? *l : 0},
                         {"lag", Json()},
                         {"metadata", Json()}}});
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return std::tie(a.topic, a.partition) < std::tie(b.topic, b.partition); });
  Json members = Json::array();
  for (const auto& m : group.members) members.push_back(group_member_json(m));
  Json offsets = Json::array();
  for (auto& r : rows) offsets.push_back(std::move(r.json));
  co_return Json{{"groupId", group_id},
                 {"state", group.state},
                 {"protocolType", group.protocol_type},
                 {"protocol", group.protocol},
                 {"coordinator", coordinator},
                 {"members", std::move(members)},
                 {"offsets", std::move(offsets)}};
}

}  // namespace calderix::kafka
