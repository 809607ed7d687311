/*
 * Measures, removes, closes and reshapes runs of equal pixels in one-bit bitmaps, along rows or
 * columns. The image library reads one byte order and the bit-row helpers another, so each step
 * first puts its bitmaps into the order it needs; where one bitmap would need both at once, a copy
 * is made. Column work goes to the library's vertical forms or is done as row work on a bitmap
 * turned by 90 degrees and turned back. The last function keeps connected components by the run
 * lengths found under them in a reference of twice the resolution.
 */
#include "engine/bitmap/run_filters.h"

#include <algorithm>
#include <span>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap_internal.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/pool.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/row_passes.h"
#include "ipshared/src/i_bswap.h"
#include "ipshared/src/i_label.h"
#include "ipshared/src/i_rastop.h"
#include "ipshared/src/i_runflt.h"
#include "ipshared/src/i_runs.h"

namespace lumorix {
namespace {

// `histogram` must have room for maxLength + 1 counts, as lengths index it directly. `count` is
// the horizontal or the vertical form, and `step` is then a distance in rows or in columns.
int AddRunHistogram(decltype(&i_RunHistogramH) count, const Bitmap& bitmap, uint32_t* histogram, int maxLength,
                    int step, RunHistogramOptions options) {
  const ByteOrderScope order(bitmap, ByteOrder::kLibrary);
  const IpStatus status = count(Eng_IpContext(), bitmap.ImageRow(0), bitmap.stride, 0, 0, bitmap.width, bitmap.height,
                                {histogram, static_cast<size_t>(maxLength) + 1},
                                {.step = step,
                                 .mode = static_cast<IpRunMode>(options.colour),
                                 .countEdgeRuns = options.edge,
                                 .gatherTail = options.tail,
                                 .weighted = options.weighted});
  return status == kIpOk ? kOk : kInnerImageLibraryFailure;
}

// `end` is the last black pixel, so a run of exactly maxDropped pixels goes too: with 3, the run
// 10 to 12 has a difference of 2 and is cleared, while 10 to 13 has 3 and stays.
void DropShortRuns(Bitmap& bitmap, int maxDropped) {
  const ByteOrderScope order(bitmap, ByteOrder::kEngine);
  for (int y = 0; y < bitmap.height; ++y) {
    uint8_t* row = bitmap.ImageRow(y);
    Bmp_ForEachBlackRun(row, 0, bitmap.width, [=](int start, int end) {
      if (end - start < maxDropped) Bmp_ClearBitRange(row, start, end);
    });
  }
}

// The counterpart of DropShortRuns for a separate destination, with the same limit. `dst` is
// cleared before `src` is read, so the two must be different bitmaps. Where the sizes differ, only
// the common area is copied.
void CopyLongRuns(const Bitmap& src, int maxDropped, Bitmap& dst) {
  const ByteOrderScope srcOrder(src, ByteOrder::kEngine);
  const auto dstOrder = ByteOrderScope::ForOutput(dst, ByteOrder::kEngine);
  Bmp_Clear(dst);
  for (int y = 0; y < std::min(src.height, dst.height); ++y) {
    uint8_t* dstRow = dst.ImageRow(y);
    Bmp_ForEachBlackRun(src.ImageRow(y), 0, std::min(src.width, dst.width), [=](int start, int end) {
      if (end - start >= maxDropped) Bmp_SetBitRange(dstRow, start, end);
    });
  }
}

// Closes white gaps of up to maxLength pixels by having the library drop white runs whose length
// lies in 1 to maxLength: with 3, gaps of 1, 2 and 3 pixels are filled and one of 4 stays. The
// image is passed together with its frame, hence the enlarged sizes and the start at the margin
// corner.
int FillShortGaps(IpFilterDirection direction, const Bitmap& src, Bitmap& dst, int maxLength, bool fillEdgeGaps) {
  const IpContext* context = Eng_IpContext();
  const int framedWidth = src.width + kIpFrame;
  const int framedHeight = src.height + kIpFrame;
  const bool alongColumns = direction == IpFilterDirection::kVertical;
  IpRunFilterSizes sizes;
  i_RunFilterBufferSizes(context, framedWidth, framedHeight, direction, sizes);
  // The buffers are had before either bitmap is touched, so that without them nothing changes. Columns are turned
  // through a strip; rows need none.
  IpRun* const runs = Pool_NewCurrent<IpRun>(sizes.runCount);
  uint8_t* const strip = alongColumns ? Pool_NewCurrent<uint8_t>(sizes.stripBytes) : nullptr;
  // Set up before the check, so that if only one of the two buffers was had, it is given back.
  const ScopeGuard freeBuffers([runs, strip] {
    Pool_Free(runs);
    Pool_Free(strip);
  });
  if (runs == nullptr || (alongColumns && strip == nullptr)) return kInnerOutOfMemory;
  const std::span<IpRun> runBuffer(runs, static_cast<size_t>(sizes.runCount));
  const IpRunFilter filter{.color = IpColor::kWhite,
                           .edgeColor = fillEdgeGaps ? IpColor::kBlack : IpColor::kWhite,
                           .minLength = 1,
                           .maxLength = maxLength,
                           .keep = IpKeepRuns::kOutsideRange};

  const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
  const auto dstOrder = ByteOrderScope::ForOutput(dst, ByteOrder::kLibrary);
  // In place, `dst` is also the input and must not be cleared.
  if (&src != &dst) Bmp_Clear(dst);
  IpStatus status = kIpOk;
  if (alongColumns) {
    status = i_RunFilterV(context, runBuffer, strip, sizes.stripStride, src.MarginCorner(), framedWidth, framedHeight,
                          src.stride, dst.stride, filter, dst.MarginCorner());
  } else {
    // Into another image the library paints only the gaps that stay.
    if (&src != &dst) i_RasterOp(context, {dst.ImageRow(0), dst.stride}, dst.width, dst.height, kIpSet | kIpNoClip);
    status = i_RunFilterH(context, runBuffer, src.MarginCorner(), framedWidth, framedHeight, src.stride, dst.stride,
                          filter, dst.MarginCorner());
  }
  return status == kIpOutOfMemory ? kInnerOutOfMemory : kOk;
}

// Run ends are inclusive here. With a size of 3, the run 4 to 6 becomes 4 to 8, or ends at
// lastColumn if that comes first; a size of 1 changes nothing.
bool LengthenRun(int&, int& end, int, int lastColumn, void* size) {
  end = std::min(end + *static_cast<int*>(size) - 1, lastColumn);
  return true;
}

// Only a run longer than `size` survives, and it loses size - 1 pixels on the right: with 3, the
// run 4 to 7 becomes 4 to 5, while 4 to 6 is dropped.
bool ShortenRun(int& start, int& end, int, int, void* context) {
  const int size = *static_cast<int*>(context);
  if (end - start < size) return false;
  end -= size - 1;
  return true;
}

// Travels through the labelling call as its untyped user pointer. It refers to the bitmaps without
// owning them, so they must outlive that call.
struct ComponentFilter {
  Bitmap& output;
  const Bitmap& reference;
  int percent;
  int maxLength;
  int maxWidth;
};

// Calls visit(y, first, last) for each run of a component.
template <typename Visit>
void ForEachComponentRun(const IpComponentBox& box, const IpRunNode* run, Visit visit) {
  // The runs carry no row of their own. The list starts in the bottom row of the box and works
  // upwards, so y is counted down whenever the next run opens the row above.
  for (int y = box.y + box.height - 1; run != nullptr; run = run->next) {
    visit(y, run->first, run->last);
    if (run->next != nullptr && ipBeginsRowAbove(*run, *run->next)) --y;
  }
}

// Compares the mean run length, weighted by length, with percent / 100. Each pixel of a component
// stands for a 2 x 2 block of the reference, whose horizontal black runs are measured inside the
// component's own runs. With percent 300, runs of 2 and 4 give lengths 6 and squares 20; 300 * 6 =
// 1800 is at most 100 * 20 = 2000, so the component passes, although the plain mean is just 3.
bool HasThickStrokes(const ComponentFilter& filter, const IpComponentBox& box, const IpRunNode* runs) {
  const Bitmap& reference = filter.reference;
  int64_t lengths = 0;
  int64_t squaredLengths = 0;
  const auto measure = [&](int start, int end) {
    // The cap keeps a single long run, such as a ruled line, from outweighing the rest: with a
    // maxLength of 10, a run of 50 adds 10 and 100.
    const int64_t length = std::min(end - start + 1, filter.maxLength);
    lengths += length;
    squaredLengths += length * length;
  };
  ForEachComponentRun(box, runs, [&](int y, int first, int last) {
    const int windowEnd = std::min<int>(2 * (last + 1), reference.width);
    const int endRow = std::min<int>(2 * (y + 1), reference.height);
    for (int row = 2 * y; row < endRow; ++row)
      Bmp_ForEachBlackRun(reference.ImageRow(row), 2 * first, windowEnd, measure);
  });
  // Without black in the reference both sums are 0 and the comparison would hold, so that case is
  // refused first.
  return lengths > 0 && filter.percent * lengths <= 100 * squaredLengths;
}

// Called by the labelling for a component. The width is tested first, which spares wide components
// the reading of the reference; those that pass are painted run by run into the output.
int Bmp_KeepComponentByRunStats(const IpContext*, void* user, const IpComponentBox& box, const IpRunNode* runs) {
  const auto& filter = *static_cast<ComponentFilter*>(user);
  if (box.width > filter.maxWidth || !HasThickStrokes(filter, box, runs)) return 0;
  ForEachComponentRun(box, runs,
                      [&](int y, int first, int last) { Bmp_SetBitRange(filter.output.ImageRow(y), first, last); });
  return 0;
}

// The labelling reads `src` in library order while its callback uses the other two in engine
// order, so all three orders hold at once and `src` must be neither of the others. An empty common
// area counts as success without a call to the library.
bool KeepComponents(const Bitmap& src, ComponentFilter filter, const IpLabelOptions& options) {
  const ByteOrderScope srcOrder(src, ByteOrder::kLibrary);
  const ByteOrderScope referenceOrder(filter.reference, ByteOrder::kEngine);
  const ByteOrderScope outputOrder(filter.output, ByteOrder::kEngine);
  const int width = std::min(src.width, filter.output.width);
  const int height = std::min(src.height, filter.output.height);
  return width == 0 || height == 0 ||
         i_LabelRuns1(Eng_IpContext(), src.ImageRow(0), src.stride, 0, 0, width, height, options, &filter,
                      Bmp_KeepComponentByRunStats, nullptr) == kIpOk;
}

}  // namespace

int Bmp_RunHistogramH(const Bitmap& bitmap, uint32_t* histogram, int maxLength, int rowStep,
                      RunHistogramOptions options) {
  // With a step of 1 every row is read anyway, so a block of sampled rows would save nothing.
  if (bitmap.byteOrder == ByteOrder::kLibrary || rowStep <= 1) {
    return AddRunHistogram(i_RunHistogramH, bitmap, histogram, maxLength, rowStep, options);
  }
  // The count reads every rowStep-th row from the first: those are converted into a block of their own, which the
  // count reads row by row, and the bitmap stays as it is.
  const int sampledRows = (bitmap.height + rowStep - 1) / rowStep;
  const int rowWords = bitmap.WordsPerImageRow();
  const size_t sampledWords = static_cast<size_t>(sampledRows) * rowWords;
  if (auto* const sampled =
          static_cast<uint32_t*>(Pool_AllocUnfilled(static_cast<PoolSize>(sampledWords) * kWordBytes))) {
    const ScopeGuard freeSampled([sampled] { Pool_Free(sampled); });
    for (int row = 0; row < sampledRows; ++row) {
      miSwapWords(Eng_IpContext(), bitmap.ImageRow(row * rowStep), sampled + static_cast<size_t>(row) * rowWords,
                  rowWords);
    }
    // The block holds the sampled rows one after another, so the count now takes a step of 1 and
    // the block's own stride.
    const IpStatus status = i_RunHistogramH(Eng_IpContext(), sampled, rowWords * kWordBytes, 0, 0, bitmap.width,
                                            sampledRows, {histogram, static_cast<size_t>(maxLength) + 1},
                                            {.step = 1,
                                             .mode = static_cast<IpRunMode>(options.colour),
                                             .countEdgeRuns = options.edge,
                                             .gatherTail = options.tail,
                                             .weighted = options.weighted});
    return status == kIpOk ? kOk : kInnerImageLibraryFailure;
  }
  // Without memory for the block, only the sampled rows are converted, in place and back.
  const auto swapSampledRows = [&] {
    for (int y = 0; y < bitmap.height; y += rowStep) {
      i_ByteSwapRows(Eng_IpContext(), bitmap.ImageRow(y), bitmap.WordsPerImageRow() * kWordBytes, 1);
    }
  };
  // The order of these steps matters. The flag is set before the count so that AddRunHistogram
  // finds the bitmap already in library order and does not convert it as a whole. Until the second
  // swap the rows between the samples are still in engine order, so only a count with this same
  // rowStep may read the bitmap. Swapping twice restores the rows, and the flag follows.
  swapSampledRows();
  bitmap.byteOrder = ByteOrder::kLibrary;
  const int status = AddRunHistogram(i_RunHistogramH, bitmap, histogram, maxLength, rowStep, options);
  swapSampledRows();
  bitmap.byteOrder = ByteOrder::kEngine;
  return status;
}

// A column crosses every row, so sampling columns leaves no rows that could go unconverted.
int Bmp_RunHistogramV(const Bitmap& bitmap, uint32_t* histogram, int maxLength, int columnStep,
                      RunHistogramOptions options) {
  return AddRunHistogram(i_RunHistogramV, bitmap, histogram, maxLength, columnStep, options);
}

// Filters in place when `dst` is `src`. A null `dst` asks for a new bitmap, which goes to the
// caller; the result is null if that could not be made.
Bitmap* Bmp_FilterShortRuns(const Bitmap& src, int maxDropped, Bitmap* dst) {
  if (dst == nullptr) dst = Bmp_CreateLike(src);
  if (dst == &src) {
    DropShortRuns(*dst, maxDropped);
  } else if (dst != nullptr) {
    CopyLongRuns(src, maxDropped, *dst);
  }
  return dst;
}

// Columns of `src` are rows of the turned bitmap, so the row filter does the work there and `src`
// is left alone.
Bitmap* Bmp_FilterShortVerticalRuns(const Bitmap& src, int maxDropped, Bitmap* dst) {
  const BitmapPtr turned(Bmp_Rotate90(src, nullptr));
  if (!turned) return nullptr;
  DropShortRuns(*turned, maxDropped);
  return Bmp_Rotate270(*turned, dst);
}

int Bmp_RunFilterH(const Bitmap& src, Bitmap& dst, int maxLength, bool fillEdgeGaps) {
  return FillShortGaps(IpFilterDirection::kHorizontal, src, dst, maxLength, fillEdgeGaps);
}

int Bmp_RunFilterV(const Bitmap& src, Bitmap& dst, int maxLength, bool fillEdgeGaps) {
  return FillShortGaps(IpFilterDirection::kVertical, src, dst, maxLength, fillEdgeGaps);
}

void Bmp_TransformRuns(const Bitmap& src, Bitmap& dst, RunRuleFn rule, void* context) {
  // Runs are read in one byte order and painted in the other, which one bitmap cannot be at once.
  const BitmapPtr copy(&src == &dst ? Bmp_Clone(src, true) : nullptr);
  // If the copy could not be made, `source` is null and the function returns before touching
  // `dst`.
  const Bitmap* source = &src == &dst ? copy.get() : &src;
  if (source == nullptr || src.width == 0) return;
  const ByteOrderScope srcOrder(*source, ByteOrder::kLibrary);
  const ByteOrderScope dstOrder(dst, ByteOrder::kEngine);
  // Without memory the pool has made its report, and the destination stays as it was.
  static_cast<void>(Frag_TransformRowRuns(source->ImageRow(0), source->stride, dst.ImageRow(0), dst.stride, src.height,
                                          0, src.width - 1, rule, context));
}

// The rule sees columns as rows, so its positions and last column refer to the turned bitmap. That
// one is scratch and can be changed in place. If turning fails, `dst` stays as it was.
void Bmp_TransformVerticalRuns(const Bitmap& src, Bitmap& dst, RunRuleFn rule, void* context) {
  const BitmapPtr turned(Bmp_Rotate90(src, nullptr));
  if (!turned) return;
  Bmp_TransformRuns(*turned, *turned, rule, context);
  Bmp_Rotate270(*turned, &dst);
}

// `size` is passed by address as the rule's context, which is enough because the rule runs only
// during the call.
void Bmp_SmearRunsRight(const Bitmap& src, Bitmap& dst, int size) {
  size = std::max(size, 1);
  Bmp_TransformRuns(src, dst, LengthenRun, &size);
}

void Bmp_TrimRunsRight(const Bitmap& src, Bitmap& dst, int size) {
  size = std::max(size, 1);
  Bmp_Clear(dst);
  Bmp_TransformRuns(src, dst, ShortenRun, &size);
}

// Paints the components of `src` that pass into `dst`, adding to what it already holds, as nothing
// clears it here. With a null `dst` the caller receives a new bitmap to own. If the labelling
// fails the result is null, though a given `dst` may by then hold some components. Any
// connectivity other than 4 is taken as 8.
Bitmap* Bmp_FilterComponentsByRuns(const Bitmap& src, Bitmap& reference, int percent, int maxLength, int minHeight,
                                   int maxWidth, int connectivity, Bitmap* dst) {
  // Each of the three bitmaps is held in a byte order of its own during the labelling, and
  // painting must not change what is still being read.
  if (&reference == &src || dst == &src || dst == &reference) return nullptr;
  BitmapPtr made(dst ? nullptr : Bmp_CreateLike(src));
  Bitmap* output = dst ? dst : made.get();
  if (output == nullptr) return nullptr;
  Bmp_FillMargins(reference, false);
  const IpLabelOptions options{.minHeight = minHeight,
                               .connectivity = connectivity == 4 ? IpConnectivity::kFour : IpConnectivity::kEight};
  if (!KeepComponents(src, {*output, reference, percent, maxLength, maxWidth}, options)) return nullptr;
  return dst ? dst : made.release();
}

}  // namespace lumorix
