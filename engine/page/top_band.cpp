/*
 * Looks down the top of the page, from one white band to the next, for the first block that is
 * tall enough and has enough strokes to be a line of print. If its size, margins and strokes suit
 * the kind of search, its strokes are thickened in the page image and its last row is stored with
 * Word_SetBandLow. Seg_DefineTopBandZone reads that row back, so it has to run after the search.
 * Rows come in three scales: page rows, working rows and those of a quarter-size image, while
 * margins and gaps are in 1/100 inch.
 */
#include "engine/page/top_band.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>

#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/run_filters.h"
#include "engine/core/error_codes.h"
#include "engine/core/parameters.h"
#include "engine/core/pool.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/region.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/page/page_scale.h"
#include "engine/page/run_statistics.h"
#include "engine/words/band_filter.h"

namespace lumorix {
namespace {

using namespace morph;

// The black runs of a block along one axis.
struct RunCounts {
  int64_t shortRuns = 0;   // Up to 1/100 inch.
  int64_t mediumRuns = 0;  // Up to 1/40 inch.
  int64_t longRuns = 0;
  int smear = 0;  // The line by which the strokes are to be dilated, when they are mostly thin.

  int64_t Total() const { return shortRuns + mediumRuns + longRuns; }
  bool AreMostlyLong() const { return shortRuns + mediumRuns < longRuns; }
};

// In 1/100 inch.
struct Extent {
  int leftMargin = 0;
  int rightMargin = 0;
  int width = 0;
};

struct TopBand {
  int top = 0;  // Page rows.
  int bottom = 0;
  int whiteBandEnd = 0;
  int topMargin = 0;  // These two in 1/100 inch.
  int gapBelow = 0;
  Extent extent = {};
  RunCounts horizontal = {};
  RunCounts vertical = {};

