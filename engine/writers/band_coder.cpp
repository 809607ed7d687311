/*
 * Turns pixel rows into runs, or takes them whole, and codes them into a BitSink, which buffers
 * the bytes and writes them to a stream, as ASCII85 if asked. Enc_CoderStages picks the stage
 * functions; the two Enc_RunsFrom functions call bandStart, run and rowEnd, while bandBegin and
 * bandEnd are left to the caller. The stages share one BandCoder, and G4 codes each row against
 * the one before, so rows must come in order. Enc_InitRunTables has to run before
 * Enc_RunsFromPackedRow.
 */
#include "engine/writers/band_coder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <utility>

#include "engine/core/pool_allocator.h"
#include "engine/core/stream.h"

namespace lumorix {
namespace {

constexpr int kAscii85GroupBytes = 4;
constexpr int kAscii85GroupCharacters = 5;
constexpr uint8_t kWhiteByte = 0x00;

// The first run of ink in a byte; positions count from the top bit.
struct ByteRun {
  uint8_t first;
  uint8_t last;
  uint8_t rest;  // The byte without the run.
};

struct {
  bool built = false;
  ByteRun byByte[256] = {};
} runTables;

// A row's band starts with its first run.
void BeginRuns(const PicCoderStages& stages, BandCoder& band) {
  // The flag is cleared on the first row even without a bandStart stage, and only a new BandCoder
  // sets it again.
  if (!std::exchange(band.bandStartPending, false) || !stages.bandStart) return;
  stages.bandStart(band);
}

void EndRuns(const PicCoderStages& stages, BandCoder& band) {
  if (stages.rowEnd) stages.rowEnd(band);
}

// A change at column `index` of a line, or the end of the row for the changes that the line lacks.
int ChangeAt(const BandCoder& band, const PoolVector<int>& line, size_t index) {
  return index < line.size() ? line[index] : band.width;
}

constexpr size_t kLongestPacket = 128;

void PutLiteralPackets(BitSink& sink, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t count = std::min(bytes.size(), kLongestPacket);
    sink.PutByte(static_cast<uint8_t>(count - 1));
    sink.PutBytes(bytes.first(count));
    bytes = bytes.subspan(count);
  }
}

}  // namespace

// For 0x6C (01101100) first is 1, last is 2 and rest is 0x0C, which is looked up next to find the
// second run.
void Enc_InitRunTables() {
  if (runTables.built) return;
  runTables.byByte[0] = {8, 8, 0};
  for (unsigned byte = 1; byte < std::size(runTables.byByte); ++byte) {
    const int first = std::countl_zero(static_cast<uint8_t>(byte));
    const int end = first + std::countl_one(static_cast<uint8_t>(byte << first));
    runTables.byByte[byte] = {static_cast<uint8_t>(first), static_cast<uint8_t>(end - 1),
                              static_cast<uint8_t>(byte & (0xFF >> end))};
  }
  runTables.built = true;
}

void Enc_ResetRunTables() { runTables.built = false; }

// Returns the number of characters. A last group of n bytes is filled up with zeros and gives n +
// 1 characters: the single byte 0x01 becomes "!<".
int Enc_Ascii85(const uint8_t* bytes, char* characters, int byteCount) {
  char* out = characters;
  for (int at = 0; at < byteCount; at += kAscii85GroupBytes) {
    const int taken = std::min(byteCount - at, kAscii85GroupBytes);
    uint32_t group = 0;
    for (int i = 0; i < kAscii85GroupBytes; ++i) group = group << 8 | (i < taken ? bytes[at + i] : 0);
    // Only a full group may become 'z', which stands for four zero bytes; a lone zero byte gives
    // "!!".
    if (group == 0 && taken == kAscii85GroupBytes) {
      *out++ = 'z';
      continue;
    }
    char digits[kAscii85GroupCharacters];
    for (int i = kAscii85GroupCharacters - 1; i >= 0; --i, group /= 85) digits[i] = static_cast<char>('!' + group % 85);
    out = std::copy_n(digits, taken + 1, out);
  }
  return static_cast<int>(out - characters);
}

// With ASCII85 the buffer holds whole groups, so that only the last flush can end within one.
BitSink::BitSink(CIoCallbacks& stream, int bufferSize, bool ascii85)
    : stream_(stream),
      ascii85_(ascii85),
      capacity_(ascii85 ? std::max(bufferSize / kAscii85GroupCharacters, 1) * kAscii85GroupBytes
                        : std::max(bufferSize, 1)) {}

