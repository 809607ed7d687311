#include "engine/chars/glyph_normalizer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define LUMORIX_WIDE_SCALING 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/chars/byte_bitmap.h"
#include "engine/chars/cell_vectors.h"
#include "engine/chars/glyph_bits.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool_allocator.h"

namespace lumorix {
namespace {

constexpr int kLargeGlyphRows = 50;

// Lives from a shape-file load to the unload of the languages. The axis maps are made per glyph, which costs less than
// keeping them here.
struct GlyphNormalizer {
  std::unique_ptr<DensityThresholds> thresholds;
};
std::unique_ptr<GlyphNormalizer> normalizer;

// Forgets the tables; the object stays.
void Cls_ClearGlyphNormalizer(GlyphNormalizer& glyphNormalizer) { glyphNormalizer.thresholds.reset(); }

// Scaling without tables, before a shape file was loaded, turns every cell black.
const DensityThresholds& ActiveThresholds() {
  static const DensityThresholds kNoTables;
  return normalizer && normalizer->thresholds ? *normalizer->thresholds : kNoTables;
}

// The thresholds rise faster from `densePercent` on, and are lowered for light glyphs.
int BendThreshold(int straight, int percent, int densePercent, int mediumRelief) {
  if (percent > densePercent) return straight + (1000 - 10 * percent) / 2;
  if (percent < 40) return straight / 2;
  return percent < 60 ? straight - mediumRelief : straight;
}

int LargeGlyphThreshold(int percent) {
  if (percent <= 25) return percent + 5;
  if (percent <= 50) return 19 * percent - 450;
  if (percent <= 70) return 250 + 5 * percent;
  if (percent <= 90) return 10 * percent - 100;
  return 19 * percent - 910;
}

// Room for `count` records, on the stack when they are few; not initialised, so every record must be written before it
// is read.
template <typename Record, size_t kLocal>
class ScratchBuffer {
 public:
  explicit ScratchBuffer(size_t count) : size_(count) {
    if (count > kLocal) heap_.resize(count);
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;

  Record* data() { return size_ > kLocal ? heap_.data() : local_; }
  const Record* data() const { return size_ > kLocal ? heap_.data() : local_; }
  size_t size() const { return size_; }
  Record* begin() { return data(); }
  Record* end() { return data() + size_; }
  const Record* begin() const { return data(); }
  const Record* end() const { return data() + size_; }
  Record& operator[](size_t index) { return data()[index]; }
  const Record& operator[](size_t index) const { return data()[index]; }
  operator std::span<Record>() { return {data(), size_}; }
  operator std::span<const Record>() const { return {data(), size_}; }

 private:
  size_t size_;
  Record local_[kLocal];
  PoolVector<Record> heap_;
};

// The sizes that need nothing from the heap: twice the side of the standard grid, and the pixels and columns of a
// large glyph.
constexpr size_t kMostGridSide = 2 * kStandardGridSide;
constexpr size_t kMostLocalPixels = 8192;
constexpr size_t kMostLocalColumns = 512;

// The source pixels under one target cell, on an axis where a pixel is as long as the target has cells and a cell as
// long as the source has pixels. Those between the first and the last lie wholly inside.
struct AxisCell {
  int first = 0;
  int last = 0;
  uint32_t firstOverlap = 0;
  uint32_t lastOverlap = 0;  // 0 when the last is the first.
};

using AxisMap = ScratchBuffer<AxisCell, kMostGridSide>;

// Hands each cell's AxisCell fields to `visit`, walking the cells' starts as a quotient and remainder by `targetSide`,
// which needs no division in the loop.
template <typename Visit>
[[gnu::always_inline]] inline void WalkAxis(uint32_t sourceSide, uint32_t targetSide, Visit visit) {
  if (targetSide == 0) return;
  const uint32_t wholePixels = (sourceSide - 1) / targetSide;
  const uint32_t partPixel = (sourceSide - 1) % targetSide;
  uint32_t first = 0;
  uint32_t offset = 0;  // Of the cell's start into its first pixel.
  for (uint32_t index = 0; index < targetSide; ++index) {
    uint32_t last = first + wholePixels;
    uint32_t lastOffset = offset + partPixel;  // Of the cell's last unit into its last pixel.
    if (lastOffset >= targetSide) {
      ++last;
      lastOffset -= targetSide;
    }
    visit(index, AxisCell{.first = static_cast<int>(first),
                          .last = static_cast<int>(last),
                          .firstOverlap = std::min(sourceSide, targetSide - offset),
                          .lastOverlap = last > first ? lastOffset + 1 : 0});
    const bool endsOnPixelEdge = lastOffset + 1 == targetSide;
    first = endsOnPixelEdge ? last + 1 : last;
    offset = endsOnPixelEdge ? 0 : lastOffset + 1;
  }
}

void Cls_BuildAxisMap(uint32_t sourceSide, uint32_t targetSide, AxisMap& map) {
  WalkAxis(sourceSide, targetSide, [&](uint32_t index, const AxisCell& cell) { map[index] = cell; });
}

// Rows are summed in blocks of this many pixels, which need no loop for the remainder.
constexpr size_t kRowBlock = 16;

// The sum of bytes that are each 0 or 1. Eight are added at a stroke, each in its own byte, which holds 255 of them.
[[gnu::always_inline]] inline uint64_t CountOnes(std::span<const uint8_t> bits) {
  constexpr size_t kWordsPerRound = 255;
  constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FF;
  constexpr uint64_t kAddLanes = 0x0001000100010001;
  uint64_t count = 0;
  size_t index = 0;
#if defined(__SSE2__)
  // Sixteen at a stroke, each half summed into a 64-bit lane.
  __m128i sums = _mm_setzero_si128();
  for (; index + 16 <= bits.size(); index += 16) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&bits[index]));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(sixteen, _mm_setzero_si128()));
  }
  count = static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
          static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  while (index + sizeof(uint64_t) <= bits.size()) {
    const size_t roundEnd = std::min(bits.size(), index + kWordsPerRound * sizeof(uint64_t));
    uint64_t byteSums = 0;
    for (; index + sizeof(uint64_t) <= roundEnd; index += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, &bits[index], sizeof word);
      byteSums += word;
    }
    count += ((byteSums & kEvenBytes) + (byteSums >> 8 & kEvenBytes)) * kAddLanes >> 48;
  }
  for (; index < bits.size(); ++index) count += bits[index];
  return count;
}

