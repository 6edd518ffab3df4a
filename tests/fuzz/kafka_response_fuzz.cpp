// Kafka response bodies as the client decodes them: the first byte picks the response, the
// second its version (up to the highest this program asks for), the rest is the body.
#include "fuzz_input.hpp"
#include "kafka/kafka_codec.hpp"
#include "kafka/kafka_messages.hpp"

namespace {
using namespace calderix::kafka;

// As the exchange reads them: flexible from the request's first flexible version, but for
// ApiVersions, whose response header is never flexible.
template <class Request>
void decode(std::string_view body, std::uint8_t pick, std::int16_t highest) {
  const auto version = static_cast<std::int16_t>(pick % (highest + 1));
  Reader r(body, version >= Request::kFirstFlexible && Request::kApiKey != 18);
  try {
    (void)Request::Response::decode(r, version);
  } catch (const CodecError&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto body = calderix::fuzzing::bytes_of(data + 2, size - 2);
  const std::uint8_t v = data[1];
  switch (data[0] % 12) {
    case 0: decode<ApiVersionsRequest>(body, v, 0); break;
    case 1: decode<SaslHandshakeRequest>(body, v, 1); break;
    case 2: decode<SaslAuthenticateRequest>(body, v, 2); break;
    case 3: decode<MetadataRequest>(body, v, 9); break;
    case 4: decode<ListOffsetsRequest>(body, v, 6); break;
    case 5: decode<FetchRequest>(body, v, 11); break;
    case 6: decode<OffsetFetchRequest>(body, v, 8); break;
    case 7: decode<FindCoordinatorRequest>(body, v, 3); break;
    case 8: decode<DescribeConfigsRequest>(body, v, 4); break;
    case 9: decode<ListGroupsRequest>(body, v, 4); break;
    case 10: decode<DescribeGroupsRequest>(body, v, 5); break;
    default: decode<DescribeLogDirsRequest>(body, v, 2); break;
  }
  return 0;
}
