#include "engine/bitmap/morphology.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/bitmap/morphology_internal.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"

namespace lumorix {
namespace {

// The engine's own erosion and dilation, which its path reaches only through these.
struct MorphSlots {
  MorphPass erode = nullptr;
  MorphPass dilate = nullptr;
};

MorphSlots Bmp_MorphSlots;

// What tells erosion from dilation when they are made of shifted raster operations.
struct ShiftRule {
  int direction;  // The source moves by this times a cell's offset from the origin.
  RasterOp blackCell;
  RasterOp whiteCell;
};

constexpr ShiftRule kErosionShifts = {-1, RasterOp::kAnd, RasterOp::kAndNot};
constexpr ShiftRule kDilationShifts = {1, RasterOp::kOr, RasterOp::kOrNot};

// One raster operation for each cell of `cells` that matters; the first overwrites the destination.
void ApplyCells(const Bitmap& src, Bitmap& dst, const StructuringElement& element, Rect cells, const ShiftRule& rule) {
  const int width = std::min(src.stride, dst.stride) * 8;
  const int height = std::min(src.totalRows, dst.totalRows);
  RasterOp blackCell = RasterOp::kCopy;
  RasterOp whiteCell = RasterOp::kCopyInverted;
  for (int y = cells.top; y <= cells.bottom; ++y) {
    const int dy = std::clamp(rule.direction * (y - element.originY), -height, height);
    for (int x = cells.left; x <= cells.right; ++x) {
      const SelCell cell = element.At(x, y);
      if (cell == SelCell::kAny) continue;
      const int dx = rule.direction * (x - element.originX);
      Bmp_BitBlt(src, dst, dx, dy, width, height, cell == SelCell::kBlack ? blackCell : whiteCell);
      blackCell = rule.blackCell;
      whiteCell = rule.whiteCell;
    }
  }
}

// Both bitmaps in library order, and different.
int ApplyShifted(const Bitmap& src, Bitmap& dst, const StructuringElement& element, const ShiftRule& rule) {
  const int right = element.width - 1;
  const int bottom = element.height - 1;
  if (!element.separable) {
    ApplyCells(src, dst, element, Rect::FromEdges(0, 0, right, bottom), rule);
    return kOk;
  }
  const BitmapPtr alongRows = MakeScratch(src);
  if (!alongRows) return kInnerOutOfMemory;
  ApplyCells(src, *alongRows, element, Rect::FromEdges(0, element.originY, right, element.originY), rule);
  ApplyCells(*alongRows, dst, element, Rect::FromEdges(element.originX, 0, element.originX, bottom), rule);
  return kOk;
}

int Bmp_ErodeShifted(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  return ApplyShifted(src, dst, element, kErosionShifts);
}

int Bmp_DilateShifted(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  return ApplyShifted(src, dst, element, kDilationShifts);
}

int Bmp_ErodeShiftedSwapped(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
  const ByteOrderScope dstOrder(dst, ByteOrder::kLibrary);
  return Bmp_ErodeShifted(src, dst, element);
}

int Bmp_DilateShiftedSwapped(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
  const ByteOrderScope dstOrder(dst, ByteOrder::kLibrary);
  return Bmp_DilateShifted(src, dst, element);
}

// Lets a pass that needs two different bitmaps work in place.
template <typename Pass>
int ThroughScratchIfSame(const Bitmap& src, Bitmap& dst, Pass pass) {
  if (&src != &dst) return pass(dst);
  const BitmapPtr scratch = MakeScratch(src);
  if (!scratch) return kInnerOutOfMemory;
  const int status = pass(*scratch);
  if (status == kOk) Bmp_RasterOp(*scratch, dst, RasterOp::kCopy);
  return status;
}

// The target ends up as if it had been cleared whole before the library wrote it. The library writes every pixel of
// the image area common to both bitmaps, so only the rest is cleared: the margins, the image beyond that area, and
// the last word of each row, whose pixels right of the image the library leaves as they were. A single-cell element
// may write nothing, and the target is cleared whole for it. Whole words are cleared, which is right in either byte
// order.
void ClearWhatTheLibraryLeaves(const Bitmap& src, Bitmap& target, const StructuringElement& element) {
  const int writtenWords = std::min(src.width, target.width) / kWordBits;
  const int writtenRows = std::min(src.height, target.height);
  if ((element.width == 1 && element.height == 1) || writtenWords == 0 || writtenRows == 0) return Bmp_Clear(target);
  uint32_t* const buffer = AsWords(target.data);
  uint32_t* unwritten = buffer;  // From here to the next row's image, nothing will be written.
  for (int y = 0; y < writtenRows; ++y) {
    uint32_t* const written = target.ImageWords(y);
    Bmp_ClearFewWords(unwritten, written);
    unwritten = written + writtenWords;
  }
  std::fill(unwritten, buffer + target.BufferBytes() / kWordBytes, 0);
}

int ApplyByLibrary(decltype(&i_Erode) apply, const Bitmap& src, Bitmap& dst, const StructuringElement& element) {
  return ThroughScratchIfSame(src, dst, [&](Bitmap& target) {
    ClearWhatTheLibraryLeaves(src, target, element);
    const IpStatus status =
        apply(Eng_IpContext(), target.MarginCorner(), src.MarginCorner(), std::min(src.width, target.width) + kIpFrame,
              std::min(src.height, target.height) + kIpFrame, src.stride, target.stride, ToLibraryElement(element));
    if (status == kIpOk) return kOk;
    Bmp_Clear(target);  // The library fails before it writes; the target is left white, not half cleared.
    return status == kIpOutOfMemory ? kInnerOutOfMemory : kInnerImageLibraryFailure;
  });
}

int ApplyOnce(MorphPass byLibrary, MorphPass bySlot, const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  if (&src != &dst && FitLibrary(src, dst)) {
    const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
    const auto dstOrder = ByteOrderScope::ForOutput(dst, ByteOrder::kLibrary);
    return byLibrary(src, dst, element);
  }
  const int status = bySlot(src, dst, element);
  if (status != kInnerOutOfMemory) Bmp_FillMargins(dst, false);  // Without memory the pass has written nothing.
  return status;
}

// `byLibrary` says that the first pass is the image library's, which leaves no word of its target as it was.
int ApplyTwoPasses(MorphPass first, MorphPass second, const Bitmap& src, Bitmap& dst, StructuringElement& element,
                   bool byLibrary = false) {
  const BitmapPtr between = MakeScratch(src, byLibrary);
  // Without the scratch nothing is made, and that is reported: success would hand on an untouched destination.
  if (!between) return kInnerOutOfMemory;
  const int status = first(src, *between, element);
  return status == kOk ? second(*between, dst, element) : status;
}

int ApplyTwoSlots(MorphPass first, MorphPass second, const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  const int status = ApplyTwoPasses(first, second, src, dst, element);
  if (status != kInnerOutOfMemory) Bmp_FillMargins(dst, false);
  return status;
}

// The patterns of one step all see the image as it was before the step.
struct PatternStep {
  PatternDirections direction;
  std::array<SmallSel, 3> patterns;  // Unused entries are 0.
};

std::span<const PatternStep> StepsOf(PatternSet set) {
  using enum SmallSel;
  using enum PatternDirections;
  static constexpr PatternStep kEdges[] = {
      {kVertical, {kAbove}}, {kHorizontal, {kLeft}}, {kVertical, {kBelow}}, {kHorizontal, {kRight}}};
  static constexpr PatternStep kEdgesAndSteps[] = {{kVertical, {kAbove, kAboveRight, kAboveLeft}},
                                                   {kHorizontal, {kLeft, kLeftUpper, kLeftLower}},
                                                   {kVertical, {kBelow, kBelowRight, kBelowLeft}},
                                                   {kHorizontal, {kRight, kRightUpper, kRightLower}}};
  static constexpr PatternStep kEdgesAndOneCorner[] = {{kVertical, {kRight, kTopRightCorner}},
                                                       {kHorizontal, {kBelow, kBottomRightCorner}},
                                                       {kVertical, {kLeft, kBottomLeftCorner}},
                                                       {kHorizontal, {kAbove, kTopLeftCorner}}};
  static constexpr PatternStep kEdgesAndBothCorners[] = {{kVertical, {kAbove, kTopLeftCorner, kTopRightCorner}},
                                                         {kHorizontal, {kLeft, kBottomLeftCorner, kTopLeftCorner}},
                                                         {kVertical, {kBelow, kBottomRightCorner, kBottomLeftCorner}},
                                                         {kHorizontal, {kRight, kTopRightCorner, kBottomRightCorner}}};
  static constexpr PatternStep kEdgesThenCorners[] = {{kVertical, {kRight}},
                                                      {kHorizontal, {kBelow}},
                                                      {kVertical, {kLeft}},
                                                      {kHorizontal, {kAbove}},
                                                      {kVertical, {kTopRightCorner}},
                                                      {kHorizontal, {kBottomRightCorner}},
                                                      {kVertical, {kBottomLeftCorner}},
                                                      {kHorizontal, {kTopLeftCorner}}};
  switch (set) {
    case PatternSet::kEdges: return kEdges;
    case PatternSet::kEdgesAndSteps: return kEdgesAndSteps;
    case PatternSet::kEdgesAndOneCorner: return kEdgesAndOneCorner;
    case PatternSet::kEdgesAndBothCorners: return kEdgesAndBothCorners;
    case PatternSet::kEdgesThenCorners: return kEdgesThenCorners;
  }
  return {};
}

int RunPatternStep(const PatternStep& step, Bitmap& image, Bitmap& scratch1, Bitmap& scratch2) {
  const auto& [first, second, third] = step.patterns;
  if (second == SmallSel{}) return Bmp_HitOrMissAdd(image, image, scratch1, Sel_Get(first));
  if (third == SmallSel{}) return Bmp_HitOrMissAdd2(image, image, scratch1, scratch2, Sel_Get(first), Sel_Get(second));
  return Bmp_HitOrMissAdd3(image, image, scratch1, scratch2, Sel_Get(first), Sel_Get(second), Sel_Get(third));
}

// Every erosion reads src before dst changes, so that the two may be the same bitmap.
int AddMatches(const Bitmap& src, Bitmap& dst, Bitmap& scratch1, Bitmap& scratch2,
               std::span<StructuringElement* const> elements) {
  if (const int status = Bmp_Erode(src, scratch1, *elements.front()); status != kOk) return status;
  for (StructuringElement* element : elements.subspan(1)) {
    if (const int status = Bmp_Erode(src, scratch2, *element); status != kOk) return status;
    Bmp_RasterOp(scratch2, scratch1, RasterOp::kOr);
  }
  Bmp_RasterOp(scratch1, dst, RasterOp::kOr);
  return kOk;
}

// Clears the image words of `padded` around a tile of `tileWords` words and `tileRows` rows that starts at word 1 of
// image row `top`, so that only the tile's own words are left for the copy to write. The bands above and below the
// tile are cleared whole, margins between their rows included, which are white already.
void ClearAroundTile(Bitmap& padded, int tileWords, int top, int tileRows) {
  const int words = padded.WordsPerImageRow();
  if (words == 0) return;
  const auto clearRows = [&](int first, int end) {
    if (first >= end) return;
    uint8_t* const start = padded.ImageRow(first);
    std::memset(start, 0, static_cast<size_t>(padded.ImageRow(end - 1) - start) + words * kWordBytes);
  };
  const int tileEnd = std::min<int>(top + tileRows, padded.height);
  clearRows(0, std::min<int>(top, padded.height));
  clearRows(std::max(top, tileEnd), padded.height);
  for (int y = top; y < tileEnd; ++y) {
    uint32_t* const row = padded.ImageWords(y);
    row[0] = 0;
    for (int word = std::min(1 + tileWords, words); word < words; ++word) row[word] = 0;
  }
}

}  // namespace

int Bmp_ErodeLib(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  Sel_EnsureErosionCode(element);
  return ApplyByLibrary(i_Erode, src, dst, element);
}

int Bmp_DilateLib(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  Sel_EnsureDilationCode(element);
  return ApplyByLibrary(i_Dilate, src, dst, element);
}

int Bmp_ErodeBySlot(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  return ThroughScratchIfSame(src, dst, [&](Bitmap& target) { return Bmp_MorphSlots.erode(src, target, element); });
}

int Bmp_DilateBySlot(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  return ThroughScratchIfSame(src, dst, [&](Bitmap& target) { return Bmp_MorphSlots.dilate(src, target, element); });
}

void CopyUnlessSame(const Bitmap& src, Bitmap& dst) {
  if (&src == &dst) return;
  const auto order = ByteOrderScope::ForOutput(dst, src.byteOrder);
  Bmp_RasterOp(src, dst, RasterOp::kCopy);
}

PaddedPair::PaddedPair(const Bitmap& src, int yTiles, bool withSecond)
    : yTiles(yTiles),
      withSecond(withSecond),
      first(Bmp_CreateForOverwrite(src.width + kIpFrame, src.height + yTiles * kIpFrame, src.frame)) {
  if (!first) return;
  ClearAroundTile(*first, src.WordsPerImageRow(), yTiles * kStandardMargin, src.height);
  Bmp_PutTile(src, *first, 1, yTiles);
  first->byteOrder = src.byteOrder;
  Bmp_SwapOnce(*first);
  if (withSecond) second = MakeScratch(*first, true);  // The first pass of a closing writes all of it.
}

void PaddedPair::CopyFirstInto(Bitmap& dst) const {
  const auto order = ByteOrderScope::ForOutput(dst, ByteOrder::kLibrary);
  Bmp_GetTile(*first, dst, 1, yTiles);
}

void Bmp_InstallMorphOps() { Bmp_MorphSlots = {Bmp_ErodeShiftedSwapped, Bmp_DilateShiftedSwapped}; }

int Bmp_Erode(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  return ApplyOnce(Bmp_ErodeLib, Bmp_ErodeBySlot, src, dst, element);
}

int Bmp_Dilate(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  return ApplyOnce(Bmp_DilateLib, Bmp_DilateBySlot, src, dst, element);
}

int Bmp_Open(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  if (!FitLibrary(src, dst)) return ApplyTwoSlots(Bmp_ErodeBySlot, Bmp_DilateBySlot, src, dst, element);
  const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
  const ByteOrderScope dstOrder(dst, ByteOrder::kLibrary);
  return ApplyTwoPasses(Bmp_ErodeLib, Bmp_DilateLib, src, dst, element, true);
}

int Bmp_Close(const Bitmap& src, Bitmap& dst, StructuringElement& element) {
  if (!FitLibrary(src, dst)) return ApplyTwoSlots(Bmp_DilateBySlot, Bmp_ErodeBySlot, src, dst, element);
  const PaddedPair padded(src, /*yTiles=*/1);
  if (!padded.ok()) return kInnerOutOfMemory;
  Sel_EnsureErosionCode(element);  // The erosion form is asked for first, as in an opening.
  Bmp_DilateLib(*padded.first, *padded.second, element);
  Bmp_ErodeLib(*padded.second, *padded.first, element);
  padded.CopyFirstInto(dst);
  return kOk;
}

int Bmp_HitOrMissAdd(const Bitmap& src, Bitmap& dst, Bitmap& scratch, StructuringElement& element) {
  return AddMatches(src, dst, scratch, scratch, std::array{&element});
}

int Bmp_HitOrMissAdd2(const Bitmap& src, Bitmap& dst, Bitmap& scratch1, Bitmap& scratch2, StructuringElement& e1,
                      StructuringElement& e2) {
  return AddMatches(src, dst, scratch1, scratch2, std::array{&e1, &e2});
}

int Bmp_HitOrMissAdd3(const Bitmap& src, Bitmap& dst, Bitmap& scratch1, Bitmap& scratch2, StructuringElement& e1,
                      StructuringElement& e2, StructuringElement& e3) {
  return AddMatches(src, dst, scratch1, scratch2, std::array{&e1, &e2, &e3});
}

int Bmp_HitOrMissAdd4(const Bitmap& src, Bitmap& dst, Bitmap& scratch1, Bitmap& scratch2, StructuringElement& e1,
                      StructuringElement& e2, StructuringElement& e3, StructuringElement& e4) {
  return AddMatches(src, dst, scratch1, scratch2, std::array{&e1, &e2, &e3, &e4});
}

int Bmp_HitOrMissRemove(const Bitmap& src, Bitmap& dst, Bitmap& scratch, StructuringElement& element) {
  CopyUnlessSame(src, dst);
  const int status = Bmp_Erode(src, scratch, element);
  if (status == kOk) Bmp_RasterOp(scratch, dst, RasterOp::kAndNot);
  return status;
}

int Bmp_PatternFill(const Bitmap& src, Bitmap& dst, PatternMode mode, PatternSet set, PatternDirections directions,
                    int repeat) {
  const BitmapPtr scratch1 = MakeScratch(src);
  const BitmapPtr scratch2 = MakeScratch(src);
  if (!scratch1 || !scratch2) return kInnerOutOfMemory;
  CopyUnlessSame(src, dst);
  const std::span<const PatternStep> steps = StepsOf(set);
  if (mode != PatternMode::kThicken || steps.empty()) return kInnerFailure;

  // Converted once here, the bitmaps need no conversion around each erosion.
  const ByteOrderScope order(dst, ByteOrder::kLibrary);
  scratch1->byteOrder = scratch2->byteOrder = ByteOrder::kLibrary;
  for (int pass = 0; pass < repeat; ++pass) {
    for (const PatternStep& step : steps) {
      if (directions != PatternDirections::kBoth && directions != step.direction) continue;
      if (const int status = RunPatternStep(step, dst, *scratch1, *scratch2); status != kOk) return status;
    }
  }
  return kOk;
}

}  // namespace lumorix
