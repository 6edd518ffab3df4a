// The codecs of Kafka record batches, each bounded: the output never grows past the limit, and
// a stream that would expand beyond it is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace calderix::kafka {

// codec is the batch attributes' bits 0-2: 1 gzip, 2 snappy (xerial frames or one raw block),
// 3 LZ4 frame, 4 zstd, written into out (emptied first; its room is kept, so one buffer serves
// batch after batch). False when the codec is unknown, the data corrupt or the output would
// pass the limit.
bool decompress_batch(int codec, std::string_view in, std::size_t limit, std::string& out);

}  // namespace calderix::kafka
