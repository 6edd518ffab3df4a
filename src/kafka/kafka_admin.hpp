// The cluster views of the Kafka page: the overview of brokers, topic and partition counts,
// and the topic list with replica health, each from one Metadata answer.
#pragma once

#include "core/json/json_fwd.hpp"
#include "kafka/cluster_pool.hpp"

namespace calderix::kafka {

Task<Json> build_cluster_overview(KafkaClusterPool& pool);
Task<Json> list_topic_summaries(KafkaClusterPool& pool, bool include_internal);

}  // namespace calderix::kafka