// A glyph's pixels as 0 and 1, with room behind them so that the last row too can be read in whole blocks.
struct InkImage {
  [[gnu::always_inline]] explicit InkImage(const ByteBitmap& glyph)
      : width(glyph.width), height(glyph.height), ink(glyph.Area() + kRowBlock) {
    std::transform(glyph.pixels, glyph.pixels + glyph.Area(), ink.data(), [](uint8_t pixel) { return pixel != 0; });
    std::fill(ink.end() - kRowBlock, ink.end(), 0);
  }
  InkImage(const InkImage&) = delete;
  InkImage& operator=(const InkImage&) = delete;

  // Sums wrap at 16 bits. The pixels of a block are copied in whole, so that the sums, which they cannot alias, may be
  // added side by side.
  template <bool kAdds>
  [[gnu::always_inline]] void WeighRow(int y, uint32_t weight, std::span<uint16_t> columnInk) const {
    const auto rowWeight = static_cast<uint16_t>(weight);
    const uint8_t* const row = &ink[size_t{width} * y];
    for (size_t x = 0; x < columnInk.size(); x += kRowBlock) {
      std::array<uint8_t, kRowBlock> block;
      std::memcpy(block.data(), row + x, kRowBlock);
      uint16_t* const sums = &columnInk[x];
      for (size_t i = 0; i < kRowBlock; ++i) {
        sums[i] = static_cast<uint16_t>((kAdds ? sums[i] : 0) + rowWeight * block[i]);
      }
    }
  }
  [[gnu::always_inline]] void SetRow(int y, uint32_t weight, std::span<uint16_t> columnInk) const {
    WeighRow<false>(y, weight, columnInk);
  }
  [[gnu::always_inline]] void AddRow(int y, uint32_t weight, std::span<uint16_t> columnInk) const {
    WeighRow<true>(y, weight, columnInk);
  }

