#include "engine/writers/band_coder.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "engine/core/stream.h"

namespace lumorix {
namespace {

constexpr int kAscii85GroupBytes = 4;
constexpr int kAscii85GroupCharacters = 5;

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

void Enc_RunsFromPackedRow(std::span<const uint8_t> row, int width, std::vector<int>& changes) {
  changes.clear();
  for (int x = 0; x < width; x += 8) {
    for (uint8_t bits = row[x / 8]; bits != 0; bits = runTables.byByte[bits].rest) {
      const int start = x + runTables.byByte[bits].first;
      if (start >= width) break;
      const bool continuesRun = !changes.empty() && changes.back() == start;
      continuesRun ? changes.pop_back() : changes.push_back(start);
      changes.push_back(std::min(x + runTables.byByte[bits].last + 1, width));
    }
  }
  if (changes.empty() || changes.back() < width) changes.push_back(width);
}

void Enc_PutRunCode(BitSink& sink, bool black, int length) {
  for (; length >= kFaxLongestMakeUp; length -= kFaxLongestMakeUp) sink.PutCode(Fax_RunCode(black, kFaxLongestMakeUp));
  const int rest = length % kFaxMakeUpStep;
  if (length > rest) sink.PutCode(Fax_RunCode(black, length - rest));
  sink.PutCode(Fax_RunCode(black, rest));
}

// Zero bits in front make the code end with a byte.
void Enc_PutAlignedEol(BitSink& sink) {
  sink.PutBits(0, -(sink.PendingBits() + kFaxEndOfLine.length) & 7);
  sink.PutCode(kFaxEndOfLine);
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

void Enc_PackBitsRow(BitSink& sink, std::span<const uint8_t> row) {
  size_t literalStart = 0;
  for (size_t at = 0, copies = 0; at < row.size(); at += copies) {
    copies = 1;
    while (copies < kLongestPacket && at + copies < row.size() && row[at + copies] == row[at]) ++copies;
    if (copies == 1) continue;
    PutLiteralPackets(sink, row.subspan(literalStart, at - literalStart));
    sink.PutByte(static_cast<uint8_t>(1 - copies));
    sink.PutByte(row[at]);
    literalStart = at + copies;
  }
  PutLiteralPackets(sink, row.subspan(literalStart));
}

}  // namespace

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

int Enc_Ascii85(const uint8_t* bytes, char* characters, int byteCount) {
  char* out = characters;
  for (int at = 0; at < byteCount; at += kAscii85GroupBytes) {
    const int taken = std::min(byteCount - at, kAscii85GroupBytes);
    uint32_t group = 0;
    for (int i = 0; i < kAscii85GroupBytes; ++i) group = group << 8 | (i < taken ? bytes[at + i] : 0);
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

void BitSink::PutByte(uint8_t byte) {
  buffer_.push_back(byte);
  if (buffer_.size() == capacity_) FlushBuffer();
}

void BitSink::PutBytes(std::span<const uint8_t> bytes) {
  for (const uint8_t byte : bytes) PutByte(byte);
}

void BitSink::PutBits(uint32_t bits, int count) {
  accumulator_ = accumulator_ << count | bits;
  for (pendingBits_ += count; pendingBits_ >= 8; pendingBits_ -= 8) {
    PutByte(static_cast<uint8_t>(accumulator_ >> (pendingBits_ - 8)));
  }
}

void BitSink::FlushBits() { PutBits(0, -pendingBits_ & 7); }

void BitSink::FlushBuffer() {
  if (buffer_.empty()) return;
  const int count = static_cast<int>(buffer_.size());
  if (ascii85_) {
    std::vector<char> text((buffer_.size() / kAscii85GroupBytes + 1) * kAscii85GroupCharacters);
    written_ += stream_.Write(text.data(), 1, Enc_Ascii85(buffer_.data(), text.data(), count));
  } else {
    written_ += stream_.Write(buffer_.data(), 1, count);
  }
  buffer_.clear();
}

int BitSink::Finish() {
  FlushBuffer();
  if (ascii85_) written_ += stream_.Write("~>", 1, 2);
  return written_;
}

BandCoder::BandCoder(PicCoderType type, int width, BitSink& sink)
    : type_(type), width_(width), sink_(sink), reference_{width} {
  Enc_InitRunTables();
  if (type == PicCoderType::kT4) sink.PutCode(kFaxEndOfLine);
  if (type == PicCoderType::kT4AlignedEol) Enc_PutAlignedEol(sink);
}

void BandCoder::AddRow(std::span<const uint8_t> row) {
  if (Enc_WritesPlainRows(type_)) return sink_.PutBytes(row);
  if (type_ == PicCoderType::kPackBits) return Enc_PackBitsRow(sink_, row);

  Enc_RunsFromPackedRow(row, width_, changes_);
  if (type_ == PicCoderType::kT6) return PutRowAgainstReference();
  PutRuns();
  if (type_ == PicCoderType::kModifiedHuffman) sink_.FlushBits();
  if (type_ == PicCoderType::kT4) sink_.PutCode(kFaxEndOfLine);
  if (type_ == PicCoderType::kT4AlignedEol) Enc_PutAlignedEol(sink_);
}

void BandCoder::Finish() {
  if (type_ == PicCoderType::kT6) {
    sink_.PutCode(kFaxEndOfLine);
    sink_.PutCode(kFaxEndOfLine);
  }
  sink_.FlushBits();
}

void BandCoder::PutRuns() {
  int start = 0;
  bool black = false;
  for (const int end : changes_) {
    Enc_PutRunCode(sink_, black, end - start);
    start = end;
    black = !black;
  }
}

// The names a0 to b2 are those of ITU-T T.6. A change with an even index is one from white to black.
void BandCoder::PutRowAgainstReference() {
  const auto changeAt = [this](const std::vector<int>& row, size_t index) {
    return index < row.size() ? row[index] : width_;
  };
  size_t next = 0;
  size_t firstAbove = 0;  // The first change of the reference row right of a0.
  for (int a0 = -1; a0 < width_;) {
    while (changeAt(reference_, firstAbove) <= a0) ++firstAbove;
    const size_t above = firstAbove + ((firstAbove ^ next) & 1);
    const int a1 = changeAt(changes_, next);
    const int b1 = changeAt(reference_, above);
    const int b2 = changeAt(reference_, above + 1);
    if (b2 < a1) {
      sink_.PutCode(kFaxPassMode);
      a0 = b2;
    } else if (std::abs(a1 - b1) <= kFaxMaxVerticalShift) {
      sink_.PutCode(kFaxVerticalModes[a1 - b1 + kFaxMaxVerticalShift]);
      a0 = a1;
      ++next;
    } else {
      const bool black = next % 2 != 0;
      const int a2 = changeAt(changes_, next + 1);
      sink_.PutCode(kFaxHorizontalMode);
      Enc_PutRunCode(sink_, black, a1 - std::max(a0, 0));
      Enc_PutRunCode(sink_, !black, a2 - a1);
      a0 = a2;
      next += 2;
    }
  }
  changes_.swap(reference_);
}

}  // namespace lumorix
