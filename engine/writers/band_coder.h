// Codes rows of packed pixels (1 is ink, the leftmost pixel in a byte's top bit) as CCITT fax codes, PackBits or plain
// rows. One BandCoder codes one band, which can be decoded without any other.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/page/fax_codes.h"
#include "engine/writers/picture_encoder.h"

namespace lumorix {

// Collects bits and bytes, and hands them to a stream whenever its buffer is full.
class BitSink {
 public:
  BitSink(CIoCallbacks& stream, int bufferSize, bool ascii85);

  void PutByte(uint8_t byte);
  void PutBytes(std::span<const uint8_t> bytes);
  void PutBits(uint32_t bits, int count);
  void PutCode(FaxCode code) { PutBits(code.bits, code.length); }
  // Fills the last byte with zero bits.
  void FlushBits();
  int PendingBits() const { return pendingBits_; }

  // Ends the data, and returns the bytes that the stream has taken in all.
  int Finish();

 private:
  void FlushBuffer();

  CIoCallbacks& stream_;
  bool ascii85_;
  size_t capacity_;
  std::vector<uint8_t> buffer_;
  uint32_t accumulator_ = 0;
  int pendingBits_ = 0;
  int written_ = 0;
};

class BandCoder {
 public:
  BandCoder(PicCoderType type, int width, BitSink& sink);

  void AddRow(std::span<const uint8_t> row);
  void Finish();

 private:
  void PutRuns();
  void PutRowAgainstReference();

  PicCoderType type_;
  int width_;
  BitSink& sink_;
  // Where each run ends, that is the columns at which the colour changes. A row starts with a white run, if need be an
  // empty one.
  std::vector<int> changes_;
  std::vector<int> reference_;  // Of the row above.
};

}  // namespace lumorix