  uint16_t width;
  uint16_t height;
  ScratchBuffer<uint8_t, kMostLocalPixels> ink;
};

// The cells of the standard grid span eight source pixels or fewer on glyphs up to 84 pixels wide.
using cell_vectors::CellWindow;
using cell_vectors::kWindowPixels;

// Rows are summed first, so that each source pixel is read about once. A column's sum is at most the source's height,
// and a cell's coverage at most the source's area, so neither wraps.
[[gnu::always_inline]] inline void Cls_ResampleGlyph(const InkImage& source, ByteBitmap& target, uint32_t threshold) {
  const uint32_t targetWidth = target.width;
  AxisMap rowMap(target.height);
  Cls_BuildAxisMap(source.height, target.height, rowMap);
  const size_t paddedWidth = (source.width + kRowBlock - 1) / kRowBlock * kRowBlock;
  ScratchBuffer<uint16_t, kMostLocalColumns + kWindowPixels> columnSums(paddedWidth + kWindowPixels);
  std::fill(columnSums.begin() + paddedWidth, columnSums.end(), 0);
  const std::span<uint16_t> columnInk = std::span<uint16_t>(columnSums).first(paddedWidth);
  // A cell spans the whole pixels of its width, or one more, and a pixel at either end. Its weights are at most the
  // target's width, and its total at most the source's area.
  constexpr uint32_t kMostWindowValue = (1u << 15) - 1;
  const bool fitsWindows = targetWidth > 0 && (source.width - 1u) / targetWidth + 2 <= kWindowPixels &&
                           targetWidth <= kMostWindowValue && source.height <= kMostWindowValue &&
                           uint64_t{source.width} * source.height < (uint64_t{1} << 31);
  AxisMap columnMap(fitsWindows ? 0 : targetWidth);
  ScratchBuffer<CellWindow, kMostGridSide> windows(fitsWindows ? targetWidth : 0);
  if (fitsWindows) {
    WalkAxis(source.width, targetWidth, [&](uint32_t index, const AxisCell& column) {
      CellWindow& window = windows[index];
      window.first = static_cast<uint32_t>(column.first);
      window.weights = {};
      window.weights[0] = static_cast<uint16_t>(column.firstOverlap);
      const int span = column.last - column.first;
      for (int pixel = 1; pixel < span; ++pixel) window.weights[pixel] = static_cast<uint16_t>(targetWidth);
      if (span > 0) window.weights[span] = static_cast<uint16_t>(column.lastOverlap);
    });
  } else {
    Cls_BuildAxisMap(source.width, targetWidth, columnMap);
  }
  const std::span<const AxisCell> columns = columnMap;
  const uint16_t* const inks = columnSums.data();
  uint8_t* cell = target.pixels;
  for (const AxisCell& rows : std::span<const AxisCell>(rowMap)) {
    source.SetRow(rows.first, rows.firstOverlap, columnInk);
    for (int y = rows.first + 1; y < rows.last; ++y) source.AddRow(y, target.height, columnInk);
    if (rows.lastOverlap != 0) source.AddRow(rows.last, rows.lastOverlap, columnInk);

    if (fitsWindows) {
#ifdef LUMORIX_VECTOR_CELLS
      cell_vectors::MarkCoveredCellsVector(windows, inks, threshold, cell);
#else
      cell_vectors::MarkCoveredCells(windows, inks, threshold, cell);
#endif
      cell += windows.size();
      continue;
    }
    for (const AxisCell& column : columns) {
      uint32_t inside = 0;
      for (int x = column.first + 1; x < column.last; ++x) inside += columnInk[x];
      const uint32_t covered = column.firstOverlap * columnInk[column.first] + inside * targetWidth +
                               column.lastOverlap * columnInk[column.last];
      *cell++ = covered >= threshold;
    }
  }
}

