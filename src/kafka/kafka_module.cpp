// The Kafka commands as the pages call them: each gets the tunnel's pool once (a failure there
// is final), runs its body under run_with_retry, and answers JSON or the failure's sentence.
#include <fmt/format.h>

#include <atomic>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "shell/shell.hpp"
#include "dispatch/module.hpp"
#include "kafka/consumer_groups.hpp"
#include "kafka/kafka_admin.hpp"
#include "kafka/key_partition.hpp"
#include "kafka/live_tail.hpp"
#include "kafka/msk_commands.hpp"
#include "kafka/read_messages.hpp"
#include "kafka/read_one.hpp"
#include "kafka/topic_detail.hpp"
#include "tunnels/tunnel_manager.hpp"

namespace calderix::kafka {
namespace {

using dispatch::ArgumentError;
using dispatch::CommandContext;

struct TunnelArgs {
  std::string tunnelId;
};

struct TopicsArgs {
  std::string tunnelId;
  bool includeInternal = false;
};

struct TopicArgs {
  std::string tunnelId;
  std::string topic;
};

struct BrokerArgs {
  std::string tunnelId;
  std::int32_t brokerId = 0;
};

struct MessageArgs {
  std::string tunnelId;
  std::string topic;
  std::int32_t partition = 0;
  std::int64_t offset = 0;
};

// Shared by kafka_read_messages and kafka_tail_start. The request stays raw Json here because each
// of the two reads it with its own parser, through read_request.
struct ReadArgs {
  std::string tunnelId;
  Json request;
};

struct GroupArgs {
  std::string tunnelId;
  std::string groupId;
};

struct RegionArgs {
  std::string profile;
  std::string region;
};

struct ClusterArgs {
  std::string profile;
  std::string region;
  std::string clusterArn;
};

struct MskTopicArgs {
  std::string profile;
  std::string region;
  std::string clusterArn;
  std::string topic;
};

struct ConfigurationArgs {
  std::string profile;
  std::string region;
  std::string configurationArn;
  std::int64_t revision = 0;
};

struct TailIdArgs {
  std::string tailId;
};

struct PauseArgs {
  std::string tailId;
  bool paused = false;
};

struct KeyArgs {
  std::string tunnelId;
  std::string topic;
  std::string key;
};

}  // namespace
}  // namespace calderix::kafka

// The records name their types in full from global scope, which is why the namespaces are closed
// above and opened again below. A field added to one of the structs needs its own entry here to be
// filled from the arguments.
CALDERIX_RECORD(calderix::kafka::TunnelArgs, "KafkaTunnelArgs", false, required("tunnelId", &A::tunnelId));
CALDERIX_RECORD(calderix::kafka::TopicsArgs, "KafkaTopicsArgs", false, required("tunnelId", &A::tunnelId),
                required("includeInternal", &A::includeInternal));
CALDERIX_RECORD(calderix::kafka::TopicArgs, "KafkaTopicArgs", false, required("tunnelId", &A::tunnelId),
                required("topic", &A::topic));
CALDERIX_RECORD(calderix::kafka::BrokerArgs, "KafkaBrokerArgs", false, required("tunnelId", &A::tunnelId),
                required("brokerId", &A::brokerId));
CALDERIX_RECORD(calderix::kafka::MessageArgs, "KafkaMessageArgs", false, required("tunnelId", &A::tunnelId),
                required("topic", &A::topic), required("partition", &A::partition), required("offset", &A::offset));
CALDERIX_RECORD(calderix::kafka::ReadArgs, "KafkaReadArgs", false, required("tunnelId", &A::tunnelId),
                required("request", &A::request));
CALDERIX_RECORD(calderix::kafka::GroupArgs, "KafkaGroupArgs", false, required("tunnelId", &A::tunnelId),
                required("groupId", &A::groupId));
CALDERIX_RECORD(calderix::kafka::RegionArgs, "MskRegionArgs", false, required("profile", &A::profile),
                required("region", &A::region));
