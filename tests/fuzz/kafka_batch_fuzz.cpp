// Kafka record batches as a Fetch answer carries them. Each whole batch gets its right CRC-32C
// before decoding, so mutations reach the records instead of stopping at the checksum.
#include "fuzz_input.hpp"
#include "kafka/kafka_error.hpp"
#include "kafka/record_batch.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix;
  std::string records(fuzzing::bytes_of(data, size));
  for (std::size_t at = 0; records.size() - at >= 12;) {
    const std::uint32_t length = fuzzing::be32(records, at + 8);
    if (length > records.size() - at - 12) break;
    const std::size_t end = at + 12 + length;
    if (end - at >= 21) fuzzing::put_be32(records, at + 17, kafka::crc32c(std::string_view(records).substr(at + 21, end - at - 21)));
    at = end;
  }
  try {
    // A small expansion limit keeps a compressed batch from taking the whole run's memory.
    (void)kafka::decode_record_batches(records, 1 << 20);
  } catch (const kafka::KafkaError&) {
  }
  return 0;
}