  int Height() const { return bottom - top + 1; }
};

int WorkingShiftY() { return Eng_ResolutionClasses().y.shift; }

// Closing joins the letters of a line into bars; opening then drops specks that stayed narrow,
// which would otherwise falsify the margins.
Mask Seg_TopBandQuarterImage(View topArea) { return OpenH(CloseH(Reduce4(topArea), 4), 4); }

// Of the ink in some rows of the quarter image.
std::optional<Extent> Seg_BandBlackExtent(const Bitmap& quarter, int firstRow, int rowCount) {
  // An empty range of rows counts as blank, so callers may pass a count of zero or less.
  const Mask rows = rowCount > 0 ? Crop(quarter, 0, firstRow, quarter.width, rowCount) : nullptr;
  if (!HasInk(rows)) return std::nullopt;
  const PageScale scale;
  const Rect box = Bmp_BlackBox(*rows);
  // PageScale's shift leads from half the working resolution to the page; the quarter image needs
  // one more. With xShift 1, column 75 becomes page column 300, a left margin of 100 at 300 dpi.
  const int left = box.left << (scale.xShift + 1);
  const int right = box.right << (scale.xShift + 1);
  return Extent{.leftMargin = left * 100 / scale.xDpi,
                .rightMargin = (Img_State().page.width - right - 1) * 100 / scale.xDpi,
                .width = (right - left) * 100 / scale.xDpi};
}

// Sorts the runs by length in one direction, which `count` decides. At 300 dpi in both directions,
// short runs have 1 to 3 pixels, medium ones 4 to 7 and long ones 8 to 74; the bin for 75 stays
// out of every sum.
RunCounts CountRuns(decltype(Bmp_RunHistogramH) count, const Bitmap& rows, int dpi, int wantedStroke) {
  const int tooLong = std::max(std::max(Img_State().xDpi, Img_State().yDpi) / 4, 1);
  PoolVector<uint32_t> histogram(tooLong + 1);
  count(rows, histogram.data(), tooLong, 1, {.edge = true, .tail = true});
  // The first bin past `length`, so that neighbouring ranges share no bin.
  const auto after = [&](int length) { return histogram.begin() + std::min(length + 1, tooLong); };
  RunCounts runs = {.shortRuns = std::accumulate(after(0), after(dpi / 100), int64_t{0}),
                    .mediumRuns = std::accumulate(after(dpi / 100), after(dpi / 40), int64_t{0}),
                    .longRuns = std::accumulate(after(dpi / 40), after(tooLong), int64_t{0})};
  if (runs.shortRuns > runs.mediumRuns + runs.longRuns) {
    // The offset counts from length 1, so it is the commonest length less one. That suits a
    // dilation, where a line of n pixels adds n - 1: for a wanted stroke of 5 and a commonest
    // length of 2, smear is 4 and 2 + 3 = 5.
    runs.smear = wantedStroke - static_cast<int>(std::max_element(after(0), after(dpi / 100)) - after(0));
  }
  return runs;
}

// Also makes room for the vertical smear, as long as the block keeps clear of what lies below the white band.
void Seg_BandRunStats(const Bitmap& page, TopBand& band) {
  const PageScale scale;
  // Only the middle three quarters are counted, 30 rows of a block of 40, beginning 5 rows down.
  // Without ink there the counts stay zero and Seg_IsTallTextBand turns the block down.
  const int rowCount = 3 * band.Height() / 4;
  const Mask middle = Crop(page, 0, band.top + (band.Height() - rowCount) / 2, page.width, rowCount);
  if (!HasInk(middle)) return;
  band.horizontal = CountRuns(Bmp_RunHistogramH, *middle, scale.xDpi, scale.xDpi / 60);
  band.vertical = CountRuns(Bmp_RunHistogramV, *middle, scale.yDpi, scale.yDpi / 50);

  const int growth = std::max(band.vertical.smear / 2, 0);
  band.top = std::max(band.top - growth, 0);
  // The comparison is in mask rows. With yShift 1, bottom 99, growth 3 and whiteBandEnd 110, 51 is
  // less than 55 and the bottom moves to 102.
  if ((band.bottom + growth) >> scale.yShift < band.whiteBandEnd >> scale.yShift) band.bottom += growth;
}

bool Seg_IsTallTextBand(const TopBand& band, int minHeight) {
  // Letters cut the columns into many vertical runs, a bar or a few marks into few. A block 30
  // rows high needs more than 210.
  return band.Height() >= minHeight && band.vertical.Total() > 7 * band.Height();
}

// The block of working rows from `firstRow` down to the white band; nothing when it is too low or blank.
std::optional<TopBand> MeasureBlock(const Bitmap& page, const Bitmap& quarter, int firstRow, WhiteBand below) {
  const int yDpi = Img_State().yDpi;
  const int rowCount = below.first - firstRow;
  // At 300 dpi a block of 18 page rows or fewer is dropped before its pixels are looked at.
  if (rowCount << WorkingShiftY() <= yDpi / 16) return std::nullopt;
  const std::optional<Extent> extent = Seg_BandBlackExtent(quarter, firstRow / 4, (rowCount + 3) / 4);
  if (!extent) return std::nullopt;

  TopBand band = {.top = firstRow << WorkingShiftY(),
                  .bottom = (below.first << WorkingShiftY()) - 1,
                  .whiteBandEnd = below.last << WorkingShiftY(),
                  .extent = *extent};
  // Both distances are taken before Seg_BandRunStats may widen the block, so they do not include
  // the room for the smear.
  band.topMargin = band.top * 100 / yDpi;
  band.gapBelow = (band.whiteBandEnd - band.bottom) * 100 / yDpi;
  Seg_BandRunStats(page, band);
  return band;
}

std::optional<TopBand> FindFirstTextBlock(const Bitmap& page, const Bitmap& topArea, const Bitmap& quarter,
                                          int lastStartRow) {
  // A block lies between two white bands. If the page starts white, the first block has no rows
  // and is passed over; ink below the last white band is not tried.
  int firstRow = 0;
  for (const WhiteBand white : Seg_WhiteBandsOfBitmap(topArea, 0, topArea.height - 1)) {
    if (firstRow > lastStartRow) break;
    const std::optional<TopBand> band = MeasureBlock(page, quarter, firstRow, white);
    if (band && Seg_IsTallTextBand(*band, Img_State().yDpi / 16)) return band;
    firstRow = white.last + 1;
  }
  return std::nullopt;
}

// A first line that shares a margin with the text close below it belongs to that text.
bool IsAlignedWithTextBelow(const TopBand& band, const Bitmap& quarter, int tolerance) {
  const int shift = WorkingShiftY() + 2;
  const int firstRow = band.whiteBandEnd >> shift;
  // Looks at a quarter inch below the white band, or less where the quarter image ends. Blank rows
  // there mean no alignment.
  const std::optional<Extent> below =
      Seg_BandBlackExtent(quarter, firstRow, std::min(quarter.height - firstRow - 1, Img_State().yDpi / 4 >> shift));
  return band.gapBelow < 50 && below &&
         (std::abs(below->leftMargin - band.extent.leftMargin) < tolerance ||
          std::abs(below->rightMargin - band.extent.rightMargin) < tolerance);
}

bool Seg_AcceptTopBand(const TopBand& band, const Bitmap& quarter, TopBandSearch search) {
  const int yDpi = Img_State().yDpi;
  const bool atVeryTop = band.topMargin < 15;
  if (band.Height() > yDpi / 3) return false;
  if (search == TopBandSearch::kDoubtfulPage) {
    if (IsAlignedWithTextBelow(band, quarter, 25) || !atVeryTop || band.gapBelow < 26) return false;
  } else if (search == TopBandSearch::kCoarsePage) {
    if (IsAlignedWithTextBelow(band, quarter, 10)) return false;
  } else if (atVeryTop) {
    return true;
  }
  const auto [leftMargin, rightMargin, width] = band.extent;
  if (band.horizontal.AreMostlyLong() || band.vertical.AreMostlyLong() || width < 100) return false;
  if (band.topMargin < 20) return true;
  // Only fax and low-resolution pages get past this line. So far down, the block must be at least
  // two inches wide, at most a sixth of an inch high, and reach close to the sides of the page.
  if (search == TopBandSearch::kCoarsePage || width < 200 || band.Height() > yDpi / 6) return false;
  return (leftMargin < 100 && rightMargin < 100) || leftMargin < 50 || rightMargin < 50;
}

void Seg_SmearByBandStats(const Bitmap& page, const TopBand& band) {
  const int rowCount = std::min(band.Height(), page.height - band.top);
  const BitmapPtr rows(rowCount > 0 ? Bmp_BandView(&page, band.top, rowCount) : nullptr);
  // The dilation works on a copy, and the result goes back through the view, so it is the page's
  // own pixels that change. If an image could not be made, the page stays as it is.
  const Mask thickened = DilateV(DilateH(Copy(rows), band.horizontal.smear), band.vertical.smear);
  if (thickened) Bmp_CopyWords(*thickened, *rows);
}

}  // namespace

void Seg_FindTopBand(const Bitmap& workImage, TopBandSearch search) {
  // Declared first, so it is destroyed after all the images below.
  const StackedPoolScope scratch;
  const int dpi = Eng_ResolutionClasses().y.workingDpi;
  const int lastRow = workImage.height - 1;
  const BitmapPtr page = Page_WrapImage();
  // Three inches are searched, but a block must start within the first 0.6 inch. The rest shows
  // the white band and the text beneath it.
  const Mask topArea = Resized(workImage, workImage.width, Page_RoundUp(std::min(3 * dpi, lastRow), 32));
  const Mask quarter = HasInk(topArea) ? Seg_TopBandQuarterImage(topArea) : nullptr;
  if (!page || !quarter) return;

  const std::optional<TopBand> band = FindFirstTextBlock(*page, *topArea, *quarter, std::min(6 * dpi / 10, lastRow));
  if (!band || !Seg_AcceptTopBand(*band, *quarter, search)) return;
  Seg_SmearByBandStats(*page, *band);
  // The stored row includes the growth for the smear, so the zone made from it covers the
  // thickened strokes.
  Word_SetBandLow(band->bottom);
  if (search == TopBandSearch::kDoubtfulPage) Prop_SetEngineParam(EngineParam::kResolutionMode, kLowResolutionMode);
}

int Seg_DefineTopBandZone() {
  const int bottom = Word_GetBandLow();
  if (bottom < 1) return kOk;
  const int right = Img_State().page.width - 1;
  Vertex corners[] = {Vertex::At(0, 0), Vertex::At(right, 0), Vertex::At(right, bottom), Vertex::At(0, bottom)};
  // The zone spans the whole page width from row 0, not just the ink of the line.
  const Polygon band = {.vertexCount = 4, .box = Rect::FromEdges(0, 0, right, bottom), .vertices = corners};
  const int zone = Rgn_Define(
      kNewRegion,
      {PropRecord::Int(RegionAttr::kList, kTextZones), PropRecord::Int(RegionAttr::kKind, RegionKind::kTopBand),
       PropRecord::Int(RegionAttr::kShapeType, ShapeType::kPolygon)},
      &band);
  return zone < 0 ? kInnerOutOfMemory : kOk;
}

void Seg_ClearBandEngineParams() {
  Prop_SetEngineParam(EngineParam::kPlainLayoutRun, 0);
  Prop_SetEngineParam(EngineParam::kPlainPageFormat, 0);
}

// Each stretch gives one band. With threshold 80, the lengths 10 85 100 98 90 20 have a stretch in
// rows 1 to 4 whose maximum is 100. The band starts at the first row of at least 95, row 2, and
// ends at the next one of at most 95, row 4.
PoolVector<WhiteBand> Seg_FindWhiteBands(std::span<const int> longestWhiteRuns, int threshold) {
  const auto rows = longestWhiteRuns.begin();
  const auto isWhite = [&](int length) { return length >= threshold; };
  PoolVector<WhiteBand> bands;
  for (auto end = rows;;) {
    const auto start = std::find_if(end, longestWhiteRuns.end(), isWhite);
    end = std::find_if_not(start, longestWhiteRuns.end(), isWhite);
    if (start == end) return bands;
    const int nearlyWhitest = *std::max_element(start, end) * 95 / 100;
    const auto first = std::find_if(start, end, [&](int length) { return length >= nearlyWhitest; });
    const auto last = std::find_if(first + 1, end, [&](int length) { return length <= nearlyWhitest; });
    // If no row falls that low, `last` equals `end`, and the band closes with the last row of the
    // stretch.
    bands.push_back({static_cast<int>(first - rows), static_cast<int>(std::min(last, end - 1) - rows)});
  }
}

PoolVector<WhiteBand> Seg_WhiteBandsOfBitmap(const Bitmap& image, int top, int bottom) {
  RunProfile white =
      Run_LongestRunProfile(image, false, RunAxis::kAlongRows, Rect::FromEdges(0, top, image.width - 1, bottom));
  // The lengths belong to the profile, so the bands are worked out before it is freed.
  PoolVector<WhiteBand> bands = Seg_FindWhiteBands(white.lengths, 8 * (image.width - 1) / 10);
  Run_FreeRunProfile(white);
  return bands;
}

}  // namespace lumorix
