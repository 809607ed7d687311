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

struct Slot {
  Bitmap* PageImageSet::*image;
  Scale scale;
};

constexpr Slot kReducedImages[] = {
    {&PageImageSet::quarterImageLow, kQuarter}, {&PageImageSet::quarterImageHigh, kQuarter},
    {&PageImageSet::workImageThin, kWorking},   {&PageImageSet::halfImage, kHalf},
    {&PageImageSet::halfWorkImage, kHalf},      {&PageImageSet::halfScratch, kHalf},
    {&PageImageSet::workImage, kWorking},       {&PageImageSet::workScratch, kWorking},
};
constexpr Slot kMasks[] = {
    {&PageImageSet::textMask, kHalf},     {&PageImageSet::textMask2, kHalf},      {&PageImageSet::pictureMask, kHalf},
    {&PageImageSet::graphicsMask, kHalf}, {&PageImageSet::separationMask, kHalf}, {&PageImageSet::hRuleMask, kHalf},
    {&PageImageSet::vRuleMask, kHalf},
};

void FreeImages(std::span<const Slot> slots) {
  for (const Slot& slot : slots) Bmp_Free(state.images.*slot.image);
}

int CreateImages(std::span<const Slot> slots, const ImageBand& page) {
  if (const int status = Eng_SetResolutionClasses(); status != kOk) return status;
  FreeImages(slots);
  const auto& [x, y] = Eng_ResolutionClasses();
  for (const Slot& slot : slots) {
    Bitmap*& image = state.images.*slot.image;
    image = Bmp_Create(8 * page.bytesPerRow >> (x.shift + slot.scale),
                       Page_RoundUp(page.rows, 32) >> (y.shift + slot.scale));
    if (image == nullptr) return kInnerOutOfMemory;
  }
  return kOk;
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

int ReduceInto(const Bitmap& source, std::initializer_list<Reduction> reductions) {
  int status = kOk;
  Bmp_SwapBytes(source);
  for (const Reduction& reduction : reductions) {
    if (status == kOk) status = Page_ReduceByLevels(source, reduction.destination, reduction.levels);
    if (status == kOk) Bmp_SwapBytes(reduction.destination);
  }
  Bmp_SwapBytes(source);
  return status;
}

// For a page that is at the working resolution along one axis at least.
int ReduceOneAxis(const Bitmap& page, Bitmap& destination, PairRule rule) {
  const auto& [x, y] = Eng_ResolutionClasses();
  if (x.shift > 0) return Bmp_ReduceWidth2x(page, destination, rule);
  if (y.shift > 0)
    return Bmp_ReduceHeight2x(page, destination, rule == PairRule::kBoth ? RasterOp::kAnd : RasterOp::kOr);
  Bmp_CopyWords(page, destination);
  return kOk;
}

int CommonShift() { return std::min(Eng_ResolutionClasses().x.shift, Eng_ResolutionClasses().y.shift); }

int ReduceWorkImage(BandViews& band) {
  if (CommonShift() == 0) return ReduceOneAxis(*band.page, *band.work, PairRule::kEither);
  if (CommonShift() == 1) return ReduceInto(*band.page, {{*band.work, {1}}});
  if (CommonShift() == 2) return ReduceInto(*band.page, {{*band.work, {1, 1}}});
  return ReduceInto(*band.page, {{*band.work, {1, 1, 1}}});
}

int ReduceThinAndHalfImages(BandViews& band) {
  if (CommonShift() == 1) return ReduceInto(*band.page, {{*band.thin, {4}}, {*band.half, {2, 2}}});
  if (CommonShift() == 2) return ReduceInto(*band.page, {{*band.thin, {3, 4}}, {*band.half, {3, 2, 2}}});
  if (CommonShift() == 3) return ReduceInto(*band.page, {{*band.thin, {3, 3, 4}}, {*band.half, {3, 3, 2, 2}}});
  const int status = ReduceOneAxis(*band.page, *band.thin, PairRule::kBoth);
  return status != kOk ? status : ReduceInto(*band.thin, {{*band.half, {2}}});
}

int ReduceQuarterImages(BandViews& band) {
  if (CommonShift() == 0) return ReduceInto(*band.work, {{*band.quarterLow, {1, 3}}, {*band.quarterHigh, {2, 4}}});
  if (CommonShift() == 1) return ReduceInto(*band.work, {{*band.quarterLow, {2, 4}}, {*band.quarterHigh, {4, 4}}});
  return ReduceInto(*band.work, {{*band.quarterLow, {2, 3}}, {*band.quarterHigh, {4, 4}}});
}

int ReduceAllImages(BandViews& band) {
  int status = ReduceWorkImage(band);
  if (status == kOk) status = ReduceThinAndHalfImages(band);
  if (status == kOk) status = ReduceQuarterImages(band);
  return status;
}

int Page_ReduceBand(const ImageBand& rows, void*) {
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
  if (const int status = ReduceAllImages(band); status != kOk) return status;
  if (!Page_FilterSpeckles(*band.page, *band.quarterHigh, *band.quarterLow)) return kOk;
  return CommonShift() == 0 || Eng_IsSparingPictures() ? ReduceWorkImage(band) : ReduceAllImages(band);
}

// --- Measuring its runs ---

int Page_MaskBand(const ImageBand& rows, void* eraseGraphics) {
  constexpr int kRowStep = 3;
  const auto& [x, y] = Eng_ResolutionClasses();
  const BitmapPtr graphics = Page_BandOfReduced(state.images.graphicsMask, rows, y.shift + kHalf);
  BitmapPtr text = Page_WrapRows(rows.data, rows.bytesPerRow, rows.rows);
  const bool hasGraphics = morph::HasInk(graphics);
  if (hasGraphics && !*static_cast<bool*>(eraseGraphics)) text = morph::Copy(text);
  if (!text) return kInnerOutOfMemory;
  if (hasGraphics) Bmp_ExpandCombine(*text, graphics.get(), x.shift + kHalf, y.shift + kHalf, true, Bmp_RowAndNot);
  return Bmp_RunHistogramH(*text, state.runHistogram.data(), state.runHistogramLength, kRowStep,
                           {.edge = true, .tail = true});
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
