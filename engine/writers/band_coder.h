// Codes rows of packed pixels (1 is ink, the leftmost pixel in a byte's top bit) as CCITT fax codes, PackBits or plain
// rows. One band is coded by itself, so that it can be decoded without any other.
//
// A coder is a set of stages, chosen once per picture by Enc_CoderStages: a band begins and ends, each row is handed on
// either as runs (white first, alternating) ending with the row end, or whole to a row coder.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/pool_allocator.h"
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
  // Forgets bits that are not yet written.
  void ResetBits();
  int PendingBits() const { return pendingBits_; }

  // Ends the data, and returns the bytes that the stream has taken in all.
  int Finish();

 private:
  void FlushBuffer();

  CIoCallbacks& stream_;
  bool ascii85_;
  size_t capacity_;
  PoolVector<uint8_t> buffer_;
  uint32_t accumulator_ = 0;
  int pendingBits_ = 0;
  int written_ = 0;
};

// The state of one band's coding.
struct BandCoder {
  BandCoder(BitSink& bandSink, int rowWidth) : sink(bandSink), width(rowWidth) {}

  BitSink& sink;
  int width;        // Pixels of an output row.
  int padding = 0;  // Bytes after each plain row.
  uint8_t padByte = 0;

  bool bandStartPending = true;

  // Plain rows rebuilt from runs: the byte being filled, the colour of the run now open and how many of the byte's
  // bits lie before it.
  uint8_t currentByte = 0;
  uint8_t colourByte = 0;
  int bitsInByte = 0;

  // Two dimensional coding: the columns at which the colour changes, on the row being coded and the row above.
  PoolVector<int> codingLine;
  PoolVector<int> referenceLine;
  int position = 0;  // The end of the runs added to the coding line.
};

using BandStage = void (*)(BandCoder&);
using RunStage = void (*)(BandCoder&, bool black, int length);
using RowStage = void (*)(BandCoder&, std::span<const uint8_t> row);

// Null where the coder has no such stage. A coder has either `run` or `rowCoder`, or neither for plain rows.
struct PicCoderStages {
  BandStage bandBegin = nullptr;
  RunStage run = nullptr;
  BandStage rowEnd = nullptr;
  BandStage bandEnd = nullptr;
  BandStage bandStart = nullptr;  // Before the band's first run.
  RowStage rowCoder = nullptr;
};

// `packFlag` as in PicInfo.
PicCoderStages Enc_CoderStages(PicCoderType type, bool packFlag);

// Runs from rows: a 1-bit packed row of `width` pixels, or one sample of 0 (white) or more (ink) a byte.
void Enc_RunsFromPackedRow(const PicCoderStages& stages, BandCoder& band, std::span<const uint8_t> row);
void Enc_RunsFromSamples(const PicCoderStages& stages, BandCoder& band, std::span<const uint8_t> samples);

// Bits: the last byte is filled with zero bits.
void Enc_ResetBitCount(BandCoder& band);
void Enc_FlushBits(BandCoder& band);

// One dimensional codes.
void Enc_PutRunCode(BandCoder& band, bool black, int length);
void Enc_PutEol(BandCoder& band);
// The end-of-line code ends with a byte.
void Enc_PutAlignedEol(BandCoder& band);
// An end-of-line code after four zero bits.
void Enc_PutFilledEol(BandCoder& band);

// Two dimensional codes; the first row of a band is coded against a white one.
void Enc_G4BeginBand(BandCoder& band);
void Enc_G4AddRun(BandCoder& band, bool black, int length);
void Enc_G4EncodeRow(BandCoder& band);
void Enc_G4EndBand(BandCoder& band);

// Plain rows from runs, each followed by its padding.
void Enc_BitsBeginRow(BandCoder& band);
void Enc_BitsAddRun(BandCoder& band, bool black, int length);
void Enc_BitsEndRow(BandCoder& band);

// PackBits, a row by itself. `literalStart` is where the bytes begin that no packet has taken.
void Enc_PackBitsRow(BandCoder& band, std::span<const uint8_t> row);
void Enc_PackBitsTail(BandCoder& band, std::span<const uint8_t> row, size_t literalStart);

}  // namespace lumorix
