#include "alb/log_object.hpp"

#include <zlib.h>

#include <cstring>

#include "core/text/utf8.hpp"

namespace calderix::alb {

namespace {
constexpr std::size_t kOutChunk = 256 * 1024;
}  // namespace

AccessLogObject::AccessLogObject(std::int64_t window_start, std::int64_t window_end, std::int64_t bucket_ms,
                                 ObjectLimits limits)
    : window_start_(window_start), window_end_(window_end), bucket_ms_(bucket_ms), limits_(limits),
      zs_(std::make_unique<z_stream>()) {
  out_.resize(kOutChunk);
  tally_.use_budget(limits_.budget.get());
}

AccessLogObject::~AccessLogObject() {
  if (inflating_) inflateEnd(zs_.get());
}

bool AccessLogObject::feed(std::string_view compressed) {
  if (stopped_) return false;
  if (!inflating_) {
    *zs_ = {};
    if (inflateInit2(zs_.get(), 16 + MAX_WBITS) != Z_OK) {
      stopped_ = true;
      return false;
    }
    inflating_ = true;
  }
  zs_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  zs_->avail_in = static_cast<uInt>(compressed.size());
  // A full output buffer may leave decoded bytes inside zlib after the last input byte is taken,
  // so the loop also runs on until a call leaves room in the buffer.
  bool full = false;
  while ((zs_->avail_in > 0 || full) && !stopped_) {
    zs_->next_out = reinterpret_cast<Bytef*>(out_.data());
    zs_->avail_out = static_cast<uInt>(out_.size());
    const int rc = inflate(zs_.get(), Z_NO_FLUSH);
    const std::size_t produced = out_.size() - zs_->avail_out;
    full = zs_->avail_out == 0;
    if (produced) take_text(out_.data(), produced);
    if (rc == Z_STREAM_END) {
      inflateReset(zs_.get());  // the next gzip member, if any
    } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
      ++tally_.lines_skipped;  // damaged, or not gzip at all
      stopped_ = true;
      damaged_ = true;
    } else if (rc == Z_BUF_ERROR && produced == 0) {
      break;
    }
  }
  return !stopped_;
}

void AccessLogObject::feed_text(std::string_view text) {
  if (!stopped_) take_text(text.data(), text.size());
}

void AccessLogObject::take_text(const char* data, std::size_t size) {
  if (decompressed_ + size >= limits_.max_decompressed) {
    size = static_cast<std::size_t>(limits_.max_decompressed - decompressed_);
    stopped_ = true;
  }
  decompressed_ += size;
  const char* end = data + size;
  while (data < end) {
    const char* lf = static_cast<const char*>(std::memchr(data, '\n', static_cast<std::size_t>(end - data)));
    const std::size_t piece = static_cast<std::size_t>((lf ? lf : end) - data);
    if (!pending_too_long_) {
      if (pending_.size() + piece + (lf ? 1 : 0) > limits_.max_line) {
        pending_too_long_ = true;
        pending_.clear();
      } else if (lf && pending_.empty()) {
        line(std::string_view(data, piece), true);  // the whole line is in this chunk
      } else {
        pending_.append(data, piece);
        if (lf) {
          line(pending_, false);
          pending_.clear();
        }
      }
    }
    if (!lf) break;
    if (pending_too_long_) {
      ++tally_.lines_skipped;
      pending_too_long_ = false;
    }
    data = lf + 1;
  }
  add_in_flight();  // the lines of this chunk go before it is reused
}

void AccessLogObject::line(std::string_view text, bool lasting) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
  if (text.empty()) return;
  Stage& stage = stages_[(oldest_ + in_flight_) % kStages];
  if (!lasting) {
    stage.copy.assign(text);
    text = stage.copy;
  }
  // Access logs are nearly all ASCII (which the split tells): only a line with a high byte needs
  // the full UTF-8 check, and only an invalid one is split again, repaired.
  const std::vector<std::string_view>* fields = &stage.splitter.split(text);
  if (!stage.splitter.ascii() && !is_valid_utf8(text)) {
    repaired_ = repair_utf8(text);
    std::string_view repaired = repaired_;
    while (!repaired.empty() && (repaired.back() == '\r' || repaired.back() == '\n')) repaired.remove_suffix(1);
    stage.copy.assign(repaired);
    fields = &stage.splitter.split(stage.copy);
  }
  auto entry = parse_log_entry(*fields);
  if (!entry) {
    ++tally_.lines_skipped;
    return;
  }
  ++tally_.lines_parsed;
  if (entry->time < window_start_ || entry->time > window_end_) {
    ++tally_.lines_outside_window;
    return;
  }
  tally_.prepare(*entry, stage.pending);
  stage.step = 0;
  ++in_flight_;
  advance(false);
}

void AccessLogObject::advance(bool newest) {
  const std::size_t n = newest ? in_flight_ : in_flight_ - 1;
  for (std::size_t k = 0; k < n; ++k) {
    Stage& stage = stages_[(oldest_ + k) % kStages];
    switch (stage.step++) {
      case 0: tally_.probe(stage.pending); break;
      case 1: tally_.look_up(stage.pending); break;
      default: tally_.add(stage.pending, window_start_, bucket_ms_); break;
    }
  }
  while (in_flight_ > 0 && stages_[oldest_].step == 3) {
    oldest_ = (oldest_ + 1) % kStages;
    --in_flight_;
  }
}

void AccessLogObject::add_in_flight() {
  while (in_flight_ > 0) advance(true);
}

AlbLogTally AccessLogObject::finish() {
  // A gzip member that began and never ended: the object was cut short.
  if (inflating_ && !stopped_ && zs_->total_in > 0) {
    ++tally_.lines_skipped;
    damaged_ = true;
  }
  // The unfinished line of damaged data is not a line; one cut by the size limit is read.
  if (damaged_) pending_.clear();
  if (pending_too_long_) ++tally_.lines_skipped;
  else if (!pending_.empty()) line(pending_, false);
  add_in_flight();
  tally_.settle_candidates();
  pending_.clear();
  pending_too_long_ = false;
  return std::move(tally_);
}

AlbLogTally tally_access_log_file(std::string_view bytes, std::int64_t window_start, std::int64_t window_end,
                                  std::int64_t bucket_ms, ObjectLimits limits) {
  AccessLogObject object(window_start, window_end, bucket_ms, limits);
  object.feed(bytes);
  return object.finish();
}

}  // namespace calderix::alb
