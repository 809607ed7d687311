#include "engine/bitmap/reconstruction.h"

#include <algorithm>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap_internal.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool.h"
#include "ipshared/src/i_morph.h"

namespace lumorix {
namespace {

constexpr int kMostLibraryPasses = 4;

bool IsComponentMode(FillMode mode) { return mode == FillMode::kFourConnected || mode == FillMode::kEightConnected; }

bool IsValid(FillMode mode) {
  return IsComponentMode(mode) || mode == FillMode::kVerticalRuns || mode == FillMode::kHorizontalRuns;
}

bool HaveSameSize(const Bitmap& a, const Bitmap& b) { return a.width == b.width && a.height == b.height; }

bool HaveSameBuffer(const Bitmap& a, const Bitmap& b) { return a.stride == b.stride && a.totalRows == b.totalRows; }

// The first pixel of the black run through x.
int RunStart(const uint8_t* row, int x) {
  int byte = x >> 3;
  auto white = static_cast<uint8_t>(~row[byte] & 0xFF << (7 - (x & 7)));
  while (white == 0 && byte > 0) white = static_cast<uint8_t>(~row[--byte]);
  return byte * 8 + 8 - std::countr_zero(white);
}

// Columns left .. right of row parentRow + step remain to be scanned. Ints, not 16 bits: a buffer may be wider than
// 32,767 columns.
struct SeedSegment {
  int parentRow;
  int left;
  int right;
  int step;
};

// The pending segments of a seed fill. The last kSeedStackReserve entries of the allocation are never used, so that a
// fill that runs out of room stops with entries to spare.
struct SeedStack {
  SeedSegment* entries = nullptr;
  SeedSegment* end = nullptr;  // Of the usable part.
  int capacity = 0;
};

constexpr int kSeedStackEntries = 5000;
constexpr int kSeedStackReserve = 500;  // Also the step by which a smaller stack is tried when memory is short.

SeedStack seedStack;

// Takes the largest stack that memory allows, down to kSeedStackReserve entries; null when there is not even that.
SeedSegment* Bmp_SeedStackAlloc() {
  for (int entries = kSeedStackEntries; entries >= kSeedStackReserve; entries -= kSeedStackReserve) {
    void* block = Pool_AllocNoAbort(PoolSize{entries} * sizeof(SeedSegment));
    if (block == nullptr) continue;
    const int capacity = entries - kSeedStackReserve;
    seedStack = {static_cast<SeedSegment*>(block), static_cast<SeedSegment*>(block) + capacity, capacity};
    return seedStack.entries;
  }
  return nullptr;
}

void Bmp_SeedStackFree() {
  Pool_Free(seedStack.entries);
  seedStack = {};
}

// Moves connected pixels from one buffer into another, a run at a time.
class SeedFiller {
 public:
  SeedFiller(Bitmap& source, Bitmap& target, FillMode mode)
      : source_(source),
        target_(target),
        mode_(mode),
        width_(source.stride * 8),
        reach_(mode == FillMode::kEightConnected ? 1 : 0) {
    Bmp_SeedStackAlloc();
  }
  SeedFiller(const SeedFiller&) = delete;
  SeedFiller& operator=(const SeedFiller&) = delete;
  ~SeedFiller() { Bmp_SeedStackFree(); }

  int Fill(int x, int y) {
    if (seedStack.entries == nullptr) return kInnerOutOfMemory;
    if (x < 0 || x >= width_ || !HasRow(y) || !Bmp_GetPixelAbs(source_, x, y) || Bmp_GetPixelAbs(target_, x, y)) {
      return kOk;
    }
    if (mode_ == FillMode::kVerticalRuns) {
      MoveColumn(x, y, -1);
      MoveColumn(x, y + 1, 1);
    } else if (mode_ == FillMode::kHorizontalRuns) {
      MoveRun(RunStart(source_.BufferRow(y), x), y);
    } else if (!MoveComponent(x, y)) {
      return kInnerImageLibraryFailure;
    }
    return kOk;
  }

 private:
  bool HasRow(int y) const { return y >= 0 && y < source_.totalRows; }

  void MoveColumn(int x, int y, int step) {
    for (; HasRow(y) && Bmp_GetPixelAbs(source_, x, y); y += step) {
      Bmp_SetPixelAbs(target_, x, y, true);
      Bmp_SetPixelAbs(source_, x, y, false);
    }
  }

  // Returns the run's last pixel.
  int MoveRun(int start, int y) {
    int x = start;
    const int end = Bmp_BlackRunEnd(source_.BufferRow(y), x, width_);
    Bmp_SetBitRange(target_.BufferRow(y), start, end);
    Bmp_ClearBitRange(source_.BufferRow(y), start, end);
    return end;
  }

  // The next three answer false when too many segments are pending.

  bool Push(int parentRow, int left, int right, int step) {
    left = std::max(left, 0);
    right = std::min(right, width_ - 1);
    if (left > right || !HasRow(parentRow + step)) return true;
    if (top_ == seedStack.end) return false;
    *top_++ = {parentRow, left, right, step};
    return true;
  }

