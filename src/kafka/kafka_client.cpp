/*
 * Runs the metadata, offset and configuration requests that other Kafka views build on, and
 * reduces the answers to what those views need. Each request goes through guarded_exchange on a
 * held slot. fetch_cluster_metadata is the base: it refreshes the pool's broker list, and the
 * partition offset lookups need the leaders it reports to know which broker to ask. Partitions
 * without a leader, or marked with an error in a group's offsets, are missing from the results, so
 * callers look entries up.
 */
#include "kafka/kafka_client.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "kafka/guarded_exchange.hpp"

namespace calderix::kafka {

namespace {

std::string topic_subject(std::string_view name) { return fmt::format("the topic {}", name); }

std::string config_source(std::int8_t code) {
  switch (code) {
    case 1: return "topic";
    // In Kafka, 2 is a broker's dynamic setting and 4 its static one, both belonging to one
    // broker, while 3 is the dynamic default for all brokers.
    case 2: case 4: return "broker";
    case 3: return "cluster";
    case 5: return "default";
    default: return "other";
  }
}

// Partitions with an error code are left out. A committed offset of -1, Kafka's sign for no
// commit, is kept, so callers test for negative offsets themselves. Empty metadata text becomes no
// value.
void add_committed(std::vector<KafkaCommittedOffset>& out, const std::vector<OffsetFetchResponse::Topic>& topics) {
  for (const auto& topic : topics) {
    for (const auto& p : topic.partitions) {
      if (p.error_code != 0) continue;
      std::optional<std::string> metadata;
      if (p.metadata && !p.metadata->empty()) metadata = p.metadata;
      out.push_back({topic.name, p.partition_index, p.committed_offset, std::move(metadata)});
    }
  }
}

}  // namespace

void sort_topics_by_name(std::vector<KafkaTopicMetadata>& topics) {
  std::stable_sort(topics.begin(), topics.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
}

// Without a value in `topics` Kafka answers for every topic, with an empty list for none.
Task<MetadataResponse> fetch_cluster_metadata(KafkaClusterPool& pool, std::optional<std::vector<std::string>> topics) {
  MetadataRequest request;
  request.topics = std::move(topics);
  auto bootstrap = pool.connect_bootstrap();
  auto held = co_await std::move(bootstrap);
  auto exchange = guarded_exchange(held, request, kMetadataMax, pool.timers(), pool.connector().clock());
  auto answer = co_await std::move(exchange);
  std::vector<std::pair<std::int32_t, std::pair<std::string, std::int32_t>>> brokers;
  for (const auto& b : answer.brokers) brokers.push_back({b.node_id, {b.host, b.port}});
  // Done before returning, so that a caller can then ask the pool for a connection to a broker the
  // answer names.
  pool.replace_broker_list(brokers);
  co_return answer;
}

std::vector<KafkaTopicMetadata> topics_of_metadata(const std::vector<MetadataResponse::Topic>& topics) {
  std::vector<KafkaTopicMetadata> out;
  for (const auto& t : topics) {
    // Errors disappear here, so a caller that has to report them must read the raw answer first,
    // as find_topic_metadata does.
    if (t.error_code != 0 || !t.name) continue;
    KafkaTopicMetadata topic{*t.name, {}, t.is_internal};
    for (const auto& p : t.partitions)
      topic.partitions.push_back({p.partition_index, p.leader_id, p.replica_nodes, p.isr_nodes});
    std::stable_sort(topic.partitions.begin(), topic.partitions.end(),
                     [](const auto& a, const auto& b) { return a.partition < b.partition; });
    out.push_back(std::move(topic));
  }
  return out;
}

Task<KafkaTopicMetadata> find_topic_metadata(KafkaClusterPool& pool, std::string topic) {
  auto fetch = fetch_cluster_metadata(pool, std::vector<std::string>{topic});
  auto answer = co_await std::move(fetch);
  for (const auto& t : answer.topics) {
    // Code 3 is Kafka's unknown topic or partition; it gets the same text as a topic absent from
    // the answer.
    if (t.error_code == 3) throw kafka_fatal_error(fmt::format(fmt::runtime(texts::kTopicMissing), topic));
    if (t.error_code != 0) throw kafka_error_text(t.error_code, topic_subject(topic));
  }
  auto topics = topics_of_metadata(answer.topics);
  sort_topics_by_name(topics);
  for (auto& t : topics)
    if (t.name == topic) co_return std::move(t);
  throw kafka_fatal_error(fmt::format(fmt::runtime(texts::kTopicMissing), topic));
}

// Offsets must be asked of a partition's leader, so partitions are grouped by leader and each
// leader gets one request, in turn. Partitions 0 and 2 led by broker 1 and partition 1 led by
// broker 2 make two requests. A partition that the metadata lacks or shows without a leader is
// absent from the result, but an error code on any answered partition throws and nothing is
// returned.
Task<OffsetsByPartition> list_partition_offsets(KafkaClusterPool& pool, TopicPartitions requested,
                                                std::int64_t timestamp, std::int8_t isolation) {
  std::map<std::int32_t, std::map<std::string, std::vector<std::int32_t>>> by_leader;
  for (const auto& [topic, partitions] : requested) {
    for (auto partition : partitions) {
      auto it = std::find_if(topic.partitions.begin(), topic.partitions.end(),
                             [&](const auto& p) { return p.partition == partition; });
      if (it == topic.partitions.end() || it->leader < 0) continue;
      by_leader[it->leader][topic.name].push_back(partition);
    }
  }
  OffsetsByPartition result;
  for (const auto& [leader, topics] : by_leader) {
    ListOffsetsRequest request;
    request.isolation_level = isolation;
    for (const auto& [name, partitions] : topics) {
      ListOffsetsRequest::Topic t{name, {}};
      for (auto p : partitions) t.partitions.push_back({p, -1, timestamp});
      request.topics.push_back(std::move(t));
    }
    auto checkout = pool.connection_for_broker(leader);
    auto held = co_await std::move(checkout);
    auto exchange = guarded_exchange(held, request, kListOffsetsMax, pool.timers(), pool.connector().clock());
    auto answer = co_await std::move(exchange);
    for (const auto& t : answer.topics) {
      for (const auto& p : t.partitions) {
        if (p.error_code != 0) throw kafka_error_text(p.error_code, topic_subject(t.name));
        result[{t.name, p.partition_index}] = p.offset;
      }
    }
  }
  co_return result;
}

Task<OffsetRanges> fetch_partition_offsets(KafkaClusterPool& pool, KafkaTopicMetadata topic,
                                           std::vector<std::int32_t> partitions, std::int8_t isolation) {
  TopicPartitions requested{{topic, partitions}};
  // Timestamp -2 asks Kafka for the earliest offset and -1 for the latest. Earliest goes first: in
  // the other order, records written and deleted between the two calls could make the range start
  // above its end.
  auto earliest_task = list_partition_offsets(pool, requested, -2, isolation);
  auto earliest = co_await std::move(earliest_task);
  auto latest_task = list_partition_offsets(pool, requested, -1, isolation);
  auto latest = co_await std::move(latest_task);
  OffsetRanges ranges;
  for (auto p : partitions) {
    auto e = earliest.find({topic.name, p});
    auto l = latest.find({topic.name, p});
    if (e != earliest.end() && l != latest.end()) ranges[p] = {e->second, l->second};
  }
  co_return ranges;
}

Task<OffsetsByPartition> fetch_latest_offsets(KafkaClusterPool& pool,
                                              std::map<std::string, std::set<std::int32_t>> wanted) {
  if (wanted.empty()) co_return OffsetsByPartition{};
  std::vector<std::string> names;
  for (const auto& entry : wanted) names.push_back(entry.first);
  auto fetch = fetch_cluster_metadata(pool, std::move(names));
  auto answer = co_await std::move(fetch);
  auto topics = topics_of_metadata(answer.topics);
  sort_topics_by_name(topics);
  TopicPartitions requested;
  for (auto& topic : topics) {
    std::vector<std::int32_t> partitions;
    if (auto it = wanted.find(topic.name); it != wanted.end()) partitions.assign(it->second.begin(), it->second.end());
    requested.emplace_back(std::move(topic), std::move(partitions));
  }
  // Isolation 0 is read uncommitted, so latest is the high watermark and lag includes records of
  // open transactions.
  auto list = list_partition_offsets(pool, std::move(requested), -1, 0);
  co_return co_await std::move(list);
}

KafkaConfigEntry to_config_entry(const DescribeConfigsResponse::Config& c) {
  KafkaConfigEntry entry;
  entry.name = c.name;
  entry.sensitive = c.is_sensitive;
  // A sensitive entry keeps no value even if the broker sent one; its `sensitive` flag tells the
  // reader why.
  if (!c.is_sensitive) entry.value = c.value;
  entry.source = config_source(c.config_source);
  entry.is_default = c.config_source == 5;
  entry.read_only = c.read_only;
  return entry;
}

Task<std::vector<KafkaConfigEntry>> describe_kafka_configs(KafkaClusterPool& pool, HeldSlot& held,
                                                           std::string resource_name, std::int8_t resource_type) {
  DescribeConfigsRequest request;
  // Leaving out the key list asks for all settings. One resource is asked for, so only the first
  // result is read.
  request.resources.push_back({resource_type, resource_name, std::nullopt});
  auto exchange = guarded_exchange(held, request, kDescribeConfigsMax, pool.timers(), pool.connector().clock());
  auto answer = co_await std::move(exchange);
  if (answer.results.empty()) throw kafka_fatal_error(texts::kNoConfiguration);
  const auto& result = answer.results.front();
  if (result.error_code != 0)
    throw kafka_error_text(result.error_code,
                           resource_type == 2 ? "this topic's configuration" : "this broker's configuration");
  std::vector<KafkaConfigEntry> entries;
  for (const auto& c : result.configs) entries.push_back(to_config_entry(c));
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  co_return entries;
}

// Kafka takes several groups in one OffsetFetch from version 8 on; with older brokers each group
// is a round trip on the same slot, so 30 groups cost 1 request or 30. A group answered with an
// error code gets an empty list, not an exception, but a failed exchange throws and loses what was
// read before.
Task<GroupOffsets> fetch_group_offsets(KafkaClusterPool& pool, HeldSlot& held, std::vector<std::string> groups) {
  bool groups_form = false;
  if (auto* c = held.connection()) {
    auto it = c->versions.find(OffsetFetchRequest::kApiKey);
    groups_form = it != c->versions.end() && it->second.second >= 8;
  }
  GroupOffsets result;
  const auto& clock = pool.connector().clock();
  if (groups_form) {
    OffsetFetchRequest request;
    for (const auto& g : groups) request.groups.push_back({g, std::nullopt});
    auto exchange = guarded_exchange(held, request, kOffsetFetchGroupsMax, pool.timers(), clock);
    auto answer = co_await std::move(exchange);
    for (const auto& g : answer.groups) {
      auto& entry = result[g.group_id];
      if (g.error_code != 0) {
        entry.clear();
        continue;
      }
      add_committed(entry, g.topics);
    }
    co_return result;
  }
  for (const auto& group : groups) {
    OffsetFetchRequest request;
    request.group_id = group;
    auto exchange = guarded_exchange(held, request, kOffsetFetchSingleMax, pool.timers(), clock);
    auto answer = co_await std::move(exchange);
    auto& entry = result[group];
    if (answer.error_code != 0) continue;
    add_committed(entry, answer.topics);
  }
  co_return result;
}

}  // namespace calderix::kafka