void ClearRectangle(ByteBitmap& bitmap, int left, int top, int width, int height) {
  for (int y = top; y < top + height; ++y) std::fill_n(bitmap.Row(y) + left, width, 0);
}

bool IsBlank(const ByteBitmap& bitmap, int left, int top, int width, int height) {
  for (int y = top; y < top + height; ++y) {
    if (std::count(bitmap.Row(y) + left, bitmap.Row(y) + left + width, 0) != width) return false;
  }
  return true;
}

// --- Glyphs of the usual sizes ---

#if defined(__GNUC__)
#define LUMORIX_QUICK_SCALING 1

// A row of a glyph up to this wide fits a word as bits from any bit of its first byte, with a clear bit above its
// last pixel.
constexpr int kMostQuickWidth = 56;
// Every sum of a glyph of this area or less fits 16 bits, as a cell's coverage is at most the source's area.
constexpr uint64_t kMostQuickArea = 0xFFFF;
constexpr int kQuickCells = 16;   // Across; the cells of a row are summed side by side.
constexpr size_t kInkBlock = 32;  // Pixels turned into bits at a stroke.
// The ink of glyphs up to 16384 pixels is kept as bits on the stack.
constexpr size_t kMostLocalBitBytes = 2048 + 8;

// The sums of a row of cells, side by side: one 256-bit vector where the processor has them, else two of 128.
using CellSums = uint16_t __attribute__((vector_size(2 * kQuickCells)));
using CellMarks = uint8_t __attribute__((vector_size(kQuickCells)));

// Bit i for each of the kInkBlock pixels from `pixels` on that holds ink.
[[gnu::always_inline]] inline uint32_t InkBitsOfBlock(const uint8_t* pixels) {
#if defined(__SSE2__)
  const auto half = [](const uint8_t* sixteen) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
  };
  return ~(half(pixels) | half(pixels + 16) << 16);
#else
  uint32_t bits = 0;
  for (size_t i = 0; i < kInkBlock; ++i) bits |= uint32_t{pixels[i] != 0} << i;
  return bits;
#endif
}

// Writes the bits of `blocks` blocks of pixels from `pixels` on, four bytes a block.
[[gnu::always_inline]] inline void KeepInkBits(const uint8_t* pixels, size_t blocks, uint8_t* bits) {
  for (size_t block = 0; block < blocks; ++block) {
    const uint32_t ink = InkBitsOfBlock(pixels + block * kInkBlock);
    std::memcpy(bits + block * sizeof ink, &ink, sizeof ink);
  }
}

#ifdef LUMORIX_WIDE_SCALING
// The same with 256-bit vectors.
[[gnu::target("avx2")]] void KeepInkBitsWide(const uint8_t* pixels, size_t blocks, uint8_t* bits) {
  for (size_t block = 0; block < blocks; ++block) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + block * kInkBlock));
    const auto ink = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
    std::memcpy(bits + block * sizeof ink, &ink, sizeof ink);
  }
}
#endif

template <bool kWide>
[[gnu::always_inline]] inline void KeepInkBitsOn(const uint8_t* pixels, size_t blocks, uint8_t* bits) {
#ifdef LUMORIX_WIDE_SCALING
  if constexpr (kWide) return KeepInkBitsWide(pixels, blocks, bits);
#endif
  KeepInkBits(pixels, blocks, bits);
}

