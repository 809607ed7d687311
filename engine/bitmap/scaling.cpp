/*
 * Reduces, magnifies and turns one-bit bitmaps, partly through the image library and partly with
 * byte tables of its own. Library calls get both bitmaps in the library's byte order, while width
 * changes and row-wise magnification work on bytes in the engine's order. Library reductions and
 * expansions also whiten destination rows that the source does not reach. The halving and doubling
 * tables are shared static state, built on first use and again after they have been marked as not
 * ready.
 */
#include "engine/bitmap/scaling.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool_allocator.h"
#include "ipshared/src/i_orthrt.h"
#include "ipshared/src/i_scale.h"

namespace lumorix {
namespace {

constexpr int kBitDepth = 1;
constexpr int kByteValues = 256;

// Looked up by a byte in engine order, whose top bit is the leftmost pixel. For 0xC1 the pairs are
// 11, 00, 00 and 01, so pairOr gives 9, pairAnd gives 8 and doubled gives 0xF0, 0x03.
struct BitmapTables {
  bool ready = false;
  std::array<uint8_t, kByteValues> pairOr{};  // A byte's four pixel pairs, reduced into the low four bits.
  std::array<uint8_t, kByteValues> pairAnd{};
  std::array<std::array<uint8_t, 2>, kByteValues> doubled{};
};

BitmapTables tables;
TableBuilderFn tableBuilder = Bmp_TableBuilder;

// Puts both bitmaps of a library call into its byte order, unless the caller has done so.
class LibraryCallScope {
 public:
  // Without `swap` each bitmap is held in the order that it has, which changes nothing.
  LibraryCallScope(const Bitmap& src, const Bitmap& dst, bool swap)
      : src_(src, swap ? ByteOrder::kLibrary : src.byteOrder), dst_(dst, swap ? ByteOrder::kLibrary : dst.byteOrder) {}

 private:
  ByteOrderScope src_;
  ByteOrderScope dst_;
};

int ToEngineStatus(IpStatus status) { return status == kIpOk ? kOk : kInnerImageLibraryFailure; }

// The bottom margin counts because a block at the image's lower edge may reach into it.
int RowsFromImageTop(const Bitmap& bitmap) { return bitmap.height + bitmap.frame.bottomMargin; }

void ClearImageRows(Bitmap& bitmap, int firstRow) {
  for (int y = firstRow; y < bitmap.height; ++y) std::fill_n(bitmap.ImageWords(y), bitmap.WordsPerImageRow(), 0);
}

// `reduce` gets the number of destination rows for which the source's buffer has rows.
template <typename Reduce>
int ReduceBy(int factor, const Bitmap& src, Bitmap& dst, bool swap, Reduce reduce) {
  const LibraryCallScope scope(src, dst, swap);
  // Only whole blocks count: 100 rows with a bottom margin of 4 hold 104 / 8 = 13 of them.
  // Destination rows beyond these are whitened, not read from outside the buffer.
  const int rows = std::min<int>(dst.height, RowsFromImageTop(src) / factor);
  ClearImageRows(dst, rows);
  return ToEngineStatus(reduce(rows));
}

int ExpandBy(int factor, decltype(&i_Expand2x) expand, const Bitmap& src, Bitmap& dst, bool swap) {
  const LibraryCallScope scope(src, dst, swap);
  const int width = std::min<int>(src.width, CeilDiv(dst.width, factor));
  // The last limit keeps the magnified rows inside the destination's buffer, counted from the
  // image's top to the end of its bottom margin.
  const int height = std::min({int{src.height}, CeilDiv(dst.height, factor), RowsFromImageTop(dst) / factor});
  // A source too narrow for the destination leaves columns on the right unwritten, so then the
  // whole image is cleared first. At factor 4, 20 source columns fill only 80 of 100.
  ClearImageRows(dst, width * factor < dst.width ? 0 : height * factor);
  const IpStatus status = expand(Eng_IpContext(), dst.MarginCorner(), dst.stride, src.MarginCorner(), width + kIpFrame,
                                 height + kIpFrame, kBitDepth, src.stride);
  // Whole source pixels are magnified, so the last may cross the image's edge: 25 columns at
  // factor 4 make 100 pixels for an image 99 wide. What lands in the margin has to be filled over.
  const bool spilled = src.width * factor > dst.width || height * factor > dst.height;
  if (spilled) FillMarginsInOrder(dst, false, ByteOrder::kLibrary);
  return ToEngineStatus(status);
}

// One row of a reduced bitmap at a time, magnified along its length.
class RowMagnifier {
 public:
  // For a full width of 100 and xShift 2, at most 25 reduced pixels matter, which is 4 source
  // bytes and 16 magnified ones.
  RowMagnifier(const Bitmap& reduced, int fullWidth, int xShift)
      : reduced_(reduced),
        xShift_(xShift),
        sourceBytes_(CeilDiv(std::min<int>(reduced.width, CeilDiv(fullWidth, 1 << xShift)), 8)),
        words_(CeilDiv(sourceBytes_ << xShift, kWordBytes)),
        spare_(words_.size()),
        lastFullWord_(CeilDiv(fullWidth, kWordBits) - 1),
        pad_(PadMask(fullWidth, ByteOrder::kEngine)) {}

