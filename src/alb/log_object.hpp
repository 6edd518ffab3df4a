// One access-log object read as it arrives: its gzip members decompressed in turn, the text cut
// into lines in a reused buffer, each line parsed and tallied. Memory stays bounded by one
// decompression buffer and one line, whatever the object's size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "alb/log_entry.hpp"
#include "alb/log_tally.hpp"

typedef struct z_stream_s z_stream;

namespace calderix::alb {

struct ObjectLimits {
  std::uint64_t max_decompressed = 2ull << 30;  // bytes read from one object; the rest is ignored
  std::size_t max_line = 65536;                  // bytes of a line with its line feed
  // Where the object's group tables take their memory from, shared by the reads of a request
  // (none: each table bounded by its key count alone).
  std::shared_ptr<TallyBudget> budget;
};

class AccessLogObject {
 public:
  AccessLogObject(std::int64_t window_start, std::int64_t window_end, std::int64_t bucket_ms, ObjectLimits limits = {});
  ~AccessLogObject();
  AccessLogObject(const AccessLogObject&) = delete;
  AccessLogObject& operator=(const AccessLogObject&) = delete;

  // Feeds the next compressed bytes. False once the object needs no more (damaged or not gzip,
  // which counts one skipped line, or the decompressed limit reached).
  bool feed(std::string_view compressed);
  // Feeds text that is already decompressed (for measuring the line path alone).
  void feed_text(std::string_view text);
  // The last line (also one without a line feed) is read and the tally handed over.
  AlbLogTally finish();

 private:
  void take_text(const char* data, std::size_t size);
  // `lasting`: the text stays where it is until the lines in flight are added (a line of the
  // chunk being read); otherwise it is copied first.
  void line(std::string_view text, bool lasting);
  // Each entry in flight one step on, the oldest first; `newest` too, or all but the newest.
  void advance(bool newest);
  void add_in_flight();

  std::int64_t window_start_, window_end_, bucket_ms_;
  ObjectLimits limits_;
  std::unique_ptr<z_stream> zs_;
  bool inflating_ = false;
  bool stopped_ = false;
  bool damaged_ = false;
  std::uint64_t decompressed_ = 0;
  std::string out_;
  std::string pending_;
  bool pending_too_long_ = false;
  std::string repaired_;
  // Up to three entries in flight while the next line is split, each in a stage of its own with
  // its fields, one step apart: prepared, probed, looked up (AlbLogTally::prepare and on); each
  // line read moves them one step on, so an entry is added three lines after it was read.
  struct Stage {
    LineSplitter splitter;
    std::string copy;
    PendingEntry pending;
    int step = 0;  // the steps after prepare it has had
  };
  static constexpr std::size_t kStages = 4;
  Stage stages_[kStages];
  std::size_t oldest_ = 0, in_flight_ = 0;
  AlbLogTally tally_;
};

// The tally of a whole object body.
AlbLogTally tally_access_log_file(std::string_view bytes, std::int64_t window_start, std::int64_t window_end,
                                  std::int64_t bucket_ms, ObjectLimits limits = {});

}  // namespace calderix::alb