// The ink of the glyph as bits, pixel i at bit i % 8 of byte i / 8, in which a row's bits start wherever its first
// pixel falls; a row is read as the word from the byte of its first pixel on, which holds 57 of its bits or more.
class InkRows {
 public:
  template <bool kWide>
  [[gnu::always_inline]] InkRows(const ByteBitmap& glyph, std::bool_constant<kWide>)
      : width_(glyph.width),
        inside_((uint64_t{1} << glyph.width) - 1),
        bits_((glyph.Area() + kInkBlock - 1) / kInkBlock * sizeof(uint32_t) + sizeof(uint64_t)) {
    const size_t area = glyph.Area();
    const uint8_t* const pixels = glyph.pixels;
    uint8_t* const bits = bits_.data();
    const size_t wholeBlocks = area / kInkBlock;
    KeepInkBitsOn<kWide>(pixels, wholeBlocks, bits);
    size_t pixel = wholeBlocks * kInkBlock;
    if (pixel < area) {
      std::array<uint8_t, kInkBlock> padded = {};
      std::copy(pixels + pixel, pixels + area, padded.begin());
      KeepInkBits(padded.data(), 1, bits + pixel / 8);
      pixel += kInkBlock;
    }
    std::memset(bits + pixel / 8, 0, sizeof(uint64_t));
    uint64_t ink = 0;
    for (size_t byte = 0; byte < pixel / 8; byte += sizeof(uint64_t)) {
      uint64_t word;
      std::memcpy(&word, bits + byte, sizeof word);
      ink += std::popcount(word);
    }
    ink_ = ink;
  }
  InkRows(const InkRows&) = delete;
  InkRows& operator=(const InkRows&) = delete;

  // Bit x for column x.
  [[gnu::always_inline]] uint64_t Row(int y) const {
    const size_t first = size_t{width_} * y;
    uint64_t word;
    std::memcpy(&word, bits_.data() + first / 8, sizeof word);
    return word >> first % 8 & inside_;
  }
  uint64_t ink() const { return ink_; }

 private:
  uint16_t width_;
  uint64_t inside_;
  ScratchBuffer<uint8_t, kMostLocalBitBytes> bits_;
  uint64_t ink_ = 0;
};

// Each cell's share of the ink of a row, in units where a pixel is as long as the target has cells. A run of ink
// from column a to column b adds to each cell its units left of b less those left of a, which `unitsBefore` holds
// for every column; rows of a glyph hold few runs. The last row's sums are kept, since a row on the edge between two
// cells and a run of equal rows, as down a stem, are asked for again.
class RowCoverage {
 public:
  [[gnu::always_inline]] RowCoverage(const InkRows& rows, int sourceWidth, int targetWidth) : rows_(rows) {
    CellSums cellStarts;  // In units.
    for (int cell = 0; cell < kQuickCells; ++cell) cellStarts[cell] = static_cast<uint16_t>(cell * sourceWidth);
    const CellSums cellLength = CellSums{} + static_cast<uint16_t>(sourceWidth);
    const CellSums pixelLength = CellSums{} + static_cast<uint16_t>(targetWidth);
    CellSums left = {};  // Of column x.
    for (int x = 0; x <= sourceWidth; ++x, left += pixelLength) {
      const CellSums overlap = left - (left < cellStarts ? left : cellStarts);
      unitsBefore_[x] = overlap < cellLength ? overlap : cellLength;
    }
  }

  [[gnu::always_inline]] const CellSums& Of(int y) {
    const uint64_t ink = rows_.Row(y);
    if (ink == lastInk_) return last_;
    lastInk_ = ink;
    CellSums sums = {};
    for (uint64_t rest = ink; rest != 0;) {
      const uint64_t past = rest + (rest & (~rest + 1));  // The first run cleared, and the bit after it set.
      sums += unitsBefore_[std::countr_zero(past)] - unitsBefore_[std::countr_zero(rest)];
      rest &= past;
    }
    last_ = sums;
    return last_;
  }

