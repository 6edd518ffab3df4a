// A decoded record as the pages show it: partition, offset, timestamp and its type, previews
// of key, value and header values cut at a limit, and the record's full size.
#pragma once

#include <cstdint>

#include "core/json/json_fwd.hpp"
#include "kafka/record_batch.hpp"

namespace calderix::kafka {

Json to_kafka_message(std::int32_t partition, const KafkaRecord& record, std::uint64_t preview_limit);

}  // namespace calderix::kafka