  struct WordRange {
    int first = 0;
    int count = 0;
  };

  // The range ends with the magnified data or the full row, whichever is shorter, so a combiner is
  // not run on full words past a narrower reduced bitmap.
  WordRange AllWords() const { return {0, std::min(lastFullWord_ + 1, static_cast<int>(words_.size()))}; }

  WordRange WordsAroundInk(int y) const {
    if (y >= reduced_.height) return {};
    const uint8_t* row = reduced_.ImageRow(y);
    int first = 0;
    int end = sourceBytes_;
    while (first < end && row[first] == 0) ++first;
    if (first == end) return {};
    while (row[end - 1] == 0) --end;
    const int firstWord = (first << xShift_) / kWordBytes;
    // `end` is one past the last inked byte, so the range can take in one white word more; the
    // clamp keeps it inside the row. With xShift 1, bytes 5 and 6 become bytes 10 to 13 and give
    // words 2 and 3.
    const int lastWord = std::min(AllWords().count - 1, (end << xShift_) / kWordBytes);
    return {firstWord, lastWord - firstWord + 1};
  }

  // Rows below the bitmap are white.
  const uint32_t* Magnify(int y) {
    // The doubled bytes may stop inside the last word, as 3 bytes at xShift 1 make 6, and the rest
    // must be white, not left over from the row before.
    std::ranges::fill(words_, 0);
    if (y >= reduced_.height) return words_.data();
    // The doublings go back and forth between the two rows, and the last must end in words_.
    uint8_t* from = Bytes(xShift_ % 2 == 0 ? words_ : spare_);
    uint8_t* to = Bytes(xShift_ % 2 == 0 ? spare_ : words_);
    std::copy_n(reduced_.ImageRow(y), sourceBytes_, from);
    for (int doubling = 0; doubling < xShift_; ++doubling) {
      Bmp_DoubleRowBits(from, to, sourceBytes_ << doubling);
      std::swap(from, to);
    }
    // Magnified pixels past the full width are cut off, so that combining puts no ink into the pad
    // bits. Shorter magnified rows have no such word.
    if (lastFullWord_ < static_cast<int>(words_.size())) words_[lastFullWord_] &= ~pad_;
    return words_.data();
  }

 private:
  static uint8_t* Bytes(PoolVector<uint32_t>& words) { return reinterpret_cast<uint8_t*>(words.data()); }