// A bufferSize of 64 with ASCII85 gives a capacity of 48 bytes, at most 60 characters once coded.
void BitSink::PutByte(uint8_t byte) {
  buffer_.push_back(byte);
  if (buffer_.size() == capacity_) FlushBuffer();
}

void BitSink::PutBytes(std::span<const uint8_t> bytes) {
  for (const uint8_t byte : bytes) PutByte(byte);
}

// Bits above count must be zero, or they would alter those still pending. With 3 bits pending, a
// 13-bit code completes two bytes. Bits already written stay in the accumulator, but the cast
// drops them.
void BitSink::PutBits(uint32_t bits, int count) {
  accumulator_ = accumulator_ << count | bits;
  for (pendingBits_ += count; pendingBits_ >= 8; pendingBits_ -= 8) {
    PutByte(static_cast<uint8_t>(accumulator_ >> (pendingBits_ - 8)));
  }
}

void BitSink::ResetBits() {
  accumulator_ = 0;
  pendingBits_ = 0;
}

void BitSink::FlushBuffer() {
  if (buffer_.empty()) return;
  const int count = static_cast<int>(buffer_.size());
  if (ascii85_) {
    // Room for five characters per group, with one group more for an incomplete end.
    PoolVector<char> text((buffer_.size() / kAscii85GroupBytes + 1) * kAscii85GroupCharacters);
    written_ += stream_.Write(text.data(), 1, Enc_Ascii85(buffer_.data(), text.data(), count));
  } else {
    written_ += stream_.Write(buffer_.data(), 1, count);
  }
  buffer_.clear();
}

// Pending bits are not written here, so the coder's last stage must have flushed them.
int BitSink::Finish() {
  FlushBuffer();
  if (ascii85_) written_ += stream_.Write("~>", 1, 2);
  return written_;
}

PicCoderStages Enc_CoderStages(PicCoderType type, bool packFlag) {
  using enum PicCoderType;
  const auto runCoder = [](BandStage begin, RunStage run, BandStage rowEnd, BandStage bandEnd, BandStage bandStart) {
    return PicCoderStages{begin, run, rowEnd, bandEnd, bandStart, nullptr};
  };
  if (type == kRaw) return {};
  // packFlag overrides every type but kRaw and gives plain rows rebuilt from runs.
  if (packFlag) return runCoder(Enc_BitsBeginRow, Enc_BitsAddRun, Enc_BitsEndRow, nullptr, nullptr);
  switch (type) {
    case kModifiedHuffman: return runCoder(Enc_ResetBitCount, Enc_PutRunCode, Enc_FlushBits, nullptr, nullptr);
    // Rows follow each other without alignment, so the last bits wait for bandEnd. The coders
    // without a bandEnd finish each row on a whole byte.
    case kT4: return runCoder(Enc_ResetBitCount, Enc_PutRunCode, Enc_PutEol, Enc_FlushBits, Enc_PutEol);
    case kT4AlignedEol:
      return runCoder(Enc_ResetBitCount, Enc_PutRunCode, Enc_PutAlignedEol, nullptr, Enc_PutFilledEol);
    case kT6: return runCoder(Enc_G4BeginBand, Enc_G4AddRun, Enc_G4EncodeRow, Enc_G4EndBand, nullptr);
    case kPackBits: return PicCoderStages{nullptr, nullptr, nullptr, nullptr, nullptr, Enc_PackBitsRow};
    default: return {};
  }
}

