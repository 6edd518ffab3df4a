// The primitive types of the Kafka protocol: big-endian integers, varints, strings, byte
// strings, arrays and tagged fields, in their classic and compact (flexible-version) forms.
// The reader throws CodecError on any short or malformed input; a count read from the wire is
// checked against the bytes that remain before anything is sized from it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calderix::kafka {

class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Writer {
 public:
  explicit Writer(bool flexible = false) : flexible_(flexible) {}
  bool flexible() const { return flexible_; }
  void set_flexible(bool flexible) { flexible_ = flexible; }

  void i8(std::int8_t v) { out_ += static_cast<char>(v); }
  void boolean(bool v) { i8(v ? 1 : 0); }
  void i16(std::int16_t v) { be(static_cast<std::uint16_t>(v), 2); }
  void i32(std::int32_t v) { be(static_cast<std::uint32_t>(v), 4); }
  void i64(std::int64_t v) { be(static_cast<std::uint64_t>(v), 8); }
  void uvarint(std::uint64_t v);
  void varint(std::int64_t v) { uvarint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63)); }

  void string(std::string_view s);
  void nullable_string(const std::optional<std::string>& s);
  void bytes(std::string_view b);
  // An array length (n < 0: null).
  void array_length(std::int64_t n);
  // An empty tagged-field section (flexible versions only).
  void tags() {
    if (flexible_) uvarint(0);
  }

  std::string& buffer() { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void be(std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out_ += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  std::string out_;
  bool flexible_;
};

class Reader {
 public:
  explicit Reader(std::string_view in, bool flexible = false) : in_(in), flexible_(flexible) {}
  bool flexible() const { return flexible_; }
  void set_flexible(bool flexible) { flexible_ = flexible; }
  std::size_t remaining() const { return in_.size() - at_; }
  std::size_t position() const { return at_; }

  std::int8_t i8() { return static_cast<std::int8_t>(take(1)[0]); }
  bool boolean() { return i8() != 0; }
  std::int16_t i16() { return static_cast<std::int16_t>(be(2)); }
  std::int32_t i32() { return static_cast<std::int32_t>(be(4)); }
  std::int64_t i64() { return static_cast<std::int64_t>(be(8)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(be(4)); }
  std::uint64_t uvarint();
  std::int64_t varint() {
    std::uint64_t z = uvarint();
    return static_cast<std::int64_t>(z >> 1) ^ -static_cast<std::int64_t>(z & 1);
  }

  std::string string();
  std::optional<std::string> nullable_string();
  // Nullable byte strings come back as views into the input.
  std::optional<std::string_view> nullable_bytes();
  std::string_view bytes();
  // An array length: -1 for null; otherwise checked against what remains (every element
  // takes at least one byte).
  std::int64_t array_length();
  // Skips a tagged-field section (flexible versions only).
  void tags();

  std::string_view take(std::size_t n);

 private:
  std::uint64_t be(int n);
  // A string or byte-string length: -1 for null.
  std::int64_t length();
  std::int64_t compact_length();
  std::string_view in_;
  std::size_t at_ = 0;
  bool flexible_;
};

// Runs f for each element of an array read from r; false when the array was null.
template <class F>
bool read_array(Reader& r, F&& f) {
  auto n = r.array_length();
  if (n < 0) return false;
  for (std::int64_t i = 0; i < n; ++i) f();
  return true;
}

// Writes an array of the container's elements with f.
template <class C, class F>
void write_array(Writer& w, const C& items, F&& f) {
  w.array_length(static_cast<std::int64_t>(items.size()));
  for (const auto& item : items) f(item);
}

}  // namespace calderix::kafka
