#include "engine/chars/glyph_normalizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>

#if defined(__SSE2__)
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

// The body of Cls_ScaleGlyph, with all that it calls in its loops, for each kind of vector unit.
[[gnu::always_inline]] inline bool ScaleGlyph(const ByteBitmap& source, ByteBitmap& target) {
  const uint64_t area = source.Area();
  const InkImage image(source);
  const uint64_t ink = CountOnes(image.ink);
  if (ink == 0) return false;
  const uint64_t percent = std::min<uint64_t>((area / 2 + ink * 100) / area, 99);
  const DensityThresholds& thresholds = ActiveThresholds();
  const uint64_t perMille = (source.height < kLargeGlyphRows ? thresholds.small : thresholds.large)[percent];
  Cls_ResampleGlyph(image, target, static_cast<uint32_t>((area * perMille + 500) / 1000));
  return true;
}

#if defined(__GNUC__) && defined(__x86_64__)
// The same integer arithmetic with 256-bit vectors where the processor has them; the choice is made once, at run time.
[[gnu::target("avx2")]] bool ScaleGlyphWide(const ByteBitmap& source, ByteBitmap& target) {
  return ScaleGlyph(source, target);
}

bool ScaleGlyphOnBestUnit(const ByteBitmap& source, ByteBitmap& target) {
  static const bool hasWideVectors = __builtin_cpu_supports("avx2");
  return hasWideVectors ? ScaleGlyphWide(source, target) : ScaleGlyph(source, target);
}
#else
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

IntegerLine Cls_LineThroughPoints(int x1, int y1, int x2, int y2) {
  const int slope = x2 == x1 ? 0 : (y2 - y1 + (x2 - x1) / 2) / (x2 - x1);
  return {.slope = slope, .intercept = y2 - slope * x2};
}

}  // namespace lumorix
