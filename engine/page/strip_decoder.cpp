/*
 * Decodes an image's coded bytes from a stream into an ImageBlock, over as many calls as it takes.
 * Page_DecodeImageStrip sets up on the first call and picks a worker by compression type; the
 * worker interprets the coding and leaves it to RowWriter to move the block's pointers and
 * counters. A row or run cut short by the input waits in the file-wide `state`, so only one image
 * can be in decoding at a time. The image's end and bad data both go through Page_EndImageDecode,
 * which clears that state.
 */
#include "engine/page/strip_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>

#include "engine/core/error_codes.h"
#include "engine/core/stream.h"
#include "engine/page/fax_decoder.h"

namespace lumorix {
namespace {

// Bit n moves to bit 7 - n, so 0x16 becomes 0x68. The loop counter is wider than a byte because a
// uint8_t would wrap after 255 and never end the loop.
constexpr std::array<uint8_t, 256> Page_BuildBitReverseTable() {
  std::array<uint8_t, 256> table = {};
  for (unsigned byte = 0; byte < table.size(); ++byte) {
    for (int bit = 0; bit < 8; ++bit) table[byte] |= static_cast<uint8_t>((byte >> bit & 1) << (7 - bit));
  }
  return table;
}
constexpr std::array<uint8_t, 256> kReversedBytes = Page_BuildBitReverseTable();

// What must survive from one call to the next.
struct State {
  bool reverseBits = false;
  int inputColumn = 0;  // The bytes of the input row that are done.
  int runLeft = 0;      // Bytes still due of the run in hand.
  bool runIsLiteral = false;
  std::optional<uint8_t> runByte;  // Of a repeating run, once it has arrived.
  uint8_t* endOfRows = nullptr;    // Of an image stored bottom row first.
  bool dataEnded = false;          // Before the last row, by the coding's own end code.
} state;

// One call's view of the block: puts input rows into stored rows, dropping what is too long and padding what is short.
class RowWriter {
 public:
  RowWriter(ImageBlock& block, const CIoCallbacks& stream, int inputBytesPerRow, int& rowsLeft, bool bottomUp)
      : block_(block), stream_(stream), inputBytesPerRow_(inputBytesPerRow), rowsLeft_(rowsLeft), bottomUp_(bottomUp) {}

  int produced() const { return produced_; }
  // With 10 stored and 12 input bytes a row, the block's last row brings bytesExpected to 0 while
  // 2 surplus bytes are still unread. The row stays wanted until FinishRow sets the column back to
  // 0, so that those bytes are taken from the stream too.
  bool WantsRow() const { return rowsLeft_ > 0 && block_.bytesExpected >= StoredRoom() && !IsBlockFull(); }
  int InputLeftInRow() const { return inputBytesPerRow_ - state.inputColumn; }

  std::optional<uint8_t> ReadByte() const {
    uint8_t byte = 0;
    return Read(&byte, 1) == 1 ? std::optional(byte) : std::nullopt;
  }

  std::optional<uint8_t> GetByte() const {
    const int byte = stream_.Getc();
    if (byte < 0) return std::nullopt;
    return state.reverseBits ? Page_ReversedByte(static_cast<uint8_t>(byte)) : static_cast<uint8_t>(byte);
  }

  // Returns how many of the bytes the stream had.
  int CopyFromStream(int count) {
    std::array<uint8_t, 64> surplus;
    int copied = 0;
    for (int received = 1; copied < count && received > 0; copied += received) {
      const int room = StoredRoom();
      received = room > 0 ? Read(block_.write, std::min(count - copied, room))
                          : Read(surplus.data(), std::min<int>(count - copied, surplus.size()));
      Advance(received);
    }
    return copied;
  }

  // With room for 2 bytes, a run of 5 writes 2, yet the column moves on by 5.
  void Repeat(uint8_t byte, int count) {
    std::memset(block_.write, byte, std::min(count, StoredRoom()));
    Advance(count);
  }

  // For bytes that are already in place.
  void Advance(int count) {
    // Worked out before the column moves, because StoredRoom depends on it.
    const int stored = std::min(count, StoredRoom());
    block_.write += stored;
    block_.bytesExpected -= stored;
    produced_ += stored;
    state.inputColumn += count;
  }

  void FinishRow() {
    Repeat(0, StoredRoom());
    // The padding has brought `write` to the end of this row; two rows back is the start of the
    // one that precedes it in memory.
    if (bottomUp_) block_.write -= 2 * block_.bytesPerRow;
    block_.read = block_.write;
    ++block_.rowsHeld;
    --rowsLeft_;
    state.inputColumn = 0;
  }

