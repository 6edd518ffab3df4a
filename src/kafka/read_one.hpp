// Loading one message in full: its partition fetched at its offset, the record at exactly
// that offset (not a control record) with previews of up to 10 MiB.
#pragma once

#include <cstdint>
#include <string>

#include "core/json/json_fwd.hpp"
#include "kafka/cluster_pool.hpp"

namespace calderix::kafka {

Task<Json> read_one_message(KafkaClusterPool& pool, std::string topic, std::int32_t partition, std::int64_t offset);

}  // namespace calderix::kafka
