// The MSK workspace's control-plane commands: clusters, one cluster with its brokers and
// bootstrap strings, a configuration revision, topics and one topic, and cluster operations,
// all through the MSK API (no broker connection). Every cluster or configuration ARN is
// checked against the client's region before any request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"
#include "kafka/topic_configs.hpp"

namespace calderix::kafka {

// An MSK ARN of the region whose resource is "<type>/<name>/<id>".
bool check_msk_arn(std::string_view arn, std::string_view type, std::string_view region);
// A name Kafka accepts for a topic: 1 to 249 of [a-zA-Z0-9._-], not "." or "..".
bool is_valid_topic_name(std::string_view name);
// Throws UserError kBadTopicName for any other name, before it reaches a request or a sentence.
void check_topic_name(std::string_view name);

Task<Json> list_msk_clusters(std::string profile, std::string region);
Task<Json> describe_msk_cluster(std::string profile, std::string region, std::string cluster_arn);
Task<Json> get_msk_configuration(std::string profile, std::string region, std::string configuration_arn,
                                 std::int64_t revision);
Task<Json> list_msk_topics(std::string profile, std::string region, std::string cluster_arn);
Task<Json> describe_msk_topic(std::string profile, std::string region, std::string cluster_arn, std::string topic);
Task<Json> list_msk_operations(std::string profile, std::string region, std::string cluster_arn);

}  // namespace calderix::kafka
