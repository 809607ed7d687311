#include "engine/page/mask_algebra.h"

#include <algorithm>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/conversions.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/run_filters.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/error_codes.h"

namespace lumorix::morph {
namespace {

constexpr ByteOrder kLibrary = ByteOrder::kLibrary;
constexpr ByteOrder kEngine = ByteOrder::kEngine;

// A result as its operation writes it, in whichever order.
Bitmap& Raw(const Mask& mask) { return *mask.InEitherOrder(); }

// The order of a result that is combined word by word from operands: the library's when either is in it, so that the
// library operations that most results go on to meet find it so.
ByteOrder CommonOrder(View left, View right) {
  return left->byteOrder == kLibrary || (right && right->byteOrder == kLibrary) ? kLibrary : kEngine;
}

// Whitens the first and last image word of each row. A copy of a rectangle merges its edges into those words under a
// mask, so it then leaves no bit of a result undefined, nor any bit past the width black.
void ClearEdgeWords(Bitmap& bitmap) {
  const int last = bitmap.WordsPerImageRow() - 1;
  if (last < 0) return;
  for (int y = 0; y < bitmap.height; ++y) {
    uint32_t* const words = bitmap.ImageWords(y);
    words[0] = 0;
    words[last] = 0;
  }
}

// Runs `operation(source, destination)`, which answers a status, into a new bitmap in `order`, the order in which the
// operation works, so that it converts nothing on the way out. `overwrites` says that the operation writes every image
// word of its result, which then is not cleared first.
template <typename Operation>
Mask MakeSized(View image, int width, int height, ByteOrder order, Operation operation, bool overwrites = false) {
  Mask result(overwrites ? Bmp_CreateForOverwrite(width, height) : Bmp_Create(width, height));
  if (!result) return nullptr;
  Raw(result).byteOrder = order;
  if (operation(*image, Raw(result)) != kOk) result.reset();
  return result;
}

template <typename Operation>
Mask Make(View image, ByteOrder order, Operation operation, bool overwrites = false) {
  return image ? MakeSized(image, image->width, image->height, order, operation, overwrites) : nullptr;
}

// The reductions and magnifications below write each word of every row of their results.
template <typename Operation>
Mask MakeReduced(View image, int xFactor, int yFactor, ByteOrder order, Operation operation) {
  if (!image) return nullptr;
  return MakeSized(image, (image->width + xFactor - 1) / xFactor, (image->height + yFactor - 1) / yFactor, order,
                   operation, true);
}

template <typename Operation>
Mask MakeMagnified(View image, int xFactor, int yFactor, ByteOrder order, Operation operation) {
  return image ? MakeSized(image, image->width * xFactor, image->height * yFactor, order, operation, true) : nullptr;
}

Mask ByElement(int (*operation)(const Bitmap&, Bitmap&, StructuringElement&), View image, Element element) {
  return Make(image, kLibrary, [&](const Bitmap& from, Bitmap& into) { return operation(from, into, element.cells); });
}

// For an erosion, a dilation or an opening whose last pass is one of those: from a source with standard margins the
// image library makes the result, and it clears whatever of the result it does not write.
Mask ByLibraryElement(int (*operation)(const Bitmap&, Bitmap&, StructuringElement&), View image, Element element) {
  if (!image || !image->HasStandardMargins()) return ByElement(operation, image, element);
  return Make(
      image, kLibrary, [&](const Bitmap& from, Bitmap& into) { return operation(from, into, element.cells); }, true);
}

// `byLibrary` is for the line erosions, dilations, openings and closings, which write every image word of a result
// from a source with standard margins: by the image library, or by a copy that the passes then work on.
Mask ByLength(int (*operation)(const Bitmap&, Bitmap&, int), View image, int length, bool byLibrary = false) {
  return Make(
      image, kLibrary, [&](const Bitmap& from, Bitmap& into) { return operation(from, into, length); },
      byLibrary && image && image->HasStandardMargins());
}

Mask ByLength(void (*operation)(const Bitmap&, Bitmap&, int), View image, int length, ByteOrder order,
              bool byLibrary = false) {
  return Make(
      image, order,
      [&](const Bitmap& from, Bitmap& into) {
        operation(from, into, length);
        return kOk;
      },
      byLibrary && image && image->HasStandardMargins());
}

Mask Magnify(int (*operation)(const Bitmap&, Bitmap&, bool), View image, int factor) {
  return MakeMagnified(image, factor, factor, kLibrary,
                       [&](const Bitmap& from, Bitmap& into) { return operation(from, into, true); });
}

template <typename Step>
Mask Repeat(View image, int times, Step step) {
  Mask result = step(image);
  for (int done = 1; done < times; ++done) result = step(result);
  return result;
}

// A copy of the image in `order`, cut or padded with white to the size.
Mask ResizedInOrder(View image, int width, int height, ByteOrder order) {
  if (!image) return nullptr;
  // The copy writes every image word of a result that lies within the image.
  const bool coversResult = width <= image->width && height <= image->height;
  Mask result(coversResult ? Bmp_CreateForOverwrite(width, height) : Bmp_Create(width, height));
  if (!result) return nullptr;
  Bitmap& copy = Raw(result);
  copy.byteOrder = order;
  if (order == image->byteOrder) {
    Bmp_CopyWords(*image, copy);
  } else {
    Bmp_CopyWordsAcrossOrders(*image, copy);
  }
  if (width < image->width) Bmp_FillMargins(copy, false);
  return result;
}

Mask CopyInOrder(View image, ByteOrder order) {
  return image ? ResizedInOrder(image, image->width, image->height, order) : nullptr;
}

bool CombineInto(Bitmap& left, View right, RasterOp operation) {
  Mask fitted;
  if (right && (right->width != left.width || right->height != left.height)) {
    fitted = ResizedInOrder(right, left.width, left.height, left.byteOrder);
    right = fitted;
  }
  if (!right) return false;
  if (right->byteOrder == left.byteOrder) {
    Bmp_RasterOp(*right, left, operation);
  } else {
    Bmp_RasterOpAcrossOrders(*right, left, operation);
  }
  return true;
}

Mask Combine(View left, View right, RasterOp operation) {
  Mask result = left ? CopyInOrder(left, CommonOrder(left, right)) : nullptr;
  if (result && !CombineInto(Raw(result), right, operation)) result.reset();
  return result;
}

// Bmp_Reconstruct into a result taken without the zero fill. A fill of components with standard margins all round
// begins by copying the seeds onto every pixel of the result, so only the words into which that copy merges are
// whitened for it; every other fill starts from a white result.
int FillFromSeeds(const Mask& seeds, const Mask& remainder, Bitmap& into, FillMode mode, int passLimit) {
  const bool hasInk = HasInk(seeds);
  const bool copiesSeeds = (mode == FillMode::kFourConnected || mode == FillMode::kEightConnected) &&
                           Raw(seeds).HasStandardMargins() && Raw(remainder).HasStandardMargins() &&
                           into.HasStandardMargins();
  if (hasInk && copiesSeeds) {
    ClearEdgeWords(into);
  } else {
    Bmp_Clear(into);
  }
  return hasInk ? Bmp_Reconstruct(Raw(seeds), Raw(remainder), into, mode, passLimit) : kOk;
}

}  // namespace

Mask BlankLike(View model) { return Mask(model ? Bmp_Create(model->width, model->height) : nullptr); }

Mask Copy(View image) { return image ? CopyInOrder(image, image->byteOrder) : nullptr; }

Mask Resized(View image, int width, int height) {
  return image ? ResizedInOrder(image, width, height, image->byteOrder) : nullptr;
}

Mask Copy(View image, ByteOrder order) { return CopyInOrder(image, order); }

Mask Resized(View image, int width, int height, ByteOrder order) { return ResizedInOrder(image, width, height, order); }

Mask Crop(View image, int x, int y, int width, int height) {
  // A rectangle inside the image is copied onto every pixel of the result.
  const bool inside =
      image && width > 0 && height > 0 && x >= 0 && y >= 0 && x + width <= image->width && y + height <= image->height;
  Mask result(image ? (inside ? Bmp_CreateForOverwrite(width, height) : Bmp_Create(width, height)) : nullptr);
  if (!result) return nullptr;
  Raw(result).byteOrder = image->byteOrder;
  if (inside) ClearEdgeWords(Raw(result));
  if (x < image->width && y < image->height) Bmp_BlitRectOp24(*image, x, y, width, height, Raw(result), 0, 0);
  return result;
}

int Store(View image, Bitmap& destination) {
  return CombineInto(destination, image, RasterOp::kCopy) ? kOk : kInnerOutOfMemory;
}

bool HasInk(View image) { return image && !Bmp_IsBlank(*image); }

int CountInk(View image) { return image ? Bmp_CountBlack(*image) : 0; }

int CountInkInBox(const Bitmap& image, int x, int y, int width, int height) {
  const auto countSpan = image.byteOrder == kLibrary ? Bmp_CountRowSpanSwapped : Bmp_CountRowSpan;
  const int left = std::max(x, 0);
  const int right = std::min<int>(x + width, image.width) - 1;
  int count = 0;
  for (int row = std::max(y, 0); left <= right && row < std::min<int>(y + height, image.height); ++row) {
    count += countSpan(left, right, image.ImageRow(row));
  }
  return count;
}

Mask operator|(View left, View right) { return Combine(left, right, RasterOp::kOr); }
Mask operator&(View left, View right) { return Combine(left, right, RasterOp::kAnd); }
Mask operator-(View left, View right) { return Combine(left, right, RasterOp::kAndNot); }

Mask operator~(View image) {
  Mask result(image ? Bmp_CreateForOverwrite(image->width, image->height) : nullptr);
  if (!result) return nullptr;
  Bitmap& inverse = Raw(result);
  inverse.byteOrder = image->byteOrder;
  // The inversion writes the whole buffer of a result that is laid out as the image is, and clears its margins.
  if (inverse.stride != image->stride || inverse.totalRows != image->totalRows) Bmp_Clear(inverse);
  Bmp_RasterOp(*image, inverse, RasterOp::kCopyInverted);
  return result;
}

void operator|=(Bitmap& left, View right) { CombineInto(left, right, RasterOp::kOr); }
void operator&=(Bitmap& left, View right) { CombineInto(left, right, RasterOp::kAnd); }
void operator-=(Bitmap& left, View right) { CombineInto(left, right, RasterOp::kAndNot); }

Mask Erode(View image, Element element) { return ByLibraryElement(Bmp_Erode, image, element); }
Mask Dilate(View image, Element element) { return ByLibraryElement(Bmp_Dilate, image, element); }
Mask Open(View image, Element element) { return ByLibraryElement(Bmp_Open, image, element); }
Mask Close(View image, Element element) { return ByElement(Bmp_Close, image, element); }

Mask ErodeH(View image, int length) { return ByLength(Bmp_ErodeHLine, image, length, true); }
Mask OpenH(View image, int length) { return ByLength(Bmp_OpenHLine, image, length, true); }
// A closing of at most one pixel is a plain copy, which covers only a result laid out as its source.
Mask CloseH(View image, int length) { return ByLength(Bmp_CloseHLine, image, length, length > 1); }
Mask ErodeV(View image, int length) { return ByLength(Bmp_ErodeVLine, image, length, kLibrary, true); }
Mask DilateV(View image, int length) { return ByLength(Bmp_DilateVLine, image, length, kLibrary, true); }
Mask OpenV(View image, int length) { return ByLength(Bmp_OpenVLine, image, length, kLibrary, true); }
Mask CloseV(View image, int length) { return ByLength(Bmp_CloseVLine, image, length, kLibrary, true); }

Mask DilateH(View image, int length, bool anchorRight) {
  return Make(
      image, kLibrary,
      [&](const Bitmap& from, Bitmap& into) { return Bmp_DilateHLine(from, into, length, anchorRight); },
      image && image->HasStandardMargins());
}

Mask ErodeBox(View image, int width, int height) { return ErodeV(ErodeH(image, width), height); }

Mask CloseBox(View image, int width, int height) {
  constexpr int kPadding = 32;  // One word and one tile.
  Mask padded(image ? Bmp_Create(image->width + 2 * kPadding, image->height + 2 * kPadding) : nullptr);
  if (!padded) return nullptr;
  Raw(padded).byteOrder = image->byteOrder;
  Bmp_PutTile(*image, Raw(padded), 1, 1);
  padded = ErodeH(ErodeV(DilateV(DilateH(padded, width), height), height), width);
  return Crop(padded, kPadding, kPadding, image->width, image->height);
}

// The filters drop the runs of at most the length that they are given.
Mask LongRunsH(View image, int length) {
  return Mask(image ? Bmp_FilterShortRuns(*image, length - 1, nullptr) : nullptr);
}

Mask LongRunsV(View image, int length) {
  return Mask(image ? Bmp_FilterShortVerticalRuns(*image, length - 1, nullptr) : nullptr);
}

// The gap filters clear their result whole before they write it.
Mask FillGapsH(View image, int length) {
  return Make(
      image, kLibrary, [&](const Bitmap& from, Bitmap& into) { return Bmp_RunFilterH(from, into, length, false); },
      true);
}

Mask FillGapsV(View image, int length, bool atEdgesToo) {
  return Make(
      image, kLibrary, [&](const Bitmap& from, Bitmap& into) { return Bmp_RunFilterV(from, into, length, atEdgesToo); },
      true);
}

// The runs are read in the library's order and painted in the engine's, onto a result that the trim clears whole.
Mask TrimRuns(View image, int length) {
  return Make(
      image, kEngine,
      [&](const Bitmap& from, Bitmap& into) {
        Bmp_TrimRunsRight(from, into, length);
        return kOk;
      },
      true);
}

// Bmp_Reconstruct uses up its marker and its mask, so it gets copies, made in the order in which it works: the
// library's for the parts of components, the engine's for runs.
Mask Reconstruct(View marker, View mask, FillMode mode, int passLimit) {
  const bool byLibrary = mode == FillMode::kFourConnected || mode == FillMode::kEightConnected;
  const ByteOrder order = byLibrary ? kLibrary : kEngine;
  const Mask remainder = CopyInOrder(mask, order);
  const Mask seeds = remainder ? ResizedInOrder(marker, mask->width, mask->height, order) : nullptr;
  return Make(
      seeds, order, [&](const Bitmap&, Bitmap& into) { return FillFromSeeds(seeds, remainder, into, mode, passLimit); },
      true);
}

// Operands that already have the order of the filling, and the marker the mask's size, are worked on as they are.
Mask Reconstruct(Mask&& marker, Mask&& mask, FillMode mode, int passLimit) {
  const bool byLibrary = mode == FillMode::kFourConnected || mode == FillMode::kEightConnected;
  const ByteOrder order = byLibrary ? kLibrary : kEngine;
  const auto inOrder = [order](const Mask& operand) { return operand && Raw(operand).byteOrder == order; };
  const Mask remainder = inOrder(mask) ? std::move(mask) : CopyInOrder(mask, order);
  Mask seeds;
  if (remainder) {
    const Bitmap& shape = Raw(remainder);
    const bool fits = inOrder(marker) && Raw(marker).width == shape.width && Raw(marker).height == shape.height;
    seeds = fits ? std::move(marker) : ResizedInOrder(marker, shape.width, shape.height, order);
  }
  return Make(
      seeds, order, [&](const Bitmap&, Bitmap& into) { return FillFromSeeds(seeds, remainder, into, mode, passLimit); },
      true);
}

Mask FillHoles(View image, FillMode inkMode) {
  return Make(image, kLibrary, [&](const Bitmap& from, Bitmap& into) { return Bmp_FillHoles(from, into, inkMode); });
}

Mask Thicken(View image, PatternDirections directions) {
  return Make(image, kLibrary, [&](const Bitmap& from, Bitmap& into) {
    return Bmp_PatternFill(from, into, PatternMode::kThicken, PatternSet::kEdgesAndSteps, directions, 1);
  });
}

Mask Reduce2(View image, int level) {
  return MakeReduced(image, 2, 2, kLibrary,
                     [&](const Bitmap& from, Bitmap& into) { return Bmp_Reduce2x(from, into, level); });
}

Mask Reduce4(View image, int level1, int level2) {
  return MakeReduced(image, 4, 4, kLibrary,
                     [&](const Bitmap& from, Bitmap& into) { return Bmp_Reduce4x(from, into, level1, level2); });
}

Mask Expand2(View image) { return Magnify(Bmp_Expand2x, image, 2); }
Mask Expand4(View image) { return Magnify(Bmp_Expand4x, image, 4); }
Mask Expand8(View image) { return Magnify(Bmp_Expand8x, image, 8); }

// Halving and doubling the width go through byte tables, in the engine's order; the height, word by word, in either.
Mask HalveWidth(View image, Pair rule, int times) {
  const auto halve = [&](const Bitmap& from, Bitmap& into) {
    return Bmp_ReduceWidth2x(from, into, rule == Pair::kBoth ? PairRule::kBoth : PairRule::kEither);
  };
  return Repeat(image, times, [&](View wide) { return MakeReduced(wide, 2, 1, kEngine, halve); });
}

Mask HalveHeight(View image, Pair rule, int times) {
  const auto halve = [&](const Bitmap& from, Bitmap& into) {
    return Bmp_ReduceHeight2x(from, into, rule == Pair::kBoth ? RasterOp::kAnd : RasterOp::kOr);
  };
  return Repeat(image, times,
                [&](View tall) { return MakeReduced(tall, 1, 2, tall ? tall->byteOrder : kEngine, halve); });
}

Mask DoubleWidth(View image, int times) {
  return Repeat(image, times, [](View narrow) { return MakeMagnified(narrow, 2, 1, kEngine, Bmp_ExpandWidth2x); });
}

Mask DoubleHeight(View image, int times) {
  return Repeat(image, times,
                [](View low) { return MakeMagnified(low, 1, 2, low ? low->byteOrder : kEngine, Bmp_ExpandHeight2x); });
}

RunsOf::RunsOf(View image) {
  if (image) Bmp_ToRunList(*image, *this);
}

}  // namespace lumorix::morph
