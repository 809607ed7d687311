// Morphology by lines. A horizontal line is never applied as one element: each pass with a pair of cells doubles the
// length covered, so that 62 pixels cost six passes.
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/bitmap/morphology.h"
#include "engine/bitmap/morphology_internal.h"
#include "engine/core/error_codes.h"

namespace lumorix {
namespace {

constexpr int kLongestHLine = 2 * kSelHPairCount;
constexpr int kLongestFixedHLine = 3;

struct LineOperation {
  MorphPass byLibrary;
  MorphPass bySlot;
};

constexpr LineOperation kErosion = {Bmp_ErodeLib, Bmp_ErodeBySlot};
constexpr LineOperation kDilation = {Bmp_DilateLib, Bmp_DilateBySlot};

// Calls `apply` with the elements that make up a line. All of them reach to the left of their origin, except the first
// of a centred line, which covers its right half.
template <typename Apply>
void ForEachLineElement(int size, bool anchorRight, Apply apply) {
  for (; size > kLongestFixedHLine; size -= size / 2) {
    const int pair = std::min(size / 2 - 1, kSelHPairCount - 1);
    apply(anchorRight ? SelHPairRight(pair) : SelHPairLeft(pair));
    anchorRight = true;
  }
  apply(Sel_Get(size == 2 ? FixedSel::kHLine2R : anchorRight ? FixedSel::kHLine3R : FixedSel::kHLine3C));
}

int PassCount(int size) {
  int passes = 1;
  for (; size > kLongestFixedHLine; size -= size / 2) ++passes;
  return passes;
}

// Runs passes back and forth between two bitmaps; the first reads `start`, which may be `second` or a third.
class PassChain {
 public:
  PassChain(const Bitmap& start, Bitmap& first, Bitmap& second) : latest_(&start), next_(&first), spare_(&second) {}

  void ApplyLine(MorphPass pass, int size, bool anchorRight) {
    ForEachLineElement(size, anchorRight, [&](StructuringElement& element) {
      pass(*latest_, *next_, element);
      latest_ = next_;
      std::swap(next_, spare_);
    });
  }

 private:
  const Bitmap* latest_;
  Bitmap* next_;
  Bitmap* spare_;
};

int ApplyHLine(std::initializer_list<LineOperation> operations, const Bitmap& src, Bitmap& dst, int size,
               bool anchorRight = false) {
  size = std::min(size, kLongestHLine);
  if (size <= 1) {
    CopyUnlessSame(src, dst);
    return kOk;
  }
  const int passes = PassCount(size) * static_cast<int>(operations.size());
  const bool needsScratch = passes > 1 || &src == &dst;
  const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
  const BitmapPtr scratch = needsScratch ? MakeScratch(src) : nullptr;
  if (needsScratch && !scratch) return kInnerOutOfMemory;
  Bitmap& spare = scratch ? *scratch : dst;
  const auto dstOrder = ByteOrderScope::ForOutput(dst, ByteOrder::kLibrary);

  // The last pass must write the destination, and so must the first when their number is odd.
  const bool startsInDst = passes % 2 == 1;
  const bool movesSource = startsInDst && &src == &dst;
  if (movesSource) CopyUnlessSame(src, spare);
  PassChain chain(movesSource ? spare : src, startsInDst ? dst : spare, startsInDst ? spare : dst);
  const bool byLibrary = FitLibrary(src, dst);
  for (const LineOperation& operation : operations) {
    chain.ApplyLine(byLibrary ? operation.byLibrary : operation.bySlot, size, anchorRight);
  }
  if (!byLibrary) Bmp_FillMargins(dst, false);
  return kOk;
}

int RunSteps(MorphPass pass, Bitmap& a, Bitmap& b, int n, int counter) {
  if (n < 2) return counter;
  PassChain chain(a, b, a);
  chain.ApplyLine(pass, n, counter != 0);
  return counter + PassCount(n) - 1;
}

StructuringElement& VLineUpTo(int height) {
  height = std::clamp(height, 1, kSelMaxVLineHeight);
  while (height > 1 && SelVLine(height) == nullptr) --height;
  return *SelVLine(height);
}

}  // namespace

int Bmp_ErodeHLineSteps(Bitmap& a, Bitmap& b, int n, int counter) {
  return RunSteps(Bmp_ErodeBySlot, a, b, n, counter);
}

int Bmp_ErodeHLineStepsLib(Bitmap& a, Bitmap& b, int n, int counter) {
  return RunSteps(Bmp_ErodeLib, a, b, n, counter);
}

int Bmp_DilateHLineSteps(Bitmap& a, Bitmap& b, int n, int counter) {
  return RunSteps(Bmp_DilateBySlot, a, b, n, counter);
}

int Bmp_DilateHLineStepsLib(Bitmap& a, Bitmap& b, int n, int counter) {
  return RunSteps(Bmp_DilateLib, a, b, n, counter);
}

int Bmp_ErodeHLine(const Bitmap& src, Bitmap& dst, int size) { return ApplyHLine({kErosion}, src, dst, size); }

int Bmp_DilateHLine(const Bitmap& src, Bitmap& dst, int size, bool anchorRight) {
  return ApplyHLine({kDilation}, src, dst, size, anchorRight);
}

int Bmp_OpenHLine(const Bitmap& src, Bitmap& dst, int size) {
  return ApplyHLine({kErosion, kDilation}, src, dst, size);
}

int Bmp_CloseHLine(const Bitmap& src, Bitmap& dst, int size) {
  if (size <= 1 || !FitLibrary(src, dst)) return ApplyHLine({kDilation, kErosion}, src, dst, size);
  const PaddedPair padded(src, /*yTiles=*/0);
  if (!padded.ok()) return kInnerOutOfMemory;
  PassChain chain(*padded.first, *padded.second, *padded.first);
  for (const MorphPass pass : {Bmp_DilateLib, Bmp_ErodeLib})
    chain.ApplyLine(pass, std::min(size, kLongestHLine), false);
  padded.CopyFirstInto(dst);
  return kOk;
}

void Bmp_ErodeVLine(const Bitmap& src, Bitmap& dst, int height) { Bmp_Erode(src, dst, VLineUpTo(height)); }

void Bmp_DilateVLine(const Bitmap& src, Bitmap& dst, int height) { Bmp_Dilate(src, dst, VLineUpTo(height)); }

void Bmp_OpenVLine(const Bitmap& src, Bitmap& dst, int height) { Bmp_Open(src, dst, VLineUpTo(height)); }

void Bmp_CloseVLine(const Bitmap& src, Bitmap& dst, int height) { Bmp_Close(src, dst, VLineUpTo(height)); }

}  // namespace lumorix