 private:
  const InkRows& rows_;
  CellSums unitsBefore_[kMostQuickWidth + 1];  // Written up to the source's width.
  uint64_t lastInk_ = 0;
  CellSums last_ = {};
};

bool FitsQuickPath(const ByteBitmap& source, const ByteBitmap& target) {
  return std::endian::native == std::endian::little && source.width <= kMostQuickWidth &&
         source.Area() <= kMostQuickArea && target.width > 0 && target.width <= kQuickCells && target.height > 0;
}

// The cells of a row are marked in a block of kQuickCells, which may run into the next row; the last rows, where it
// would run past the target, are copied cell by cell.
[[gnu::always_inline]] inline void Cls_ResampleSmallGlyph(const InkRows& rows, int sourceWidth, int sourceHeight,
                                                          ByteBitmap& target, uint32_t threshold) {
  const int targetWidth = target.width;
  const size_t targetArea = target.Area();
  const auto innerWeight = static_cast<uint16_t>(target.height);
  RowCoverage coverage(rows, sourceWidth, targetWidth);
  const CellSums limit = CellSums{} + static_cast<uint16_t>(threshold);
  WalkAxis(sourceHeight, target.height, [&](uint32_t index, const AxisCell& cellRows) {
    CellSums covered = coverage.Of(cellRows.first) * static_cast<uint16_t>(cellRows.firstOverlap);
    if (cellRows.last > cellRows.first + 1) {
      CellSums inside = {};
      for (int y = cellRows.first + 1; y < cellRows.last; ++y) inside += coverage.Of(y);
      covered += inside * innerWeight;
    }
    if (cellRows.lastOverlap != 0) {
      covered += coverage.Of(cellRows.last) * static_cast<uint16_t>(cellRows.lastOverlap);
    }
    const CellMarks marks = __builtin_convertvector(covered >= limit, CellMarks) & 1;
    const size_t offset = size_t{index} * targetWidth;
    if (offset + kQuickCells <= targetArea) {
      std::memcpy(target.pixels + offset, &marks, kQuickCells);
    } else {
      for (int cell = 0; cell < targetWidth; ++cell) target.pixels[offset + cell] = marks[cell];
    }
  });
}
#endif

uint32_t CoverageThreshold(const ByteBitmap& source, uint64_t ink) {
  const uint64_t area = source.Area();
  const uint64_t percent = std::min<uint64_t>((area / 2 + ink * 100) / area, 99);
  const DensityThresholds& thresholds = ActiveThresholds();
  const uint64_t perMille = (source.height < kLargeGlyphRows ? thresholds.small : thresholds.large)[percent];
  return static_cast<uint32_t>((area * perMille + 500) / 1000);
}

// The body of Cls_ScaleGlyph, with all that it calls in its loops, for each kind of vector unit.
template <bool kWide = false>
[[gnu::always_inline]] inline bool ScaleGlyph(const ByteBitmap& source, ByteBitmap& target) {
#ifdef LUMORIX_QUICK_SCALING
  if (FitsQuickPath(source, target)) {
    const InkRows rows(source, std::bool_constant<kWide>());
    if (rows.ink() == 0) return false;
    Cls_ResampleSmallGlyph(rows, source.width, source.height, target, CoverageThreshold(source, rows.ink()));
    return true;
  }
#endif
  const InkImage image(source);
  const uint64_t ink = CountOnes(image.ink);
  if (ink == 0) return false;
  Cls_ResampleGlyph(image, target, CoverageThreshold(source, ink));
  return true;
}

#ifdef LUMORIX_WIDE_SCALING
// The same integer arithmetic with 256-bit vectors where the processor has them; the choice is made once, at run time.
[[gnu::target("avx2")]] bool ScaleGlyphWide(const ByteBitmap& source, ByteBitmap& target) {
  return ScaleGlyph</*kWide=*/true>(source, target);
}

