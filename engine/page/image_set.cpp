#include "engine/page/image_set.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <numeric>

#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/run_filters.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/error_codes.h"
#include "engine/core/page_processing.h"
#include "engine/core/resolution.h"
#include "engine/core/status.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_bands.h"
#include "engine/page/page_rows.h"
#include "engine/page/segmentation_parameters.h"
#include "engine/page/speckle_filter.h"

namespace lumorix {
namespace {

constexpr int kMaxRunHistogramLength = 21;

struct State {
  PageImageSet images;
  int runHistogramLength = 0;  // Its last bin, which also takes all longer runs.
  std::array<uint32_t, kMaxRunHistogramLength + 1> runHistogram = {};
} state;

// Shifts beyond those of the working resolution.
enum Scale { kWorking = 0, kHalf = 1, kQuarter = 2 };

// How an image is first written, which decides what of it must be white when it is made.
enum class FirstWrite : uint8_t {
  kOnWhite,  // Drawn into, or read while it may still be as it was made.
  // Every image word of each row written by the band reducers, which reach every row that holds a whole reduced row of
  // the page; the rows below stay white.
  kByBands,
};

struct Slot {
  Bitmap* PageImageSet::*image;
  Scale scale;
  FirstWrite firstWrite = FirstWrite::kOnWhite;
};

constexpr Slot kReducedImages[] = {
    {&PageImageSet::quarterImageLow, kQuarter, FirstWrite::kByBands},
    {&PageImageSet::quarterImageHigh, kQuarter, FirstWrite::kByBands},
    {&PageImageSet::workImageThin, kWorking, FirstWrite::kByBands},
    {&PageImageSet::halfImage, kHalf, FirstWrite::kByBands},
    {&PageImageSet::halfWorkImage, kHalf},
    {&PageImageSet::workImage, kWorking, FirstWrite::kByBands},
    // Read as the rules taken out of workImage even when they could not be stored.
    {&PageImageSet::workScratch, kWorking},
};
constexpr Slot kMasks[] = {
    {&PageImageSet::textMask, kHalf},     {&PageImageSet::textMask2, kHalf},      {&PageImageSet::pictureMask, kHalf},
    {&PageImageSet::graphicsMask, kHalf}, {&PageImageSet::separationMask, kHalf}, {&PageImageSet::hRuleMask, kHalf},
    {&PageImageSet::vRuleMask, kHalf},
};

void FreeImages(std::span<const Slot> slots) {
  for (const Slot& slot : slots) Bmp_Free(state.images.*slot.image);
}

// Whitens the image words of rows `first` on, the bits beyond the width included.
void ClearRowsFrom(Bitmap& image, int first) {
  for (int y = first; y < image.height; ++y) std::fill_n(image.ImageWords(y), image.WordsPerImageRow(), 0);
}

int CreateImages(std::span<const Slot> slots, const ImageBand& page) {
  if (const int status = Eng_SetResolutionClasses(); status != kOk) return status;
  FreeImages(slots);
  const auto& [x, y] = Eng_ResolutionClasses();
  for (const Slot& slot : slots) {
    Bitmap*& image = state.images.*slot.image;
    const int width = 8 * page.bytesPerRow >> (x.shift + slot.scale);
    const int height = Page_RoundUp(page.rows, 32) >> (y.shift + slot.scale);
    image = slot.firstWrite == FirstWrite::kOnWhite ? Bmp_Create(width, height) : Bmp_CreateForOverwrite(width, height);
    if (image == nullptr) return kInnerOutOfMemory;
    if (slot.firstWrite == FirstWrite::kByBands) ClearRowsFrom(*image, page.rows >> (y.shift + slot.scale));
  }
  return kOk;
}

// As Bmp_Create lays out an image with the standard frame: rows rounded up to 64 pixels.
int64_t FramedImageBytes(int width, int height) {
  constexpr int kRowUnit = 64;
  const int64_t rowBytes = (2 * kStandardMargin + int64_t{(width + kRowUnit - 1) / kRowUnit} * kRowUnit) / 8;
  return rowBytes * (height + 2 * kStandardMargin);
}

int64_t SlotBytes(std::span<const Slot> slots, int bytesPerRow, int rows, int xShift, int yShift) {
  int64_t bytes = 0;
  for (const Slot& slot : slots) {
    bytes +=
        FramedImageBytes(8 * bytesPerRow >> (xShift + slot.scale), Page_RoundUp(rows, 32) >> (yShift + slot.scale));
  }
  return bytes;
}

int Page_CreateReducedImages(const ImageBand& page) { return CreateImages(kReducedImages, page); }
int Page_CreateMaskImages(const ImageBand& page) { return CreateImages(kMasks, page); }

// --- Reducing the page ---

// One band of the page and of each image that is reduced from it.
struct BandViews {
  BitmapPtr page;
  BitmapPtr work;
  BitmapPtr thin;
  BitmapPtr half;
  BitmapPtr quarterLow;
  BitmapPtr quarterHigh;
};

struct Reduction {
  Bitmap& destination;
  std::initializer_list<int> levels;
};

// The source may already be in library order, held there by the caller across several reductions.
int ReduceInto(Bitmap& source, std::initializer_list<Reduction> reductions) {
  int status = kOk;
  const bool converted = Bmp_SwapOnce(source);
  for (const Reduction& reduction : reductions) {
    if (status == kOk) status = Page_ReduceByLevels(source, reduction.destination, reduction.levels);
    if (status == kOk) Bmp_SwapBytes(reduction.destination);
  }
  if (converted) Bmp_UnswapOnce(source);
  return status;
}

// Two reductions that begin with the same halving, made once for both. Should that fail, they are made one by one,
// which leaves the images as ReduceInto does.
int ReduceTwoInto(Bitmap& source, const Reduction& first, const Reduction& second) {
  const bool converted = Bmp_SwapOnce(source);
  const int status =
      Bmp_ReduceSharingFirstHalving(source, first.destination, std::span(first.levels.begin(), first.levels.size()),
                                    second.destination, std::span(second.levels.begin(), second.levels.size()));
  if (status == kOk) {
    Bmp_SwapBytes(first.destination);
    Bmp_SwapBytes(second.destination);
  }
  if (converted) Bmp_UnswapOnce(source);
  return status == kOk ? kOk : ReduceInto(source, {first, second});
}

// How one of the six reducers brings a band of page rows to the reduced images: into workImage alone, then into the
// others. After specks have been filtered out of the page rows, the reducers of pages already at the working
// resolution on one axis reduce only workImage again; the others reduce every image again unless pictures are spared.
struct BandReducer {
  int (*work)(BandViews& band);
  int (*others)(BandViews& band);
  bool reducesAllAgain;
  // Both steps reduce the page itself only in library order, so it is converted once for the two.
  bool readsPageInLibraryOrder;
};

int ReduceBandWith(const ImageBand& rows, const BandReducer& reducer) {
  const PageImageSet& images = state.images;
  const int yShift = Eng_ResolutionClasses().y.shift;
  BandViews band = {.page = Page_WrapRows(rows.data, rows.bytesPerRow, rows.rows),
                    .work = Page_BandOfReduced(images.workImage, rows, yShift),
                    .thin = Page_BandOfReduced(images.workImageThin, rows, yShift),
                    .half = Page_BandOfReduced(images.halfImage, rows, yShift + kHalf),
                    .quarterLow = Page_BandOfReduced(images.quarterImageLow, rows, yShift + kQuarter),
                    .quarterHigh = Page_BandOfReduced(images.quarterImageHigh, rows, yShift + kQuarter)};
  if (!band.page || !band.work || !band.thin || !band.half || !band.quarterLow || !band.quarterHigh) {
    return kInnerOutOfMemory;
  }
  const auto reduceAll = [&] {
    const bool held = reducer.readsPageInLibraryOrder && Bmp_SwapOnce(*band.page);
    int status = reducer.work(band);
    if (status == kOk) status = reducer.others(band);
    if (held) Bmp_UnswapOnce(*band.page);
    return status;
  };
  if (const int status = reduceAll(); status != kOk) return status;
  if (!Page_FilterSpeckles(*band.page, *band.quarterHigh, *band.quarterLow)) return kOk;
  return reducer.reducesAllAgain && !Eng_IsSparingPictures() ? reduceAll() : reducer.work(band);
}

// The pages already at the working resolution on one axis at least keep their rows for workImageThin and halve them
// for halfImage; their quarter images are taken from workImage.
int ReduceOthersOfOneAxis(BandViews& band, int (*thin)(BandViews& band)) {
  int status = thin(band);
  if (status == kOk) status = ReduceInto(*band.thin, {{*band.half, {2}}});
  if (status == kOk) status = ReduceInto(*band.work, {{*band.quarterLow, {1, 3}}, {*band.quarterHigh, {2, 4}}});
  return status;
}

int Page_ReduceBandS00(const ImageBand& rows) {
  return ReduceBandWith(rows, {.work =
                                   [](BandViews& band) {
                                     Bmp_CopyWords(*band.page, *band.work);
                                     return kOk;
                                   },
                               .others =
                                   [](BandViews& band) {
                                     return ReduceOthersOfOneAxis(band, [](BandViews& band) {
                                       Bmp_CopyWords(*band.page, *band.thin);
                                       return kOk;
                                     });
                                   },
                               .reducesAllAgain = false,
                               .readsPageInLibraryOrder = false});
}

int Page_ReduceBandS10(const ImageBand& rows) {
  return ReduceBandWith(
      rows, {.work = [](BandViews& band) { return Bmp_ReduceWidth2x(*band.page, *band.work, PairRule::kEither); },
             .others =
                 [](BandViews& band) {
                   return ReduceOthersOfOneAxis(band, [](BandViews& band) {
                     return Bmp_ReduceWidth2x(*band.page, *band.thin, PairRule::kBoth);
                   });
                 },
             .reducesAllAgain = false,
             .readsPageInLibraryOrder = false});
}

int Page_ReduceBandS01(const ImageBand& rows) {
  return ReduceBandWith(
      rows, {.work = [](BandViews& band) { return Bmp_ReduceHeight2x(*band.page, *band.work, RasterOp::kOr); },
             .others =
                 [](BandViews& band) {
                   return ReduceOthersOfOneAxis(band, [](BandViews& band) {
                     return Bmp_ReduceHeight2x(*band.page, *band.thin, RasterOp::kAnd);
                   });
                 },
             .reducesAllAgain = false,
             .readsPageInLibraryOrder = false});
}

int Page_ReduceBandS11(const ImageBand& rows) {
  return ReduceBandWith(
      rows, {.work =
                 [](BandViews& band) {
                   return ReduceInto(*band.page, {{*band.work, {1}}});
                 },
             .others =
                 [](BandViews& band) {
                   const int status = ReduceInto(*band.page, {{*band.thin, {4}}, {*band.half, {2, 2}}});
                   return status != kOk
                              ? status
                              : ReduceInto(*band.work, {{*band.quarterLow, {2, 4}}, {*band.quarterHigh, {4, 4}}});
                 },
             .reducesAllAgain = true,
             .readsPageInLibraryOrder = true});
}

int Page_ReduceBandS22(const ImageBand& rows) {
  return ReduceBandWith(
      rows, {.work =
                 [](BandViews& band) {
                   return ReduceInto(*band.page, {{*band.work, {1, 1}}});
                 },
             .others =
                 [](BandViews& band) {
                   const int status = ReduceTwoInto(*band.page, {*band.thin, {3, 4}}, {*band.half, {3, 2, 2}});
                   return status != kOk
                              ? status
                              : ReduceInto(*band.work, {{*band.quarterLow, {2, 3}}, {*band.quarterHigh, {4, 4}}});
                 },
             .reducesAllAgain = true,
             .readsPageInLibraryOrder = true});
}

int Page_ReduceBandS33(const ImageBand& rows) {
  return ReduceBandWith(
      rows, {.work =
                 [](BandViews& band) {
                   return ReduceInto(*band.page, {{*band.work, {1, 1, 1}}});
                 },
             .others =
                 [](BandViews& band) {
                   const int status = ReduceInto(*band.page, {{*band.thin, {3, 3, 4}}, {*band.half, {3, 3, 2, 2}}});
                   return status != kOk
                              ? status
                              : ReduceInto(*band.work, {{*band.quarterLow, {2, 3}}, {*band.quarterHigh, {4, 4}}});
                 },
             .reducesAllAgain = true,
             .readsPageInLibraryOrder = true});
}

int Page_ReduceBand(const ImageBand& rows, void*) {
  switch (Page_ShiftPair()) {
    case ShiftPair::kS00: return Page_ReduceBandS00(rows);
    case ShiftPair::kS10: return Page_ReduceBandS10(rows);
    case ShiftPair::kS01: return Page_ReduceBandS01(rows);
    case ShiftPair::kS11: return Page_ReduceBandS11(rows);
    case ShiftPair::kS22: return Page_ReduceBandS22(rows);
    case ShiftPair::kS33: return Page_ReduceBandS33(rows);
  }
  return kInnerFailure;
}

// --- Measuring its runs ---

// Magnifies the band of graphicsMask by 2^xShift and 2^yShift to the page's rows, and adds the runs of those rows
// outside it to the histogram; the graphics leave the rows themselves with `eraseGraphics`.
int MaskBandWith(const ImageBand& rows, bool eraseGraphics, int xShift, int yShift) {
  constexpr int kRowStep = 3;
  const BitmapPtr graphics = Page_BandOfReduced(state.images.graphicsMask, rows, yShift);
  BitmapPtr text = Page_WrapRows(rows.data, rows.bytesPerRow, rows.rows);
  const bool hasGraphics = morph::HasInk(graphics);
  if (hasGraphics && !eraseGraphics) text = morph::Copy(text);
  if (!text) return kInnerOutOfMemory;
  if (hasGraphics) Bmp_ExpandCombine(*text, graphics.get(), xShift, yShift, true, Bmp_RowAndNot);
  return Bmp_RunHistogramH(*text, state.runHistogram.data(), state.runHistogramLength, kRowStep,
                           {.edge = true, .tail = true});
}

int Page_MaskBandS00(const ImageBand& rows, bool eraseGraphics) { return MaskBandWith(rows, eraseGraphics, 1, 1); }
int Page_MaskBandS10(const ImageBand& rows, bool eraseGraphics) { return MaskBandWith(rows, eraseGraphics, 2, 1); }
int Page_MaskBandS01(const ImageBand& rows, bool eraseGraphics) { return MaskBandWith(rows, eraseGraphics, 1, 2); }
int Page_MaskBandS11(const ImageBand& rows, bool eraseGraphics) { return MaskBandWith(rows, eraseGraphics, 2, 2); }
int Page_MaskBandS22(const ImageBand& rows, bool eraseGraphics) { return MaskBandWith(rows, eraseGraphics, 3, 3); }
int Page_MaskBandS33(const ImageBand& rows, bool eraseGraphics) { return MaskBandWith(rows, eraseGraphics, 4, 4); }

int Page_MaskBand(const ImageBand& rows, void* eraseGraphicsFlag) {
  const bool eraseGraphics = *static_cast<bool*>(eraseGraphicsFlag);
  switch (Page_ShiftPair()) {
    case ShiftPair::kS00: return Page_MaskBandS00(rows, eraseGraphics);
    case ShiftPair::kS10: return Page_MaskBandS10(rows, eraseGraphics);
    case ShiftPair::kS01: return Page_MaskBandS01(rows, eraseGraphics);
    case ShiftPair::kS11: return Page_MaskBandS11(rows, eraseGraphics);
    case ShiftPair::kS22: return Page_MaskBandS22(rows, eraseGraphics);
    case ShiftPair::kS33: return Page_MaskBandS33(rows, eraseGraphics);
  }
  return kInnerFailure;
}

}  // namespace

PageImageSet& Page_ImageSet() { return state.images; }

void Page_ClearImageSet() { state = {}; }

int Page_ResetAnalysis() {
  Seg_SetParameters();
  return kOk;
}

int Page_BuildReducedImages(const ImageBlock& view) {
  const ImageBand page = Page_FillBandFromRecord(view);
  int status = Page_CreateReducedImages(page);
  if (status == kOk) status = Page_RunBands(page, Page_ReduceBand, nullptr);
  if (status == kOk) status = Page_CreateMaskImages(page);
  return status;
}

int64_t Page_AnalysisPeakBytes(int bytesPerRow, int rows, int xShift, int yShift) {
  // Freed by the search for inverse text, before the separation begins.
  constexpr Slot kFreedEarly[] = {{&PageImageSet::workImageThin, kWorking}, {&PageImageSet::halfImage, kHalf}};
  // The ink with its rules, the filling's marker and its result; the gap levels and the masks made from them.
  constexpr int kGapWorkingImages = 3;
  constexpr int kGapHalfImages = 6;
  const auto imageBytes = [&](Scale scale) {
    return FramedImageBytes(8 * bytesPerRow >> (xShift + scale), Page_RoundUp(rows, 32) >> (yShift + scale));
  };
  return SlotBytes(kReducedImages, bytesPerRow, rows, xShift, yShift) -
         SlotBytes(kFreedEarly, bytesPerRow, rows, xShift, yShift) +
         SlotBytes(kMasks, bytesPerRow, rows, xShift, yShift) + kGapWorkingImages * imageBytes(kWorking) +
         kGapHalfImages * imageBytes(kHalf);
}

int Page_CreateBandBuffer(const ImageBand& band) {
  Bmp_Free(state.images.bandBuffer);
  state.images.bandBuffer = Bmp_Create(8 * band.bytesPerRow, band.rows, kNoFrame);
  return state.images.bandBuffer != nullptr ? kOk : kInnerOutOfMemory;
}

void Page_FreeReducedImages() {
  FreeImages(kReducedImages);
  Bmp_Free(state.images.bandBuffer);
}

void Page_FreeMaskImages() { FreeImages(kMasks); }

void Seg_SetRunHistogramLength() {
  state.runHistogramLength = std::min(Img_State().xDpi / 100 + 2, kMaxRunHistogramLength);
  state.runHistogram = {};
}

int Page_MeasureRunsOutsideGraphics(const ImageBlock& view, bool eraseGraphics) {
  if (eraseGraphics && morph::HasInk(state.images.graphicsMask)) Img_KeepRowsBeforeErasing();
  ImageBand page = Page_FillBandFromRecord(view);
  page.rows = Page_RoundUp(page.rows, 32);
  return Page_RunBands(page, Page_MaskBand, &eraseGraphics);
}

void Seg_ClassifyRunHistogram() {
  const auto runs = std::span(state.runHistogram).subspan(1, state.runHistogramLength);
  const int64_t allRuns = std::accumulate(runs.begin(), runs.end(), int64_t{0});
  const int64_t longRuns = state.runHistogram[state.runHistogramLength];
  Prop_SetStatus(StatusField::kRunLengthClass, 100 * longRuns > 57 * allRuns ? kThickStrokePage : kThinStrokePage);
}

void Seg_InitHook() {}

}  // namespace lumorix
