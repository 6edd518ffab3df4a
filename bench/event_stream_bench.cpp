// Decoding a recorded Live Tail event stream (about 100 MB of update messages encoded by
// @smithy/eventstream-codec) with our decoder in 64 KiB pieces, beside the codec itself decoding
// the same file in Node, in one run.
//   bench_event_stream [megabytes]     (CALDERIX_SOURCE_DIR must name the source folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "logs/event_stream.hpp"
#include "support/fake_aws.hpp"
#include "bench_row.hpp"

// Node writes the recorded stream to a temporary file, which is loaded whole into memory before
// the clock starts, so our time holds no disk reads. A second Node process then decodes the same
// file and reports its own figures, which is why the file is removed only after that run. A failed
// recording ends with 1; a failed peer only drops the comparison.
int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 100;
  const std::string source = calderix::testing::FakeAws::source_dir();
  const auto file = std::filesystem::temp_directory_path() / "calderix_event_stream_bench.bin";
  int code = -1;
  calderix::testing::capture_output({"node", source + "/tests/fakes/aws/eventstream_frames.mjs", "bytes",
                                     std::to_string(megabytes * 1024 * 1024), file.string()},
                                    &code);
  if (code != 0) {
    std::cerr << "could not record the stream (node and @smithy/eventstream-codec needed)\n";
    return 1;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string data = buffer.str();

  calderix::logs::EventStreamDecoder decoder;
  std::vector<calderix::logs::EventStreamMessage> out;
  std::size_t messages = 0;
  const auto started = std::chrono::steady_clock::now();
  // Pieces are cut without regard to message borders, so a message may span two feeds. substr
  // shortens the last piece: 150,000 bytes are fed as 65,536, 65,536 and 18,928.
  for (std::size_t at = 0; at < data.size(); at += 65536) {
    decoder.feed(std::string_view(data).substr(at, 65536), out);
    messages += out.size();
    // Emptied after counting, so decoded messages don't pile up over the stream; the vector keeps
    // its capacity for the next piece.
    out.clear();
  }
  const double ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  const std::string peer = calderix::testing::capture_output({"node", source + "/bench/event_stream_decode.mjs", file.string()}, &code);
  std::filesystem::remove(file);
  std::printf("stream: %zu bytes, %zu messages\n", data.size(), messages);
  // A MB here is 1,048,576 bytes: 104,857,600 bytes in 200 ms print as 500.0 MB/s.
  std::printf("calderix decoder:            %8.1f ms  %7.1f MB/s\n", ours, data.size() / 1048576.0 / (ours / 1000));
  unsigned long peer_messages = 0, peer_bytes = 0;
  double peer_ms = 0;
  // All three numbers must be read, so a partial answer or an error text goes to the else branch
  // instead of giving a ratio built on zeros.
  if (code == 0 && std::sscanf(peer.c_str(), "%lu %lu %lf", &peer_messages, &peer_bytes, &peer_ms) == 3) {
    std::printf("@smithy/eventstream-codec:   %8.1f ms  %7.1f MB/s  (%lu messages)\n", peer_ms,
                peer_bytes / 1048576.0 / (peer_ms / 1000), peer_messages);
    calderix::bench::print_row("Live Tail event stream decode, " + std::to_string(megabytes) + " MB", calderix::bench::value_text(ours, "ms"),
                 calderix::bench::value_text(peer_ms, "ms"), peer_ms / ours);
  } else {
    std::printf("@smithy/eventstream-codec: could not run\n");
  }
  return 0;
}