// Ink is held back until a gap follows, as it may go on in the next byte. With a width of 16, the
// bytes 0x0F 0xF0 give white 4, ink 8, white 4.
void Enc_RunsFromPackedRow(const PicCoderStages& stages, BandCoder& band, std::span<const uint8_t> row) {
  BeginRuns(stages, band);
  const int width = band.width;
  int inkStart = 0;  // The run of ink not yet handed on, empty while inkEnd is 0.
  int inkEnd = 0;
  int handedOn = 0;  // Pixels.
  const auto handOnInk = [&] {
    // This run has length 0 when the row starts with ink, which keeps white first.
    stages.run(band, false, inkStart - handedOn);
    stages.run(band, true, inkEnd - inkStart);
    handedOn = inkEnd;
  };
  for (int x = 0; x < width; x += 8) {
    for (uint8_t bits = row[x / 8]; bits != 0; bits = runTables.byByte[bits].rest) {
      const int start = x + runTables.byByte[bits].first;
      // Bits beyond the width in the last byte are not pixels.
      if (start >= width) break;
      const int end = std::min(x + runTables.byByte[bits].last + 1, width);
      // Ink that goes on from the byte before lengthens the run.
      if (inkEnd == 0 || start != inkEnd) {
        if (inkEnd != 0) handOnInk();
        inkStart = start;
      }
      inkEnd = end;
    }
  }
  if (inkEnd != 0) handOnInk();
  // Ink that reaches the row's end gets no white run after it. A row of width 0 still yields one
  // empty white run.
  if (handedOn < width || handedOn == 0) stages.run(band, false, width - handedOn);
  EndRuns(stages, band);
}

// Samples 1, 1, 0 give white 0, ink 2, white 1.
void Enc_RunsFromSamples(const PicCoderStages& stages, BandCoder& band, std::span<const uint8_t> samples) {
  BeginRuns(stages, band);
  bool black = false;
  int length = 0;
  for (const uint8_t sample : samples.first(band.width)) {
    if ((sample != 0) != black) {
      stages.run(band, black, length);
      black = !black;
      length = 0;
    }
    ++length;
  }
  stages.run(band, black, length);
  EndRuns(stages, band);
}

void Enc_ResetBitCount(BandCoder& band) { band.sink.ResetBits(); }

void Enc_FlushBits(BandCoder& band) {
  // With 3 bits pending, -3 & 7 adds 5 zero bits; with none pending it adds none.
  band.sink.PutBits(0, -band.sink.PendingBits() & 7);
  band.sink.ResetBits();
}

void Enc_PutRunCode(BandCoder& band, bool black, int length) {
  for (; length >= kFaxLongestMakeUp; length -= kFaxLongestMakeUp) {
    band.sink.PutCode(Fax_RunCode(black, kFaxLongestMakeUp));
  }
  const int rest = length % kFaxMakeUpStep;
  if (length > rest) band.sink.PutCode(Fax_RunCode(black, length - rest));
  // The terminating code is put even for a rest of 0, since it is what ends the run. With T.4's
  // step of 64, a run of 200 is coded as 192 and 8.
  band.sink.PutCode(Fax_RunCode(black, rest));
}

void Enc_PutEol(BandCoder& band) { band.sink.PutCode(kFaxEndOfLine); }

// Zero bits in front of the code's last bit make it end with a byte.
void Enc_PutAlignedEol(BandCoder& band) {
  // With 3 bits pending and T.4's 12-bit code, one zero bit makes 16. The flush below then has
  // nothing left to fill.
  band.sink.PutBits(0, -(band.sink.PendingBits() + kFaxEndOfLine.length) & 7);
  Enc_PutEol(band);
  Enc_FlushBits(band);
}

void Enc_PutFilledEol(BandCoder& band) {
  // Together with the 12 bits of the code this makes two whole bytes.
  constexpr int kFillBits = 4;
  band.sink.PutBits(0, kFillBits);
  Enc_PutEol(band);
}

// The row above the band's first is white: its changes all lie at the row's end.
void Enc_G4BeginBand(BandCoder& band) {
  constexpr int kWhiteRowChanges = 4;
  band.referenceLine.assign(kWhiteRowChanges, band.width);
  band.codingLine.clear();
  band.codingLine.reserve(band.width + 8);
  band.position = 0;
}

// The colour shows in the index instead, as runs alternate from white: lengths 0, 3, 5 store the
// changes 0, 3, 8.
void Enc_G4AddRun(BandCoder& band, bool /*black*/, int length) {
  band.position += length;
  band.codingLine.push_back(band.position);
}

