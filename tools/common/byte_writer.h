// Builds the big-endian bytes of a data file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumorix::tools {

class ByteWriter {
 public:
  void U8(int64_t value) { Put(value, 1); }
  void U16(int64_t value) { Put(value, 2); }
  void U24(int64_t value) { Put(value, 3); }
  void U32(int64_t value) { Put(value, 4); }
  void Bytes(std::string_view bytes) { bytes_ += bytes; }
  void Zeros(size_t count) { bytes_.append(count, '\0'); }

  // A text in a field of `width` bytes, filled up with zeros.
  void Padded(std::string_view text, size_t width) {
    Bytes(text.substr(0, width));
    if (text.size() < width) Zeros(width - text.size());
  }

  // A number in decimal digits at the right of `width` blanks.
  void Decimal(int value, size_t width) {
    const std::string digits = std::to_string(value);
    bytes_.append(width - digits.size(), ' ');
    Bytes(digits);
  }

  // Overwrites `width` bytes that were written before.
  void Patch(size_t offset, int64_t value, int width) {
    for (int i = 0; i < width; ++i) bytes_[offset + i] = static_cast<char>(value >> 8 * (width - 1 - i));
  }

  size_t size() const { return bytes_.size(); }
  const std::string& bytes() const { return bytes_; }

 private:
  void Put(int64_t value, int width) {
    Zeros(width);
    Patch(size() - width, value, width);
  }

  std::string bytes_;
};

}  // namespace lumorix::tools