  // Each run found goes on in the segment's direction and, where it overhangs the segment, turns back as well.
  bool Scan(const SeedSegment& segment) {
    const int y = segment.parentRow + segment.step;
    const uint8_t* row = source_.BufferRow(y);
    for (int x = segment.left; Bmp_NextBlackBit(row, x, segment.right + 1) >= 0;) {
      const int start = x == segment.left ? RunStart(row, x) : x;
      if (!Push(y, start - reach_, segment.left - 1, -segment.step)) return false;
      const int end = MoveRun(start, y);
      if (!Push(y, start - reach_, end + reach_, segment.step)) return false;
      if (!Push(y, segment.right + 1, end + reach_, -segment.step)) return false;
      x = end + 2;
    }
    return true;
  }

  bool MoveComponent(int x, int y) {
    top_ = seedStack.entries;
    // The segment of the seed's own row goes on last, to be scanned first.
    if (!Push(y, x, x, 1) || !Push(y + 1, x, x, -1)) return false;
    while (top_ != seedStack.entries) {
      const SeedSegment segment = *--top_;  // A copy: the scan pushes over its slot.
      if (!Scan(segment)) return false;
    }
    return true;
  }

  Bitmap& source_;
  Bitmap& target_;
  FillMode mode_;
  int width_;
  int reach_;  // How far beyond a run's ends its neighbours in the next row may lie.
  SeedSegment* top_ = nullptr;
};

int ReconstructByLibrary(const Bitmap& marker, Bitmap& mask, Bitmap& result, FillMode mode, int passLimit) {
  const ByteOrderScope markerOrder(marker, ByteOrder::kLibrary);
  const ByteOrderScope maskOrder(mask, ByteOrder::kLibrary);
  const ByteOrderScope resultOrder(result, ByteOrder::kLibrary);
  const IpStatus status = i_ReconstructFromSeed(
      Eng_IpContext(), result.MarginCorner(), marker.MarginCorner(), mask.MarginCorner(), result.stride, marker.stride,
      mask.stride, result.width + kIpFrame, result.height + kIpFrame, mode == FillMode::kEightConnected,
      std::min(passLimit, kMostLibraryPasses));
  if (status == kIpOutOfMemory) return kInnerOutOfMemory;
  if (status != kIpOk) return kInnerImageLibraryFailure;
  Bmp_AndNotWords(result, mask);
  return kOk;
}

// Bmp_FindSeed from word `startWord` of the start row on.
bool FindSeedFrom(int& x, int& y, int startRow, int startWord, const Bitmap& marker, const Bitmap& mask,
                  const Bitmap& result, FillMode mode) {
  const int words = marker.stride / kWordBytes;
  for (int row = startRow; row < marker.totalRows; ++row) {
    const uint32_t* markerWords = AsWords(marker.BufferRow(row));
    const uint32_t* maskWords = AsWords(mask.BufferRow(row));
    const uint32_t* resultWords = AsWords(result.BufferRow(row));
    for (int i = row == startRow ? startWord : 0; i < words; ++i) {
      uint32_t seeds = Bmp_SwapWord(markerWords[i] & maskWords[i] & ~resultWords[i]);
      if (seeds != 0 && mode != FillMode::kVerticalRuns) {
        // The pixels of a marker run all lie in one run of the mask, so its first stands for them.
        const uint32_t pixelBefore = i > 0 ? Bmp_SwapWord(markerWords[i - 1]) << (kWordBits - 1) : 0;
        seeds &= ~(Bmp_SwapWord(markerWords[i]) >> 1 | pixelBefore);
      }
      if (seeds == 0) continue;
      x = i * kWordBits + std::countl_zero(seeds);
      y = row;
      return true;
    }
  }
  return false;
}

}  // namespace

int Bmp_Reconstruct(Bitmap& marker, Bitmap& mask, Bitmap& result, FillMode mode, int passLimit) {
  if (!HaveSameSize(marker, mask) || !HaveSameSize(mask, result)) return kInnerSizeMismatch;
  if (!IsValid(mode) || passLimit < 1) return kInnerFailure;
  const bool fitLibrary = marker.HasStandardMargins() && mask.HasStandardMargins() && result.HasStandardMargins();
  if (fitLibrary && IsComponentMode(mode)) return ReconstructByLibrary(marker, mask, result, mode, passLimit);
  return Bmp_ReconstructBySeeds(marker, mask, result, mode);
}

int Bmp_ReconstructBySeeds(Bitmap& marker, Bitmap& mask, Bitmap& result, FillMode mode) {
  for (const Bitmap* other : {&marker, &result}) {
    if (!HaveSameSize(mask, *other) || !HaveSameBuffer(mask, *other)) return kInnerSizeMismatch;
  }
  if (!IsValid(mode)) return kInnerFailure;
  const ByteOrderScope markerOrder(marker, ByteOrder::kEngine);
  const ByteOrderScope maskOrder(mask, ByteOrder::kEngine);
  const ByteOrderScope resultOrder(result, ByteOrder::kEngine);
  Bmp_RasterOp(mask, marker, RasterOp::kAnd);
  // One filler serves every seed, so that its stack is allocated once; each Fill is a Bmp_SeedFill of one seed.
  SeedFiller filler(mask, result, mode);
  // A fill only takes seeds away, so the next seed lies no earlier than the word of the last one.
  for (int x = 0, y = 0; FindSeedFrom(x, y, y, x / kWordBits, marker, mask, result, mode);) {
    if (const int status = filler.Fill(x, y); status != kOk) return status;
  }
  return kOk;
}

int Bmp_FillHoles(const Bitmap& src, Bitmap& dst, FillMode inkMode) {
  if (!HaveSameSize(src, dst)) return kInnerSizeMismatch;
  if (!IsComponentMode(inkMode)) return kInnerFailure;
  const BitmapPtr border(Bmp_Clone(dst, false));
  const BitmapPtr outside(Bmp_Clone(dst, false));
  if (!border || !outside) return kInnerOutOfMemory;
  Bmp_DrawBorderFrame(*border);
  {
    const auto order = ByteOrderScope::ForOutput(dst, src.byteOrder);
    Bmp_RasterOp(src, dst, RasterOp::kCopyInverted);
  }
  const FillMode whiteMode =
      inkMode == FillMode::kEightConnected ? FillMode::kFourConnected : FillMode::kEightConnected;
  const int status = Bmp_Reconstruct(*border, dst, *outside, whiteMode, kMostLibraryPasses);
  if (status == kOk) Bmp_RasterOp(*outside, dst, RasterOp::kCopyInverted);
  return status;
}

int Bmp_SeedFill(int x, int y, Bitmap& source, Bitmap& target, FillMode mode) {
  if (!HaveSameBuffer(source, target)) return kInnerSizeMismatch;
  if (!IsValid(mode)) return kInnerFailure;
  return SeedFiller(source, target, mode).Fill(x, y);
}

bool Bmp_FindSeed(int& x, int& y, int startRow, const Bitmap& marker, const Bitmap& mask, const Bitmap& result,
                  FillMode mode) {
  return FindSeedFrom(x, y, startRow, 0, marker, mask, result, mode);
}

void Bmp_DrawBorderFrame(Bitmap& bitmap) {
  if (bitmap.width == 0) return;
  const auto setSpan = bitmap.byteOrder == ByteOrder::kLibrary ? Bmp_SetRowSpanSwapped : Bmp_SetRowSpan;
  const int right = bitmap.width - 1;
  for (int y = 0; y < bitmap.height; ++y) {
    const bool isOutermost = y == 0 || y == bitmap.height - 1;
    setSpan(0, isOutermost ? right : 0, bitmap.ImageRow(y));
    setSpan(right, right, bitmap.ImageRow(y));
  }
}

Rect Bmp_TopRowBlockBox(const Bitmap& bitmap) {
  Rect box = {INT16_MAX, 0, -1, -1};
  for (int row = 0; row < bitmap.totalRows && box.bottom == row - 1; ++row) {
    Bmp_ForEachBlackRun(bitmap.BufferRow(row), 0, bitmap.stride * 8,
                        [&](int start, int end) { box = Rect_Union(box, Rect::FromEdges(start, 0, end, row)); });
  }
  return box;
}

int Bmp_BuildSampleTables(SampleTables& tables, int count, int step, int start) {
  constexpr int kFractionBits = 10;
  constexpr int kWeightBits = 8;
  constexpr int kFullWeight = (1 << kWeightBits) - 1;
  tables = {Pool_New<int32_t>(count), Pool_New<int32_t>(count), Pool_New<int32_t>(count),
            Pool_New<int32_t>(count), Pool_New<uint8_t>(count), Pool_New<uint8_t>(count)};
  if (!tables.firstWeight || !tables.secondWeight || !tables.firstByte || !tables.secondByte || !tables.firstMask ||
      !tables.secondMask) {
    Bmp_FreeSampleTables(tables);
    return kInnerOutOfMemory;
  }
  for (int i = 0; i < count; ++i) {
    const int64_t position = start + int64_t{i} * step;
    const auto pixel = static_cast<int32_t>(position >> kFractionBits);
    tables.secondWeight[i] = static_cast<int32_t>(position >> (kFractionBits - kWeightBits) & kFullWeight);
    tables.firstWeight[i] = kFullWeight - tables.secondWeight[i];
    tables.firstByte[i] = pixel >> 3;
    tables.secondByte[i] = (pixel + 1) >> 3;
    tables.firstMask[i] = static_cast<uint8_t>(0x80 >> (pixel & 7));
    tables.secondMask[i] = static_cast<uint8_t>(0x80 >> ((pixel + 1) & 7));
  }
  return kOk;
}

void Bmp_FreeSampleTables(SampleTables& tables) {
  for (int32_t* array : {tables.firstWeight, tables.secondWeight, tables.firstByte, tables.secondByte})
    Pool_Free(array);
  for (uint8_t* array : {tables.firstMask, tables.secondMask}) Pool_Free(array);
  tables = {};
}

}  // namespace lumorix
