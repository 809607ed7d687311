#include "engine/page/fax_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "engine/bitmap/bit_row.h"
#include "engine/core/stream.h"
#include "engine/page/fax_codes.h"

namespace lumorix {
namespace {

// The bytes from the start of the row in hand to the last one read.
struct FaxInput {
  const CIoCallbacks* stream = nullptr;
  PoolId pool = kNoPool;
  uint8_t* bytes = nullptr;
  int64_t capacity = 0;
  int64_t size = 0;
  int readSize = 0;
  int64_t rowStart = 0;  // In bits, like position.
  int64_t position = 0;
  bool outOfMemory = false;

  int64_t BitsLeft() const { return 8 * size - position; }
};

// The columns at which a row changes colour, from white; even entries begin black runs.
struct ColourChanges {
  int* columns = nullptr;
  int count = 0;
};

}  // namespace

struct FaxDecoder {
  Compression coding = Compression::kModifiedHuffman;
  int width = 0;
  FaxInput input;
  ColourChanges current;
  ColourChanges reference;  // Of the row above.
  int runsInRow = 0;
  bool oneDimensionalRow = true;
  int badRows = 0;
  int badRowLimit = 0;
};

namespace {

constexpr int kEndOfLineZeros = 11;
// Entries that follow a row's changes, so that the next two of either colour always exist.
constexpr int kSentinels = 3;
// A row has at most one run a pixel, and a few empty ones at its ends.
constexpr int kSpareRuns = 4;

enum class Decoded {
  kOk,
  kEndOfLine,  // Its zeros lie ahead, not yet consumed.
  kInvalid,
  kBackwards,  // A colour change left of the one before.
  kStarved,
  kEndOfData,
};

// --- Run tables, indexed by the next kFaxLongestCode bits ---

struct RunEntry {
  uint16_t run : 12 = 0;
  uint16_t length : 4 = 0;  // 0 where no code begins like this.
};
using RunTable = std::array<RunEntry, 1 << kFaxLongestCode>;

constexpr RunTable BuildRunTable(bool black) {
  RunTable table;
  for (int run = 0; run <= kFaxLongestMakeUp; run += run < kFaxMakeUpStep ? 1 : kFaxMakeUpStep) {
    const FaxCode code = Fax_RunCode(black, run);
    const int freeBits = kFaxLongestCode - code.length;
    std::fill_n(table.begin() + (code.bits << freeBits), 1 << freeBits,
                RunEntry{static_cast<uint16_t>(run), code.length});
  }
  return table;
}

constexpr RunTable kWhiteRuns = BuildRunTable(false);
constexpr RunTable kBlackRuns = BuildRunTable(true);

// --- Bits ---

// Drops the bytes of finished rows, and grows the buffer when a row's input is longer than any sound row's.
bool MakeRoom(FaxInput& input) {
  const int64_t finished = input.rowStart / 8;
  const int64_t kept = input.size - finished;
  uint8_t* const old = input.bytes;
  if (kept + input.readSize > input.capacity) {
    auto* const grown = static_cast<uint8_t*>(Pool_AllocSize(input.pool, 2 * input.capacity));
    input.outOfMemory = grown == nullptr;
    if (input.outOfMemory) return false;
    input.bytes = grown;
    input.capacity *= 2;
  }
  std::memmove(input.bytes, old + finished, static_cast<size_t>(kept));
  if (input.bytes != old) Pool_Free(old);
  input.size = kept;
  input.rowStart -= 8 * finished;
  input.position -= 8 * finished;
  return true;
}

bool Refill(FaxInput& input) {
  if (input.size + input.readSize > input.capacity && !MakeRoom(input)) return false;
  uint8_t* const end = input.bytes + input.size;
  const int count = input.stream->Read(end, 1, input.readSize);
  if (count <= 0) return false;
  if (Page_IsBitReversing()) Page_ReverseBits(end, end + count);
  input.size += count;
  return true;
}

// The next kFaxLongestCode bits, with zeros for those that have not arrived.
unsigned PeekBits(FaxInput& input) {
  while (input.BitsLeft() < kFaxLongestCode && Refill(input)) {
  }
  constexpr int kWindowBytes = 3;
  unsigned window = 0;
  for (int64_t i = input.position / 8; i < input.position / 8 + kWindowBytes; ++i) {
    window = window << 8 | (i < input.size ? input.bytes[i] : 0);
  }
  return (window >> (8 * kWindowBytes - kFaxLongestCode - input.position % 8)) & ((1U << kFaxLongestCode) - 1);
}

int LeadingZeros(unsigned peeked) { return kFaxLongestCode - static_cast<int>(std::bit_width(peeked)); }

Decoded Fax_ConsumeBits(FaxInput& input, int count) {
  if (input.BitsLeft() < count) return Decoded::kStarved;
  input.position += count;
  return Decoded::kOk;
}

// The next `count` bits, at most kFaxLongestCode of them, first bit highest.
Decoded Fax_ReadBits(FaxInput& input, int count, unsigned& bits) {
  bits = PeekBits(input) >> (kFaxLongestCode - count);
  return Fax_ConsumeBits(input, count);
}

// Skips to the bit after the next 1 and counts the zeros on the way.
Decoded Fax_NextOneBit(FaxInput& input, int64_t& zeros) {
  for (zeros = 0;;) {
    const unsigned peeked = PeekBits(input);
    zeros += LeadingZeros(peeked);
    if (peeked != 0) return Fax_ConsumeBits(input, LeadingZeros(peeked) + 1);
    if (Fax_ConsumeBits(input, kFaxLongestCode) != Decoded::kOk) return Decoded::kStarved;
  }
}

// Skips past the next end-of-line code and, where the coding has one, the tag that tells how the next row is coded.
Decoded Fax_FindEol(FaxDecoder& decoder) {
  for (int64_t zeros = 0; zeros < kEndOfLineZeros;) {
    if (Fax_NextOneBit(decoder.input, zeros) != Decoded::kOk) return Decoded::kStarved;
  }
  if (decoder.coding != Compression::kT4TwoDimensional) return Decoded::kOk;
  unsigned tag = 0;
  if (Fax_ReadBits(decoder.input, 1, tag) != Decoded::kOk) return Decoded::kStarved;
  decoder.oneDimensionalRow = tag == 1;
  return Decoded::kOk;
}

// What bits that begin no run or mode code are.
Decoded ExplainUnknownCode(const FaxInput& input, unsigned peeked) {
  if (input.BitsLeft() < kFaxLongestCode && input.BitsLeft() <= LeadingZeros(peeked)) return Decoded::kStarved;
  return LeadingZeros(peeked) >= kEndOfLineZeros ? Decoded::kEndOfLine : Decoded::kInvalid;
}

// --- Rows ---

bool HasReferenceRows(const FaxDecoder& decoder) {
  return decoder.coding == Compression::kT4TwoDimensional || decoder.coding == Compression::kT6;
}

// Ends the current run at `column`. Two changes in one column cancel.
Decoded ChangeColour(FaxDecoder& decoder, int column) {
  if (column > decoder.width) return Decoded::kInvalid;
  if (HasReferenceRows(decoder) && ++decoder.runsInRow > decoder.width + kSpareRuns) return Decoded::kInvalid;
  ColourChanges& changes = decoder.current;
  if (changes.count > 0 && changes.columns[changes.count - 1] == column) {
    --changes.count;
  } else {
    changes.columns[changes.count++] = column;
  }
  return Decoded::kOk;
}

const RunTable& RunsOfCurrentColour(const FaxDecoder& decoder) {
  return decoder.current.count % 2 == 0 ? kWhiteRuns : kBlackRuns;
}

// Decodes one run of the current colour, which starts at `column`, and moves `column` to its end. `lookUp` finds the
// code that begins the peeked bits; its length is 0 where none does.
Decoded DecodeRun(FaxDecoder& decoder, int& column, RunEntry (*lookUp)(const RunTable& table, unsigned peeked)) {
  const RunTable& table = RunsOfCurrentColour(decoder);
  while (column <= decoder.width) {
    const unsigned peeked = PeekBits(decoder.input);
    const RunEntry entry = lookUp(table, peeked);
    if (entry.length == 0) return ExplainUnknownCode(decoder.input, peeked);
    if (Fax_ConsumeBits(decoder.input, entry.length) != Decoded::kOk) return Decoded::kStarved;
    column += entry.run;
    if (entry.run < kFaxMakeUpStep) break;
  }
  return ChangeColour(decoder, column);
}

// By the whole of the longest code's bits at once.
Decoded Page_DecodeFaxRun(FaxDecoder& decoder, int& column) {
  return DecodeRun(decoder, column, [](const RunTable& table, unsigned peeked) { return table[peeked]; });
}

// By the zeros in front of the code's first 1 bit, which choose the part of the colour's table that the bits after it
// index. No run code has more than seven such zeros; eleven or more begin an end-of-line code.
Decoded Fax_DecodeRunByZeros(FaxDecoder& decoder, int& column) {
  return DecodeRun(decoder, column, [](const RunTable& table, unsigned peeked) {
    constexpr int kMostZerosOfARunCode = 7;
    const int zeros = LeadingZeros(peeked);
    if (zeros > kMostZerosOfARunCode) return RunEntry{};
    const int bitsAfterTheOne = kFaxLongestCode - 1 - zeros;
    const auto codesWithTheseZeros =
        std::span(table).subspan(size_t{1} << bitsAfterTheOne, size_t{1} << bitsAfterTheOne);
    return codesWithTheseZeros[peeked & ((1U << bitsAfterTheOne) - 1)];
  });
}

// The one-dimensional rows among two-dimensional ones are decoded as the runs of horizontal mode are.
Decoded DecodeRow1D(FaxDecoder& decoder) {
  const auto decodeRun = HasReferenceRows(decoder) ? Fax_DecodeRunByZeros : Page_DecodeFaxRun;
  Decoded result = Decoded::kOk;
  for (int column = 0; column < decoder.width && result == Decoded::kOk;) result = decodeRun(decoder, column);
  return result;
}

bool BeginsWith(unsigned peeked, FaxCode code) { return peeked >> (kFaxLongestCode - code.length) == code.bits; }

// Moves `index` to the first change of the row above that lies right of `column` and ends a run of the current colour.
void FindChangeAbove(const FaxDecoder& decoder, int column, int& index) {
  const int* const above = decoder.reference.columns;
  while (index > 0 && above[index - 1] > column) --index;
  while (above[index] <= column) ++index;
  if (index % 2 != decoder.current.count % 2) ++index;
}

// Decodes one mode code and moves `column`, which is -1 at the row's start, past what it describes.
Decoded DecodeMode(FaxDecoder& decoder, int& column, const int* changeAbove) {
  FaxInput& input = decoder.input;
  const unsigned peeked = PeekBits(input);
  for (int shift = -kFaxMaxVerticalShift; shift <= kFaxMaxVerticalShift; ++shift) {
    const FaxCode code = kFaxVerticalModes[shift + kFaxMaxVerticalShift];
    if (!BeginsWith(peeked, code)) continue;
    if (Fax_ConsumeBits(input, code.length) != Decoded::kOk) return Decoded::kStarved;
    if (changeAbove[0] + shift < std::max(column, 0)) return Decoded::kBackwards;
    column = changeAbove[0] + shift;
    return ChangeColour(decoder, column);
  }
  if (BeginsWith(peeked, kFaxPassMode)) {
    column = changeAbove[1];
    return Fax_ConsumeBits(input, kFaxPassMode.length);
  }
  if (!BeginsWith(peeked, kFaxHorizontalMode)) return ExplainUnknownCode(input, peeked);
  column = std::max(column, 0);
  Decoded result = Fax_ConsumeBits(input, kFaxHorizontalMode.length);
  for (int run = 0; run < 2 && result == Decoded::kOk; ++run) result = Fax_DecodeRunByZeros(decoder, column);
  return result;
}

Decoded Fax_DecodeRow2D(FaxDecoder& decoder) {
  Decoded result = Decoded::kOk;
  for (int column = -1, index = 0; column < decoder.width && result == Decoded::kOk;) {
    FindChangeAbove(decoder, column, index);
    result = DecodeMode(decoder, column, decoder.reference.columns + index);
  }
  return result;
}

// Passes the end-of-line codes in front of a row. In Group 4 such a code ends the data, but only once its zeros have
// arrived: the bits that have not are no code yet.
Decoded SkipToRowData(FaxDecoder& decoder) {
  while (LeadingZeros(PeekBits(decoder.input)) >= kEndOfLineZeros) {
    if (decoder.coding == Compression::kT6) {
      return decoder.input.BitsLeft() >= kEndOfLineZeros ? Decoded::kEndOfData : Decoded::kStarved;
    }
    if (Fax_FindEol(decoder) != Decoded::kOk) return Decoded::kStarved;
    decoder.input.rowStart = decoder.input.position;
  }
  return Decoded::kOk;
}

// Makes the current row the one above the next.
void AdvanceReference(FaxDecoder& decoder) {
  std::swap(decoder.current, decoder.reference);
  std::fill_n(decoder.reference.columns + decoder.reference.count, kSentinels, decoder.width);
}

void PaintRow(const ColourChanges& changes, int width, uint8_t* row) {
  std::memset(row, 0, (width + 7) / 8);
  for (int i = 0; i < changes.count; i += 2) {
    const int end = i + 1 < changes.count ? changes.columns[i + 1] : width;
    if (changes.columns[i] < end) Bmp_SetBitRange(row, changes.columns[i], end - 1);
  }
}

// Skips to the next row that can be decoded on its own and repeats the row above in place of the damaged one.
FaxRowResult Fax_RecoverRow(FaxDecoder& decoder, uint8_t* row, const uint8_t* rowAbove) {
  const bool hasEndOfLineCodes = decoder.coding != Compression::kModifiedHuffman && decoder.coding != Compression::kT6;
  if (!hasEndOfLineCodes || decoder.badRows >= decoder.badRowLimit) return FaxRowResult::kFailed;
  do {
    if (Fax_FindEol(decoder) != Decoded::kOk) return FaxRowResult::kNoInput;
  } while (!decoder.oneDimensionalRow);
  ++decoder.badRows;
  const size_t rowBytes = (decoder.width + 7) / 8;
  rowAbove != nullptr ? std::memcpy(row, rowAbove, rowBytes) : std::memset(row, 0, rowBytes);
  return FaxRowResult::kWritten;
}

FaxRowResult DecodeRowData(FaxDecoder& decoder, uint8_t* row, const uint8_t* rowAbove) {
  decoder.current.count = 0;
  decoder.runsInRow = 0;
  const Decoded result = decoder.oneDimensionalRow ? DecodeRow1D(decoder) : Fax_DecodeRow2D(decoder);
  if (result == Decoded::kStarved) return FaxRowResult::kNoInput;
  if (result == Decoded::kBackwards) return FaxRowResult::kFailed;
  if (result != Decoded::kOk) return Fax_RecoverRow(decoder, row, rowAbove);
  PaintRow(decoder.current, decoder.width, row);
  AdvanceReference(decoder);
  if (decoder.coding == Compression::kModifiedHuffman) decoder.input.position = (decoder.input.position + 7) / 8 * 8;
  return FaxRowResult::kWritten;
}

}  // namespace

FaxDecoder* Fax_InitDecoder(Compression coding, int width, int imageRows, PoolId pool) {
  auto* const decoder = Pool_Construct<FaxDecoder>(Pool_AllocSize(pool, sizeof(FaxDecoder)));
  if (decoder == nullptr) return nullptr;
  decoder->coding = coding;
  decoder->width = width;
  decoder->badRowLimit = imageRows / 2;

  FaxInput& input = decoder->input;
  input.pool = pool;
  input.readSize = static_cast<int>(((int64_t{width} * kFaxLongestCode + 33) / 8 + 3) / 4 * 4);
  input.capacity = 3 * int64_t{input.readSize};
  input.bytes = static_cast<uint8_t*>(Pool_AllocSize(pool, input.capacity));
  const PoolSize listBytes = (PoolSize{width} + 1 + kSentinels) * PoolSize{sizeof(int)};
  decoder->current.columns = static_cast<int*>(Pool_AllocSize(pool, listBytes));
  decoder->reference.columns = static_cast<int*>(Pool_AllocSize(pool, listBytes));
  if (input.bytes == nullptr || decoder->current.columns == nullptr || decoder->reference.columns == nullptr) {
    Fax_FreeDecoder(decoder);
    return nullptr;
  }
  Fax_ResetDecoder(*decoder);
  return decoder;
}

void Fax_ResetDecoder(FaxDecoder& decoder) {
  decoder.input.size = 0;
  decoder.input.rowStart = 0;
  decoder.input.position = 0;
  decoder.current.count = 0;
  AdvanceReference(decoder);
  decoder.oneDimensionalRow = decoder.coding != Compression::kT6;
}

void Fax_FreeDecoder(FaxDecoder* decoder) {
  if (decoder == nullptr) return;
  Pool_Free(decoder->input.bytes);
  Pool_Free(decoder->current.columns);
  Pool_Free(decoder->reference.columns);
  Pool_Free(decoder);
}

FaxRowResult Fax_DecodeRow(FaxDecoder& decoder, const CIoCallbacks& stream, uint8_t* row, const uint8_t* rowAbove) {
  FaxInput& input = decoder.input;
  input.stream = &stream;
  const Decoded start = SkipToRowData(decoder);
  if (start == Decoded::kEndOfData) return FaxRowResult::kDataEnded;
  const bool oneDimensionalRow = decoder.oneDimensionalRow;
  const FaxRowResult result = start == Decoded::kOk ? DecodeRowData(decoder, row, rowAbove) : FaxRowResult::kNoInput;
  if (result != FaxRowResult::kNoInput) {
    input.rowStart = input.position;
    return result;
  }
  input.position = input.rowStart;
  decoder.oneDimensionalRow = oneDimensionalRow;
  return input.outOfMemory ? FaxRowResult::kFailed : result;
}

}  // namespace lumorix