CALDERIX_RECORD(calderix::kafka::ClusterArgs, "MskClusterArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("clusterArn", &A::clusterArn));
CALDERIX_RECORD(calderix::kafka::MskTopicArgs, "MskTopicArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("clusterArn", &A::clusterArn), required("topic", &A::topic));
CALDERIX_RECORD(calderix::kafka::ConfigurationArgs, "MskConfigurationArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("configurationArn", &A::configurationArn),
                required("revision", &A::revision));
CALDERIX_RECORD(calderix::kafka::TailIdArgs, "KafkaTailIdArgs", false, required("tailId", &A::tailId));
CALDERIX_RECORD(calderix::kafka::PauseArgs, "KafkaPauseArgs", false, required("tailId", &A::tailId),
                required("paused", &A::paused));
CALDERIX_RECORD(calderix::kafka::KeyArgs, "KafkaKeyArgs", false, required("tunnelId", &A::tunnelId),
                required("topic", &A::topic), required("key", &A::key));

namespace calderix::kafka {
namespace {

// Commands call this while building the arguments of run_command, so it throws straight into the
// command, before the first attempt and outside the retry.
std::shared_ptr<KafkaClusterPool> pool_of(const std::string& tunnel_id, CommandContext& ctx) {
  try {
    return kafka_client_for_tunnel(ctx.state<tunnels::TunnelManager>("manager"), tunnel_id, &ctx.runtime());
  } catch (const KafkaError& e) {
    throw UserError(e.message());
  }
}

// The body under run_with_retry; a KafkaError becomes the user's sentence.
template <class Body>
Task<Json> run_command(std::shared_ptr<KafkaClusterPool> pool, Body body) {
  // The message is copied out of the handler, so the UserError is thrown after the KafkaError has
  // been dealt with. Exceptions of other types pass through unchanged.
  std::optional<std::string> failure;
  std::optional<Json> answer;
  try {
    // body is called again for each attempt, so it has to be repeatable and must not use up what
    // it captured. Both pool and body are by-value parameters and live in this coroutine's frame;
    // references would dangle, since callers pass temporaries and await the task in a later
    // statement.
    auto attempt = run_with_retry([&] { return body(*pool); }, pool->timers().retry_pause);
    answer = co_await std::move(attempt);
  } catch (const KafkaError& e) {
    failure = e.message();
  }
  if (failure) throw UserError(*failure);
  // answer is set whenever this line is reached: an attempt that did not fill it either set
  // failure or left by another exception.
  co_return std::move(*answer);
}

// An absent partition, partitioner or reason is written as an empty Json() under its usual key, so
// the answer has the same six keys in every case.
Json key_partition_json(const KafkaKeyPartition& k) {
  return Json{{"partition", k.partition ? Json(*k.partition) : Json()},
              {"partitions", k.partitions},
              {"partitioner", k.partitioner ? Json(partitioner_name(*k.partitioner)) : Json()},
              {"sampled", k.sampled},
              {"matched", k.matched},
              {"reason", k.reason ? Json(reason_name(*k.reason)) : Json()}};
}

Task<Json> overview(const TunnelArgs& a, CommandContext& ctx) {
  auto run = run_command(pool_of(a.tunnelId, ctx), [](KafkaClusterPool& pool) { return build_cluster_overview(pool); });
  co_return co_await std::move(run);
}

Task<Json> list_topics(const TopicsArgs& a, CommandContext& ctx) {
  // The flag is copied and captured by value, so the body run on each attempt holds no reference
  // to the arguments.
  bool internal = a.includeInternal;
  auto run = run_command(pool_of(a.tunnelId, ctx),
                         [internal](KafkaClusterPool& pool) { return list_topic_summaries(pool, internal); });
  co_return co_await std::move(run);
}

Task<Json> topic_detail(const TopicArgs& a, CommandContext& ctx) {
  // Runs ahead of pool_of, so a name it rejects costs no pool lookup and is not retried.
  check_topic_name(a.topic);
  std::string topic = a.topic;
  auto run = run_command(pool_of(a.tunnelId, ctx),
                         [topic](KafkaClusterPool& pool) { return build_topic_detail(pool, topic); });
  co_return co_await std::move(run);
}

Task<Json> broker_configs(const BrokerArgs& a, CommandContext& ctx) {
  std::int32_t broker = a.brokerId;
  auto run = run_command(pool_of(a.tunnelId, ctx),
                         [broker](KafkaClusterPool& pool) { return read_broker_configs(pool, broker); });
  co_return co_await std::move(run);
}

Task<Json> list_groups(const TunnelArgs& a, CommandContext& ctx) {
  auto run = run_command(pool_of(a.tunnelId, ctx), [](KafkaClusterPool& pool) { return list_consumer_groups(pool); });
  co_return co_await std::move(run);
}

Task<Json> read_message(const MessageArgs& a, CommandContext& ctx) {
  check_topic_name(a.topic);
  // The whole argument record is captured by value. The closure is kept in run_command's frame, so
  // a.topic stays valid while the read is awaited, on later attempts too.
  auto run = run_command(pool_of(a.tunnelId, ctx), [a](KafkaClusterPool& pool) {
    return read_one_message(pool, a.topic, a.partition, a.offset);
  });
  co_return co_await std::move(run);
}

// The request read by parse; a refused one is refused as the dispatcher refuses any argument.
template <class Parse>
auto read_request(std::string_view command, const Json& request, Parse parse) {
  try {
    // Just KafkaRequestRefusal is turned into an ArgumentError. A refusal from kafka_read_messages
    // reads "invalid args `request` for command `kafka_read_messages`: " followed by its own text.
    return parse(request);
  } catch (const KafkaRequestRefusal& refusal) {
    throw ArgumentError(fmt::format("invalid args `request` for command `{}`: {}", command, refusal.what()));
  }
}

Task<Json> read_many(const ReadArgs& a, CommandContext& ctx) {
  // Parsed once, before the pool is looked up, so a refused request does not touch the tunnel.
  auto request = read_request("kafka_read_messages", a.request, parse_kafka_read_request);
  auto run = run_command(pool_of(a.tunnelId, ctx), [request](KafkaClusterPool& pool) {
    return read_messages(pool, request);  // each attempt reads from a fresh copy
  });
  co_return co_await std::move(run);
}

// Wraps a tail's task so that its page entry goes when the task completes. work is held by
// reference and has to outlive the task; the key is shared with tail_start, which fills it in.
Task<void> forget_page_work_after(Task<void> task, PageWork& work, std::shared_ptr<std::atomic<std::uint64_t>> key) {
  co_await std::move(task);
  // The key is read after the task and not when the wrapper is made, because tail_start stores it
  // once the start has returned an id. exchange(0) takes the key and clears it in one step.
  work.forget(key->exchange(0));
}

Task<Json> tail_start(const ReadArgs& a, CommandContext& ctx) {
  auto request = read_request("kafka_tail_start", a.request, parse_kafka_tail_request);
  auto pool = pool_of(a.tunnelId, ctx);
  // The callbacks below go on being used after this command has answered, so they capture the
  // shell, the runtime and the page work and hold nothing of ctx.
  Shell& shell = ctx.shell();
  Runtime& runtime = ctx.runtime();
  // The tail belongs to the page that started it; its entry there is dropped when it ends.
  auto page_key = std::make_shared<std::atomic<std::uint64_t>>(0);
  PageWork& work = shell.page_work();
  std::optional<std::string> failure;
  std::string id;
  try {
    // Awaited directly and not through run_command, so this command makes one attempt to start the
    // tail. The last callback lets the tail hand over its tasks, each of which is wrapped before
    // it is spawned.
    auto start = start_kafka_tail(
        std::move(pool), std::move(request), [&shell](const Json& event) { shell.emit("kafka-tail", event); },
        [&runtime, &work, page_key](std::string name, Task<void> task) {
          runtime.spawn(std::move(name), forget_page_work_after(std::move(task), work, page_key));
        });
    id = co_await std::move(start);
  } catch (const KafkaError& e) {
    failure = e.message();
  }
  if (failure) throw UserError(*failure);
  // Reached only after a successful start, so a failed one leaves no entry with the page. The
  // callback given to the page holds its own copy of the id and stops the tail by it.
  page_key->store(ctx.own_by_page([id] { stop_kafka_tail(id); }));
  // The page passes this id back as tailId to pause or stop the tail.
  co_return Json(id);
}

Task<Json> tail_pause(const PauseArgs& a, CommandContext&) {
  set_kafka_tail_paused(a.tailId, a.paused);
  co_return Json();
}

// A plain function, not a coroutine: the stop call has returned before the answer is made. The
// page's entry is not dropped here but in forget_page_work_after, when the tail's task ends.
Json tail_stop(const TailIdArgs& a, CommandContext&) {
  stop_kafka_tail(a.tailId);
  return Json();
}

Task<Json> group_detail(const GroupArgs& a, CommandContext& ctx) {
  std::string group = a.groupId;
  auto run = run_command(pool_of(a.tunnelId, ctx),
                         [group](KafkaClusterPool& pool) { return describe_consumer_group(pool, group); });
  co_return co_await std::move(run);
}

Task<Json> key_partition(const KeyArgs& a, CommandContext& ctx) {
  check_topic_name(a.topic);
  // This body is itself a coroutine, and its captures live in the closure, not in the coroutine's
  // frame. It can use a after suspending because run_command keeps the closure until the attempt
  // is over.
  auto run = run_command(pool_of(a.tunnelId, ctx), [a](KafkaClusterPool& p) -> Task<Json> {
    auto resolve = resolve_key_partition(p, a.tunnelId, a.topic, a.key);
    auto result = co_await std::move(resolve);
    co_return key_partition_json(result);
  });
  co_return co_await std::move(run);
}

// The MSK commands go by profile and region and use no tunnel, so pool_of, the retry and the
// KafkaError translation of run_command play no part. Each passes on the task it is given.
Task<Json> msk_clusters(const RegionArgs& a, CommandContext&) { return list_msk_clusters(a.profile, a.region); }
Task<Json> msk_cluster(const ClusterArgs& a, CommandContext&) {
  return describe_msk_cluster(a.profile, a.region, a.clusterArn);
}
Task<Json> msk_topics(const ClusterArgs& a, CommandContext&) { return list_msk_topics(a.profile, a.region, a.clusterArn); }
Task<Json> msk_topic(const MskTopicArgs& a, CommandContext&) {
  return describe_msk_topic(a.profile, a.region, a.clusterArn, a.topic);
}
Task<Json> msk_configuration(const ConfigurationArgs& a, CommandContext&) {
  return get_msk_configuration(a.profile, a.region, a.configurationArn, a.revision);
}
Task<Json> msk_operations(const ClusterArgs& a, CommandContext&) {
  return list_msk_operations(a.profile, a.region, a.clusterArn);
}

}  // namespace

// The strings are the names the pages call, and they often differ from the handlers, as with
// kafka_read_messages and read_many. That name and kafka_tail_start are also spelled out in the
// read_request calls for error texts, so a rename has to change both places.
void register_module(dispatch::Module& module) {
  module.add("list_msk_clusters", &msk_clusters);
  module.add("describe_msk_cluster", &msk_cluster);
  module.add("list_msk_topics", &msk_topics);
  module.add("describe_msk_topic", &msk_topic);
  module.add("get_msk_configuration", &msk_configuration);
  module.add("list_msk_operations", &msk_operations);
  module.add("kafka_overview", &overview);
  module.add("kafka_list_topics", &list_topics);
  module.add("kafka_topic_detail", &topic_detail);
  module.add("kafka_broker_configs", &broker_configs);
  module.add("kafka_list_groups", &list_groups);
  module.add("kafka_read_messages", &read_many);
  module.add("kafka_read_message", &read_message);
  module.add("kafka_tail_start", &tail_start);
  module.add("kafka_tail_pause", &tail_pause);
  module.add("kafka_tail_stop", &tail_stop);
  module.add("kafka_group_detail", &group_detail);
  module.add("kafka_key_partition", &key_partition);
}

}  // namespace calderix::kafka
