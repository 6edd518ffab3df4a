// libFuzzer target over the access-log line path: arbitrary bytes as one line (split, parsed and
// tallied), as the decompressed text of an object, and as a compressed object body cut into two
// pieces at a point the input chooses.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "alb/log_entry.hpp"
#include "alb/log_object.hpp"
#include "alb/log_tally.hpp"

namespace {
constexpr std::int64_t kStart = 1714564800000;  // 2024-05-01T12:00:00Z
constexpr std::int64_t kEnd = kStart + 3600000;
constexpr std::int64_t kBucket = 30000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace calderix::alb;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  LineSplitter splitter;
  const auto& fields = splitter.split(bytes);
  if (auto entry = parse_log_entry(fields)) {
    // Two object tallies merged into one running tally, so the second merge meets keys and bins
    // the first brought.
    AlbLogTally running;
    for (int i = 0; i < 2; ++i) {
      AlbLogTally tally;
      tally.add(*entry, kStart, kBucket);
      if (i == 1) tally.add(*entry, kStart + kBucket, kBucket);
      running.merge(std::move(tally));
    }
  }
  (void)split_request(bytes);
  (void)client_address(bytes);
  (void)route_path(bytes);

  ObjectLimits limits;
  limits.max_line = 512;
  limits.max_decompressed = 1 << 20;
  {
    AccessLogObject text(kStart, kEnd, kBucket, limits);
    text.feed_text(bytes);
    (void)text.finish();
  }
  {
    AccessLogObject gz(kStart, kEnd, kBucket, limits);
    const std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    if (gz.feed(bytes.substr(0, cut))) gz.feed(bytes.substr(cut));
    (void)gz.finish();
  }
  return 0;
}