// The names a0 to b2 are those of ITU-T T.6. A change with an even index is one from white to black.
void Enc_G4EncodeRow(BandCoder& band) {
  const int width = band.width;
  const PoolVector<int>& coding = band.codingLine;
  const PoolVector<int>& reference = band.referenceLine;
  band.codingLine.insert(band.codingLine.end(), 2, width);
  BitSink& sink = band.sink;
  size_t next = 0;
  size_t firstAbove = 0;  // The first change of the reference row right of a0.
  // Starting at -1 lets a change in column 0 count as right of a0. Under a white row of width 8,
  // the changes 2, 5, 8 give horizontal mode with white 2 and black 3, then a vertical code with
  // no shift.
  for (int a0 = -1; a0 < width;) {
    while (ChangeAt(band, reference, firstAbove) <= a0) ++firstAbove;
    // Moves on by one if needed, so that b1 changes to the same colour as a1: firstAbove 3 with
    // next 2 gives 4.
    const size_t above = firstAbove + ((firstAbove ^ next) & 1);
    const int a1 = ChangeAt(band, coding, next);
    const int b1 = ChangeAt(band, reference, above);
    const int b2 = ChangeAt(band, reference, above + 1);
    if (b2 < a1) {
      sink.PutCode(kFaxPassMode);
      // The colour goes on past b2, so next stays.
      a0 = b2;
    } else if (std::abs(a1 - b1) <= kFaxMaxVerticalShift) {
      sink.PutCode(kFaxVerticalModes[a1 - b1 + kFaxMaxVerticalShift]);
      a0 = a1;
      ++next;
    } else {
      const bool black = next % 2 != 0;
      const int a2 = ChangeAt(band, coding, next + 1);
      sink.PutCode(kFaxHorizontalMode);
      // The first run counts from column 0; from -1 it would be a pixel too long.
      Enc_PutRunCode(band, black, a1 - std::max(a0, 0));
      Enc_PutRunCode(band, !black, a2 - a1);
      a0 = a2;
      next += 2;
    }
  }
  // The coded row becomes the reference for the next one, so clearing must wait until after the
  // swap.
  band.codingLine.swap(band.referenceLine);
  band.codingLine.clear();
  band.position = 0;
}

// The end of the facsimile block is two end-of-line codes.
void Enc_G4EndBand(BandCoder& band) {
  Enc_PutEol(band);
  Enc_PutEol(band);
  Enc_FlushBits(band);
}

void Enc_BitsBeginRow(BandCoder& band) {
  band.bitsInByte = 0;
  band.currentByte = kWhiteByte;
  band.colourByte = kWhiteByte;
}

// Bits of currentByte from bitsInByte on already have the colour of the run to come. White 3
// leaves 0x1F; ink 7 then writes 0x1F and leaves 0xC0 with two bits used.
void Enc_BitsAddRun(BandCoder& band, bool /*black*/, int length) {
  for (band.bitsInByte += length; band.bitsInByte >= 8; band.bitsInByte -= 8) {
    band.sink.PutByte(band.currentByte);
    band.currentByte = band.colourByte;
  }
  band.colourByte = static_cast<uint8_t>(~band.colourByte);
  band.currentByte ^= static_cast<uint8_t>(0xFF >> band.bitsInByte);
}

void Enc_BitsEndRow(BandCoder& band) {
  // The mask clears what was painted ahead for a run that never came.
  if (band.bitsInByte > 0) band.sink.PutByte(static_cast<uint8_t>(band.currentByte & (0xFF << (8 - band.bitsInByte))));
  for (int pad = 0; pad < band.padding; ++pad) band.sink.PutByte(band.padByte);
  Enc_BitsBeginRow(band);
}

// Two or more equal bytes form a repeat packet, and the bytes between go out as literals: 5 5 5 9
// becomes 0xFE 5, then 0x00 9.
void Enc_PackBitsRow(BandCoder& band, std::span<const uint8_t> row) {
  size_t literalStart = 0;
  for (size_t at = 0, copies = 0; at < row.size(); at += copies) {
    copies = 1;
    while (copies < kLongestPacket && at + copies < row.size() && row[at + copies] == row[at]) ++copies;
    if (copies == 1) continue;
    PutLiteralPackets(band.sink, row.subspan(literalStart, at - literalStart));
    // copies lies between 2 and 128 here, so the byte runs from 0xFF down to 0x81 and is never
    // 0x80, which PackBits gives no data.
    band.sink.PutByte(static_cast<uint8_t>(1 - copies));
    band.sink.PutByte(row[at]);
    literalStart = at + copies;
  }
  Enc_PackBitsTail(band, row, literalStart);
}

void Enc_PackBitsTail(BandCoder& band, std::span<const uint8_t> row, size_t literalStart) {
  // Writes nothing when a repeat packet ended the row.
  PutLiteralPackets(band.sink, row.subspan(literalStart));
}

}  // namespace lumorix