  const Bitmap& reduced_;
  int xShift_;
  // Must stay declared before words_, and words_ before spare_: members are initialised in this
  // order, and each size is computed from the one before.
  int sourceBytes_;
  PoolVector<uint32_t> words_;
  PoolVector<uint32_t> spare_;
  int lastFullWord_;
  uint32_t pad_;
};

bool Turn(decltype(&i_Rotate90) rotate, const Bitmap& src, Bitmap& dst) {
  const LibraryCallScope scope(src, dst, true);
  return rotate(Eng_IpContext(), dst.MarginCorner(), src.MarginCorner(), src.width + kIpFrame, src.height + kIpFrame,
                src.stride, dst.stride, kBitDepth) == kIpOk;
}

Bitmap* QuarterTurn(decltype(&i_Rotate90) rotate, const Bitmap& src, Bitmap* dst) {
  if (dst != nullptr) return Turn(rotate, src, *dst) ? dst : nullptr;
  // The turn writes every image word of each row, and the rows it runs past the image into lie in the margin.
  BitmapPtr made(Bmp_CreateForOverwrite(src.height, src.width, src.frame));
  if (!made) return nullptr;
  // It is taken for the library's order, and only the turned image is converted into the engine's.
  made->byteOrder = ByteOrder::kLibrary;
  if (!Turn(rotate, src, *made)) return nullptr;
  Bmp_UnswapOnce(*made);
  return made.release();
}

}  // namespace

int Bmp_Reduce2x(const Bitmap& src, Bitmap& dst, int level, bool swap) {
  // The lambda runs while ReduceBy's scope is alive, so the library sees both bitmaps in its
  // order; `rows` stands in for dst.height.
  return ReduceBy(2, src, dst, swap, [&](int rows) {
    return i_Reduce2x(Eng_IpContext(), dst.ImageRow(0), dst.width, rows, dst.stride, src.ImageRow(0), src.width,
                      src.stride, level);
  });
}

int Bmp_Reduce4x(const Bitmap& src, Bitmap& dst, int level1, int level2, bool swap) {
  return ReduceBy(4, src, dst, swap, [&](int rows) {
    return i_Reduce4x(Eng_IpContext(), dst.ImageRow(0), dst.width, rows, dst.stride, src.ImageRow(0), src.width,
                      src.height, src.stride, level1, level2);
  });
}

int Bmp_Reduce8x(const Bitmap& src, Bitmap& dst, int level1, int level2, int level3, bool swap) {
  return ReduceBy(8, src, dst, swap, [&](int rows) {
    return i_Reduce8x(Eng_IpContext(), dst.ImageRow(0), dst.width, rows, dst.stride, src.ImageRow(0), src.width,
                      src.height, src.stride, level1, level2, level3);
  });
}

int Bmp_ReduceSharingFirstHalving(const Bitmap& src, Bitmap& first, std::span<const int> firstLevels, Bitmap& second,
                                  std::span<const int> secondLevels) {
  const auto reduction = [&](Bitmap& dst, std::span<const int> levels) {
    // There is one level per halving, so two levels mean a factor of 4 and three a factor of 8.
    const int factor = 1 << levels.size();
    const int rows = std::min<int>(dst.height, RowsFromImageTop(src) / factor);
    ClearImageRows(dst, rows);
    return IpReduction{dst.ImageRow(0), dst.width, rows, dst.stride, factor, levels.data()};
  };
  const IpReduction firstReduction = reduction(first, firstLevels);
  const IpReduction secondReduction = reduction(second, secondLevels);
  return ToEngineStatus(i_ReduceSharingFirstHalving(Eng_IpContext(), firstReduction, secondReduction, src.ImageRow(0),
                                                    src.width, src.stride));
}

int Bmp_Reduce16x(const Bitmap& src, Bitmap& dst, int level1, int level2, int level3, int level4, bool swap) {
  return ReduceBy(16, src, dst, swap, [&](int rows) {
    return i_Reduce16x(Eng_IpContext(), dst.ImageRow(0), dst.width, rows, dst.stride, src.ImageRow(0), src.width,
                       src.height, src.stride, level1, level2, level3, level4);
  });
}

int Bmp_Expand2x(const Bitmap& src, Bitmap& dst, bool swap) { return ExpandBy(2, i_Expand2x, src, dst, swap); }

int Bmp_Expand4x(const Bitmap& src, Bitmap& dst, bool swap) { return ExpandBy(4, i_Expand4x, src, dst, swap); }

int Bmp_Expand8x(const Bitmap& src, Bitmap& dst, bool swap) { return ExpandBy(8, i_Expand8x, src, dst, swap); }

int Bmp_Expand16x(const Bitmap& src, Bitmap& dst, bool swap) { return ExpandBy(16, i_Expand16x, src, dst, swap); }

// Row y comes from source rows 2y and 2y + 1, with white standing in below the source. In a source
// of 5 rows, destination row 2 combines row 4 with white, so kAnd leaves it blank.
int Bmp_ReduceHeight2x(const Bitmap& src, Bitmap& dst, RasterOp op) {
  const int words = dst.WordsPerImageRow();
  if (src.WordsPerImageRow() != words) return kInnerSizeMismatch;
  const PoolVector<uint32_t> white(words);
  const auto sourceRow = [&](int y) { return y < src.height ? src.ImageWords(y) : white.data(); };
  for (int y = 0; y < dst.height; ++y) {
    Bmp_WordsOp(sourceRow(2 * y), dst.ImageWords(y), words, RasterOp::kCopy);
    Bmp_WordsOp(sourceRow(2 * y + 1), dst.ImageWords(y), words, op);
  }
  ClearPadBits(dst);
  return kOk;
}

int Bmp_ExpandHeight2x(const Bitmap& src, Bitmap& dst) {
  const int words = dst.WordsPerImageRow();
  if (src.WordsPerImageRow() != words) return kInnerSizeMismatch;
  const int rows = std::min<int>(dst.height, 2 * src.height);
  for (int y = 0; y < rows; ++y) std::copy_n(src.ImageWords(y / 2), words, dst.ImageWords(y));
  ClearImageRows(dst, rows);
  ClearPadBits(dst);
  return kOk;
}

namespace {

// Eight bytes of a row in engine order halved into four, as the pair tables would: the pair of each byte's bits 7 and
// 6 gives its nibble's bit 3, and so on, and the first byte's nibble is the high one of the first byte made.
template <PairRule kRule>
uint32_t HalveEightBytes(const uint8_t* bytes) {
  uint64_t pixels;
  // Copying allows an unaligned row. The shifts below count on the first byte being the lowest, as
  // on little-endian machines.
  std::memcpy(&pixels, bytes, sizeof pixels);
  // Each pair's verdict lands on its right pixel; what the shift carries in from the next byte is masked away.
  uint64_t pairs = kRule == PairRule::kEither ? pixels | pixels >> 1 : pixels & pixels >> 1;
  pairs &= 0x5555555555555555;
  // The verdicts close up in two steps. For 0xC1 under kEither, 01000001 becomes 00100001 and then
  // 1001, the value that pairOr holds.
  pairs = (pairs | pairs >> 1) & 0x3333333333333333;
  pairs = (pairs | pairs >> 2) & 0x0F0F0F0F0F0F0F0F;                 // Byte k holds its nibble.
  // Neighbouring nibbles join with the first on top: 9 and 4 make 0x94.
  uint64_t joined = (pairs << 4 | pairs >> 8) & 0x00FF00FF00FF00FF;  // Bytes 2k hold the bytes made.
  joined = (joined | joined >> 8) & 0x0000FFFF0000FFFF;
  return static_cast<uint32_t>(joined | joined >> 16);
}

// `bytes` counts the bytes made, and twice as many are read.
template <PairRule kRule>
void HalveRow(const uint8_t* from, uint8_t* to, int bytes, const std::array<uint8_t, kByteValues>& halved) {
  constexpr int kBytesMade = 4;
  int i = 0;
  for (; i + kBytesMade <= bytes; i += kBytesMade) {
    const uint32_t made = HalveEightBytes<kRule>(from + 2 * i);
    std::memcpy(to + i, &made, sizeof made);
  }
  // Up to three bytes are left for the table: 12 source bytes make 6, four in the loop above and
  // two here.
  for (; i < bytes; ++i) to[i] = static_cast<uint8_t>(halved[from[2 * i]] << 4 | halved[from[2 * i + 1]]);
}

}  // namespace

int Bmp_ReduceWidth2x(const Bitmap& src, Bitmap& dst, PairRule rule) {
  if (rule != PairRule::kEither && rule != PairRule::kBoth) return kInnerImageLibraryFailure;
  if (src.height != dst.height) return kInnerSizeMismatch;
  // The tables hold the pixels of a byte in the engine's order.
  const ByteOrderScope srcOrder(src, ByteOrder::kEngine);
  const ByteOrderScope dstOrder(dst, ByteOrder::kEngine);
  Bmp_EnsureTables();
  const auto& halved = rule == PairRule::kEither ? tables.pairOr : tables.pairAnd;
  const int bytes = std::min(2 * src.WordsPerImageRow(), kWordBytes * dst.WordsPerImageRow());
  for (int y = 0; y < dst.height; ++y) {
    if (rule == PairRule::kEither) {
      HalveRow<PairRule::kEither>(src.ImageRow(y), dst.ImageRow(y), bytes, halved);
    } else {
      HalveRow<PairRule::kBoth>(src.ImageRow(y), dst.ImageRow(y), bytes, halved);
    }
  }
  ClearPadBits(dst);
  return kOk;
}

int Bmp_ExpandWidth2x(const Bitmap& src, Bitmap& dst) {
  if (src.height != dst.height) return kInnerSizeMismatch;
  const ByteOrderScope srcOrder(src, ByteOrder::kEngine);
  const ByteOrderScope dstOrder(dst, ByteOrder::kEngine);
  // This counts source bytes. Each destination word takes 2 of them, so 4 destination words need
  // 8.
  const int bytes = std::min(2 * dst.WordsPerImageRow(), kWordBytes * src.WordsPerImageRow());
  // With too few source bytes the loop below stops short of the right end of each row, so that
  // part has to be whitened beforehand.
  if (bytes < 2 * dst.WordsPerImageRow()) ClearImageRows(dst, 0);
  for (int y = 0; y < dst.height; ++y) Bmp_DoubleRowBits(src.ImageRow(y), dst.ImageRow(y), bytes);
  ClearPadBits(dst);
  return kOk;
}

// Each source byte is written as two, so the buffers must not overlap: in place, byte 1 would be
// overwritten before it is read.
void Bmp_DoubleRowBits(const uint8_t* src, uint8_t* dst, int byteCount) {
  Bmp_EnsureTables();
  for (int i = 0; i < byteCount; ++i) std::memcpy(dst + 2 * i, tables.doubled[src[i]].data(), 2);
}

void Bmp_RowXor(const uint32_t* src, uint32_t* dst, int wordCount, void*) {
  Bmp_WordsOp(src, dst, wordCount, RasterOp::kXor);
}

void Bmp_RowAnd(const uint32_t* src, uint32_t* dst, int wordCount, void*) {
  Bmp_WordsOp(src, dst, wordCount, RasterOp::kAnd);
}

void Bmp_RowAndNot(const uint32_t* src, uint32_t* dst, int wordCount, void*) {
  Bmp_WordsOp(src, dst, wordCount, RasterOp::kAndNot);
}

// Unlike the other combiners it leaves `dst` as it is, and it adds to whatever count the context
// already holds.
void Bmp_RowAndCount(const uint32_t* src, uint32_t* dst, int wordCount, void* context) {
  auto& count = *static_cast<uint32_t*>(context);
  for (int i = 0; i < wordCount; ++i) count += std::popcount(src[i] & dst[i]);
}

// Each reduced row covers 1 << yShift full rows, cut at the full height: with yShift 2 and 10
// rows, row 2 covers rows 8 and 9. `nonBlankOnly` suits combiners for which white changes nothing,
// such as XOR; with AND the skipped words would keep ink that white should erase.
void Bmp_ExpandCombine(Bitmap& full, const Bitmap* reduced, int xShift, int yShift, bool nonBlankOnly,
                       RowCombineFn combine, void* context) {
  if (reduced == nullptr) return;
  RowMagnifier magnifier(*reduced, full.width, xShift);
  for (int row = 0; (row << yShift) < full.height; ++row) {
    const auto [first, count] = nonBlankOnly ? magnifier.WordsAroundInk(row) : magnifier.AllWords();
    if (count <= 0) continue;
    const uint32_t* magnified = magnifier.Magnify(row);
    const int endRow = std::min<int>((row + 1) << yShift, full.height);
    for (int y = row << yShift; y < endRow; ++y) combine(magnified + first, full.ImageWords(y) + first, count, context);
  }
}

Bitmap* Bmp_Rotate90(const Bitmap& src, Bitmap* dst) { return QuarterTurn(i_Rotate90, src, dst); }

Bitmap* Bmp_Rotate270(const Bitmap& src, Bitmap* dst) { return QuarterTurn(i_Rotate270, src, dst); }

int Bmp_Rotate180(const Bitmap& src, Bitmap& dst) { return Turn(i_Rotate180, src, dst) ? kOk : kInnerFailure; }

// Wiping the record also drops the ready flag; Bmp_BuildTables sets it afterwards from the status.
int Bmp_TableBuilder(bool /*large*/) {
  tables = {};
  for (int byte = 0; byte < kByteValues; ++byte) {
    for (int pair = 0; pair < 4; ++pair) {
      const int pixels = byte >> (2 * pair) & 3;
      if (pixels != 0) tables.pairOr[byte] |= 1 << pair;
      if (pixels == 3) tables.pairAnd[byte] |= 1 << pair;
    }
    for (int pixel = 0; pixel < 8; ++pixel) {
      // Pixel 5, for example, goes into the second byte with the mask 0xC0 >> 2 = 0x30.
      if (byte & 0x80 >> pixel) tables.doubled[byte][pixel / 4] |= 0xC0 >> (2 * (pixel % 4));
    }
  }
  return kOk;
}

int Bmp_InstallTableBuilder() {
  tables.ready = false;
  tableBuilder = Bmp_TableBuilder;
  return kOk;
}

int Bmp_BuildTables() {
  constexpr bool kLargeTables = true;
  const int status = tableBuilder(kLargeTables);
  tables.ready = status == kOk;
  return status;
}

// A build that succeeds answers 1, so a caller must not take every nonzero answer for a failure.
int Bmp_EnsureTables() {
  if (tables.ready) return kOk;
  const int status = Bmp_BuildTables();
  return status == kOk ? 1 : status;
}

// The tables are static storage, so there is no memory to return: only the flag falls, and the
// next Bmp_EnsureTables builds them again.
void Bmp_FreeTables() { tables.ready = false; }

void Bmp_ResetTables() { tables.ready = false; }

}  // namespace lumorix