bool HasWideVectors() {
  __builtin_cpu_init();  // It may run before the constructor that would do this.
  return __builtin_cpu_supports("avx2");
}

struct {
  bool isWide = HasWideVectors();
} vectorUnit;

bool ScaleGlyphOnBestUnit(const ByteBitmap& source, ByteBitmap& target) {
  return vectorUnit.isWide ? ScaleGlyphWide(source, target) : ScaleGlyph(source, target);
}
#else
bool HasWideVectors() { return false; }

struct {
  bool isWide = false;
} vectorUnit;

bool ScaleGlyphOnBestUnit(const ByteBitmap& source, ByteBitmap& target) { return ScaleGlyph(source, target); }
#endif

}  // namespace

DensityThresholds Cls_BuildDensityThresholds() {
  DensityThresholds tables;
  for (int percent = 0; percent < 100; ++percent) {
    tables.small[percent] = static_cast<uint16_t>(BendThreshold(50 + 9 * percent, percent, 70, 50));
    tables.large[percent] = static_cast<uint16_t>(LargeGlyphThreshold(percent));
  }
  return tables;
}

DensityThresholds Cls_BuildDensityThresholdsAlt() {
  DensityThresholds tables;
  for (int percent = 0; percent < 100; ++percent) {
    tables.small[percent] = static_cast<uint16_t>(BendThreshold(50 + 9 * percent, percent, 80, 50));
    tables.large[percent] = static_cast<uint16_t>(BendThreshold(300 + 5 * percent, percent, 80, 100));
  }
  return tables;
}

int Cls_InitGlyphNormalizer() {
  Cls_FreeGlyphNormalizerTables();
  Cls_FreeGlyphNormalizer();
  normalizer = std::make_unique<GlyphNormalizer>();
  normalizer->thresholds = std::make_unique<DensityThresholds>(Cls_BuildDensityThresholds());
  return kOk;
}

void Cls_FreeGlyphNormalizerTables() {
  if (normalizer) Cls_ClearGlyphNormalizer(*normalizer);
}

void Cls_FreeGlyphNormalizer() { normalizer.reset(); }

void Cls_ResetGlyphNormalizer() { normalizer.reset(); }

bool Cls_ScaleGlyph(const ByteBitmap& source, ByteBitmap& target) { return ScaleGlyphOnBestUnit(source, target); }

bool Cls_AllowWideScaling(bool allow) {
  vectorUnit.isWide = allow && HasWideVectors();
  return vectorUnit.isWide;
}

bool Cls_ClearBlankMargins(ByteBitmap& target, const ByteBitmap& source) {
  if (source.Area() == 0 || target.Area() == 0) return false;
  const int bandRows = std::max(target.height / source.height, 1);
  const int bandColumns = std::max(target.width / source.width, 1);
  bool cleared = false;
  for (bool isFarSide : {false, true}) {
    if (IsBlank(source, 0, isFarSide ? source.height - 1 : 0, source.width, 1)) {
      ClearRectangle(target, 0, isFarSide ? target.height - bandRows : 0, target.width, bandRows);
      cleared = true;
    }
    if (IsBlank(source, isFarSide ? source.width - 1 : 0, 0, 1, source.height)) {
      ClearRectangle(target, isFarSide ? target.width - bandColumns : 0, 0, bandColumns, target.height);
      cleared = true;
    }
  }
  Cls_TrimByteBitmap(target);
  return cleared;
}

// Two points in one column have no slope; the line through them is then taken as level.
IntegerLine Cls_LineThroughPoints(int x1, int y1, int x2, int y2) {
  const int slope = x2 == x1 ? 0 : (y2 - y1 + (x2 - x1) / 2) / (x2 - x1);
  return {.slope = slope, .intercept = y2 - slope * x2};
}

}  // namespace lumorix