 private:
  int StoredRoom() const { return std::max(block_.bytesPerRow - state.inputColumn, 0); }
  bool IsBlockFull() const { return block_.bytesExpected <= 0 && state.inputColumn == 0; }

  int Read(uint8_t* buffer, int count) const {
    const int received = std::clamp(stream_.Read(buffer, 1, count), 0, count);
    if (state.reverseBits) Page_ReverseBits(buffer, buffer + received);
    return received;
  }

  ImageBlock& block_;
  const CIoCallbacks& stream_;
  int inputBytesPerRow_;
  int& rowsLeft_;
  bool bottomUp_;
  int produced_ = 0;
};

void StartRun(int length, bool literal, std::optional<uint8_t> byte = std::nullopt) {
  state.runLeft = length;
  state.runIsLiteral = literal;
  state.runByte = byte;
}

// The workers return false on bad data; running out of input is no failure.

bool CopyRawRows(RowWriter& rows) {
  while (rows.WantsRow()) {
    rows.CopyFromStream(rows.InputLeftInRow());
    if (rows.InputLeftInRow() > 0) break;
    rows.FinishRow();
  }
  return true;
}

bool Page_CopyRawStrip(RowWriter& rows) { return CopyRawRows(rows); }

// The writer of an image stored bottom row first moves up a row after each, from the block's last one.
bool Page_CopyRawStripBottomUp(RowWriter& rows) { return CopyRawRows(rows); }

// A control byte of 0 or more starts a literal run of its value plus 1, a negative one a repeat of
// 1 minus its value: 0x02 copies 3 bytes, 0xFE (-2) repeats the next byte 3 times. -128 is
// skipped. The input may stop between a control byte and its data, since the run is already in
// `state`.
bool Page_DecodePackBitsStrip(RowWriter& rows) {
  while (rows.WantsRow()) {
    // A run must end within its input row; a longer one fails before any of it is written.
    if (state.runLeft > rows.InputLeftInRow()) return false;
    if (rows.InputLeftInRow() == 0) {
      rows.FinishRow();
    } else if (state.runLeft > 0 && state.runIsLiteral) {
      state.runLeft -= rows.CopyFromStream(state.runLeft);
      if (state.runLeft > 0) break;
    } else if (const std::optional<uint8_t> byte = rows.ReadByte(); !byte) {
      break;
    } else if (state.runLeft > 0) {
      rows.Repeat(*byte, std::exchange(state.runLeft, 0));
    } else if (const auto control = static_cast<int8_t>(*byte); control != INT8_MIN) {
      StartRun(1 + std::abs(control), control >= 0);
    }
  }
  return true;
}

// Reads on until a run and its byte are known; false when the stream runs dry first.
bool ReadInvertedRun(const RowWriter& rows) {
  constexpr uint8_t kCountMark = 0xC0;
  while (!state.runByte || state.runLeft == 0) {
    const std::optional<uint8_t> byte = rows.GetByte();
    if (!byte) return false;
    const auto inverted = static_cast<uint8_t>(~*byte);
    // The byte after a count is the run's value even at 0xC0 or above. 0xC5 0x0F gives five bytes
    // of 0xF0, a lone 0x0F just one. A count of 0 still uses up its value byte, and the loop reads
    // on.
    const bool awaitsItsByte = !state.runIsLiteral && !state.runByte;
    if (awaitsItsByte) {
      state.runByte = inverted;
    } else if (*byte >= kCountMark) {
      StartRun(*byte - kCountMark, false);
    } else {
      StartRun(1, true, inverted);
    }
  }
  return true;
}

// Here a run may go on into the next row.
bool Page_DecodeInvertedRunStrip(RowWriter& rows) {
  while (rows.WantsRow()) {
    if (rows.InputLeftInRow() == 0) {
      rows.FinishRow();
      continue;
    }
    if (!ReadInvertedRun(rows)) break;
    // With 40 bytes due and 16 left in the row, 16 are written now and 24 wait for the next row.
    const int count = std::min(state.runLeft, rows.InputLeftInRow());
    rows.Repeat(*state.runByte, count);
    state.runLeft -= count;
  }
  return true;
}

bool Page_DecodeFaxStrip(RowWriter& rows, const ImageBlock& block, const CIoCallbacks& stream) {
  auto* const decoder = static_cast<FaxDecoder*>(block.rowSource);
  if (decoder == nullptr) return false;
  while (rows.WantsRow()) {
    const uint8_t* const rowAbove = block.write > block.data ? block.write - block.bytesPerRow : nullptr;
    const FaxRowResult result = Fax_DecodeRow(*decoder, stream, block.write, rowAbove);
    state.dataEnded = result == FaxRowResult::kDataEnded;
    if (result != FaxRowResult::kWritten) return result != FaxRowResult::kFailed;
    // The decoder has written the row in place, so only the counters move. A width of 1001 takes
    // 126 bytes; in a stored row of 128, FinishRow zeroes the other 2.
    rows.Advance((block.width + 7) / 8);
    rows.FinishRow();
  }
  return true;
}

bool IsFax(Compression type) { return type >= Compression::kModifiedHuffman && type <= Compression::kT6; }

void BeginImage(ImageBlock& block, Compression type, bool reverseBits, PoolId pool) {
  state = {};
  state.reverseBits = reverseBits;
  // A default State looks like a repeating run that awaits its byte, and ReadInvertedRun would
  // take the first code for a value. An empty literal run makes it read a code first.
  StartRun(0, true);
  if (IsFax(type)) block.rowSource = Fax_InitDecoder(type, block.width, block.bytesExpected / block.bytesPerRow, pool);
  if (type == Compression::kRawBottomUp) {
    state.endOfRows = block.data + block.bytesExpected;
    block.write = state.endOfRows - block.bytesPerRow;
  }
  block.read = block.write;
}

bool RunWorker(RowWriter& rows, const ImageBlock& block, Compression type, const CIoCallbacks& stream) {
  switch (type) {
    case Compression::kRaw:
    case Compression::kRawAlternative: return Page_CopyRawStrip(rows);
    case Compression::kRawBottomUp: return Page_CopyRawStripBottomUp(rows);
    case Compression::kPackBits: return Page_DecodePackBitsStrip(rows);
    case Compression::kInvertedRuns: return Page_DecodeInvertedRunStrip(rows);
    default: return IsFax(type) && Page_DecodeFaxStrip(rows, block, stream);
  }
}

}  // namespace

// Returns the bytes stored by this call, with padding but without dropped input, or
// kErrBadCompression.
int Page_DecodeImageStrip(ImageBlock& block, Compression type, int inputBytesPerRow, int& rowsLeft,
                          const CIoCallbacks& stream, bool reverseBits, PoolId pool) {
  if (block.decodePhase == DecodePhase::kFirstCallPending) BeginImage(block, type, reverseBits, pool);
  block.decodePhase = DecodePhase::kDecoding;
  RowWriter rows(block, stream, inputBytesPerRow, rowsLeft, type == Compression::kRawBottomUp);
  if (!RunWorker(rows, block, type, stream)) {
    Page_EndImageDecode(block, type, pool);
    return kErrBadCompression;
  }
  block.decodePhase = DecodePhase::kBetweenCalls;

  if (block.bytesExpected <= 0 && !block.moreBlocks) {
    // Leaves both pointers at the end of the rows, as after a top-down image. This has to precede
    // Page_EndImageDecode, which clears `endOfRows`.
    if (type == Compression::kRawBottomUp) block.read = block.write = state.endOfRows;
    Page_EndImageDecode(block, type, pool);
  } else if (rowsLeft == 0 && IsFax(type)) {
    // The strip is complete but the image is not, so the decoder is reset before the next strip.
    Fax_ResetDecoder(*static_cast<FaxDecoder*>(block.rowSource));
  }
  return rows.produced();
}

// Clears the bit order and the end mark as well: Page_IsBitReversing and Page_HasCodedDataEnded
// return false from here until another image sets them.
void Page_EndImageDecode(ImageBlock& block, Compression type, PoolId) {
  if (IsFax(type)) Fax_FreeDecoder(static_cast<FaxDecoder*>(std::exchange(block.rowSource, nullptr)));
  state = {};
  block.decodePhase = DecodePhase::kIdle;
}

bool Page_HasCodedDataEnded() { return state.dataEnded; }

bool Page_IsBitReversing() { return state.reverseBits; }

uint8_t Page_ReversedByte(uint8_t byte) { return kReversedBytes[byte]; }

void Page_ReverseBits(uint8_t* begin, uint8_t* end) { std::transform(begin, end, begin, Page_ReversedByte); }

}  // namespace lumorix
