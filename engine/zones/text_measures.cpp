#include "engine/zones/text_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <vector>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/run_filters.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/scope_guard.h"
#include "engine/layout/layout_analysis.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_rows.h"
#include "engine/zones/region_painting.h"
#include "engine/zones/zone_label_map.h"
#include "engine/zones/zone_masks.h"
#include "engine/zones/zone_shapes.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kNotMeasured = -1;
constexpr int kStrokeRowStep = 4;
constexpr int kLongestStroke = 1023;
constexpr int kMostStrips = 20;
constexpr int kSlantBandRows = 256;

int measuredLineTotal = kNotMeasured;

// A zone at the scale of the narrow image.
struct NarrowZone {
  const Bitmap& area;
  int left;
  int top;
  int shiftX;
  int shiftY;
  bool inverse;
};

void Zone_FreeTextMeasure(void* measure) { Pool_Free(measure); }

RegionTextMeasure* MeasureOf(int zone) { return static_cast<RegionTextMeasure*>(Zone_RegionOrNone(zone).textMeasure); }

int FieldOf(int zone, int RegionTextMeasure::*field) {
  const RegionTextMeasure* measure = MeasureOf(zone);
  return measure != nullptr ? measure->*field : kNotMeasured;
}

// Not well formed for a zone that has no shape or lies off the page.
Rect BoxOnPage(int zone) {
  const Polygon& shape = Zone_Shape(zone);
  return shape.Vertices().empty() ? Rect{0, 0, -1, -1} : Rect_Intersection(shape.box, Zone_PageRect());
}

// The first bin from `first` on at which the running sum reaches half the total.
int MedianBin(std::span<const uint32_t> bins, int first) {
  const uint32_t half = std::accumulate(bins.begin() + first, bins.end(), uint32_t{0}) / 2;
  int bin = first;
  for (uint32_t sum = bins[bin]; sum < half; sum += bins[bin]) ++bin;
  return bin;
}

// --- Stroke width ---

template <typename Visit>
void ForEachInkRun(const uint8_t* row, int from, int end, bool inverse, Visit visit) {
  if (!inverse) return Bmp_ForEachBlackRun(row, from, end, visit);
  for (int x = from; x < end;) {
    const int start = Bmp_NextWhiteBit(row, x, end);
    if (start < 0) return;
    visit(start, Bmp_WhiteRunEnd(row, x, end));
  }
}

// The commonest length, unless it is no clear peak below the median.
int TypicalBin(std::span<const uint32_t> bins) {
  const auto fullest = std::ranges::max_element(bins);
  const int peak = static_cast<int>(fullest - bins.begin());
  const int median = MedianBin(bins, 0);
  const bool doubtful = peak >= median || *fullest <= std::accumulate(bins.begin(), bins.end(), uint32_t{0}) / 4;
  return doubtful && std::abs(peak - median) * 10 >= median ? median : peak;
}

int Zone_StrokeMeasure(const NarrowZone& zone, const Bitmap& page) {
  const int xDpi = Img_State().xDpi;
  const int longest = std::min(xDpi / 2, kLongestStroke);
  const int binWidth = std::max(1, (xDpi + 100) / 200);
  std::vector<uint32_t> bins(longest / binWidth + 1);
  const auto count = [&](int start, int end) {
    if (const int length = end - start + 1; length <= longest) ++bins[length / binWidth];
  };
  for (int row = 0; row < zone.area.height; row += kStrokeRowStep) {
    const uint8_t* const pageRow = page.ImageRow((zone.top + row) << zone.shiftY);
    Bmp_ForEachBlackRun(zone.area.ImageRow(row), 0, zone.area.width, [&](int start, int end) {
      const int pageEnd = std::min<int>((zone.left + end + 1) << zone.shiftX, page.width);
      ForEachInkRun(pageRow, (zone.left + start) << zone.shiftX, pageEnd, zone.inverse, count);
    });
  }
  return TypicalBin(bins) * binWidth;
}

// --- Lines ---

// Its rows are the image's columns.
Mask Turned(const Mask& image) { return Mask(image ? Bmp_Rotate90(*image, nullptr) : nullptr); }

// White that reaches the edge is no gap between lines, and is left out.
int Zone_MedianRun(const Mask& image, RunColour colour) {
  if (!image || image->width == 0) return 1;
  std::vector<uint32_t> lengths(image->width + 1);
  Bmp_RunHistogramH(*image, lengths.data(), image->width, 1, {.colour = colour, .edge = colour == RunColour::kBlack});
  return MedianBin(lengths, 1);
}

// The median number of bars that the columns of one strip cross, among those that cross any.
int CountBarsInStrip(const Bitmap& turned, int firstColumn, int stripWidth, int leastHeight) {
  std::vector<int> counts;
  for (int column = firstColumn; column < firstColumn + stripWidth; ++column) {
    int bars = 0;
    Bmp_ForEachBlackRun(turned.ImageRow(column), 0, turned.width, [&](int start, int end) {
      if (end - start + 1 >= leastHeight) ++bars;
    });
    if (bars > 0) counts.push_back(bars);
  }
  std::ranges::sort(counts);
  return counts.empty() ? 0 : counts[(counts.size() - 1) / 2];
}

int Zone_CountLines(const Bitmap& turned, int barHeight, int shiftX, int shiftY) {
  const int stripWidth = std::max(1, std::min<int>(turned.height, ((barHeight << shiftY) * 5) >> shiftX));
  int lines = 0;
  for (int strip = 0; strip < std::min(turned.height / stripWidth, kMostStrips); ++strip) {
    lines = std::max(lines, CountBarsInStrip(turned, strip * stripWidth, stripWidth, std::max(barHeight / 3, 1)));
  }
  return lines;
}

// Smears each line of text into a bar and measures the bars.
void MeasureLines(const NarrowZone& zone, const Bitmap& narrowImage, RegionTextMeasure& measure) {
  Mask ink = Crop(narrowImage, zone.left, zone.top, zone.area.width, zone.area.height);
  if (zone.inverse) ink = ~ink;
  ink = ink & zone.area;

  const int xDpi = Img_State().xDpi;
  int closingWidth = std::min(xDpi >> zone.shiftX, zone.area.width - 1);
  if (measure.stroke <= xDpi / 20)
    closingWidth = std::min(closingWidth, 2 * Zone_MedianRun(Turned(ink), RunColour::kWhite));
  const Mask bars = Turned(FillGapsH(ink, std::max(closingWidth - 1, 0)) & zone.area);
  if (!bars) return;
  const int barHeight = Zone_MedianRun(bars, RunColour::kBlack);
  measure.lineHeight = barHeight << zone.shiftY;
  measure.lineCount = Zone_CountLines(*bars, barHeight, zone.shiftX, zone.shiftY);
}

void MeasureZone(int id, const Bitmap& narrowImage, const Bitmap& page) {
  if (!BoxOnPage(id).IsWellFormed()) return;
  const int shiftX = Zone_LabelMapShiftX(kMapLevel) + 1;
  const int shiftY = Zone_LabelMapShiftY(kMapLevel) - 1;
  const Rect box = Zone_Reduced(BoxOnPage(id), shiftX, shiftY);
  const int left = box.left / 8 * 8;
  const Mask area(Bmp_Create(Page_RoundUp(box.right - left + 1, 8), box.Height()));
  auto* const measure = area ? Pool_New<RegionTextMeasure>() : nullptr;
  if (measure == nullptr) return;
  Rgn_SetPtrAttr(id, RegionAttr::kTextMeasure, measure);
  Rgn_PaintRegion(*area, id, shiftX, shiftY, left, box.top);

  const NarrowZone zone = {*area, left, box.top, shiftX, shiftY, Rgn_HasContentMask(id)};
  measure->stroke = Zone_StrokeMeasure(zone, page);
  MeasureLines(zone, narrowImage, *measure);
  Zone_MeasureSlant(id, *measure);
  measuredLineTotal += measure->lineCount;
}

// --- Slant ---

struct SlantElements {
  SmallSel upright;
  SmallSel slanted;
  bool doubleRows = false;
};

struct SlantCounts {
  int64_t upright = 0;
  int64_t slanted = 0;
  int strokeEnds = 0;
};

std::optional<SlantElements> ChooseSlantElements(int xDpi, int yDpi) {
  const int ratio = xDpi * 100 / std::max(yDpi, 1);
  const bool square = ratio >= 96 && ratio <= 104;
  const bool halfAsWide = ratio >= 49 && ratio <= 52;
  const bool fine = std::max(xDpi, yDpi) >= 250;
  if (fine && square) return SlantElements{SmallSel::kUprightEdge13, SmallSel::kSlantedEdge13};
  if (fine) return std::nullopt;
  if (square || halfAsWide) return SlantElements{SmallSel::kUprightEdge9, SmallSel::kSlantedEdge9, halfAsWide};
  if (ratio >= 191 && ratio <= 209) return SlantElements{SmallSel::kUprightEdge5, SmallSel::kSlantedEdge5};
  return std::nullopt;
}

// False without memory.
bool CountStrokeEdges(int zone, const Rect& band, const Bitmap& page, const SlantElements& elements,
                      SlantCounts& counts) {
  const Mask area(Bmp_Create(band.Width(), band.Height()));
  if (!area) return false;
  Rgn_PaintRegion(*area, zone, 0, 0, band.left, band.top);
  Mask ink = Crop(page, band.left, band.top, band.Width(), band.Height()) & area;
  if (elements.doubleRows) ink = DoubleHeight(ink);
  const Mask upright = Erode(ink, Sel_Get(elements.upright));
  const Mask slanted = Erode(ink, Sel_Get(elements.slanted));
  counts.upright += CountInk(upright);
  counts.slanted += CountInk(slanted);
  // A stroke matches in several rows running, so the last rows of the matches count the strokes.
  counts.strokeEnds += CountInk(Erode(upright | slanted, Sel_Get(SmallSel::kStrokeEnd)));
  return true;
}

// The nearer the share is to the boundary between upright and italic, the more strokes it takes to be sure.
int SlantScore(int slantPercent, int strokeEnds) {
  const double strokesNeeded = 210.0 / (std::abs(40 - slantPercent) + 10);
  return static_cast<int>(100 / (std::exp(strokesNeeded - std::min(strokeEnds, 21)) + 1));
}

}  // namespace

Bitmap* Zone_QuarterImageWidth(Bitmap& image) { return HalveWidth(image, Pair::kEither, 2).release(); }

void Zone_MeasureRegionText(Bitmap& narrowImage) {
  measuredLineTotal = 0;
  Rgn_SetAttrDestructor(RegionAttr::kTextMeasure, Zone_FreeTextMeasure);
  const BitmapPtr page = Page_WrapImage();
  if (!page) return;
  for (const int zone : Rgn_Collect(kReadingOrder)) {
    const RegionKind kind = Rgn_Find(zone)->kind;
    if (kind != RegionKind::kVerticalRule && kind != RegionKind::kHorizontalRule) MeasureZone(zone, narrowImage, *page);
  }
}

int Zone_MeasureSlant(int zone, RegionTextMeasure& measure) {
  measure.slantPercent = measure.slantScore = measure.slantCount = 0;
  const std::optional<SlantElements> elements = ChooseSlantElements(Img_State().xDpi, Img_State().yDpi);
  if (!elements) return kInnerFailure;
  const BitmapPtr page = Page_WrapImage();
  const Rect box = BoxOnPage(zone);
  if (!page || !box.IsWellFormed()) return kInnerOutOfMemory;

  const int left = box.left >> Zone_LabelMapShiftX(kMapLevel) << Zone_LabelMapShiftX(kMapLevel);
  const int firstRow = box.top >> Zone_LabelMapShiftY(kMapLevel) << Zone_LabelMapShiftY(kMapLevel);
  SlantCounts counts;
  for (int top = firstRow; top <= box.bottom; top += kSlantBandRows) {
    const Rect band = Rect::FromEdges(left, top, box.right, std::min<int>(top + kSlantBandRows - 1, box.bottom));
    if (!CountStrokeEdges(zone, band, *page, *elements, counts)) return kInnerOutOfMemory;
  }
  if (counts.slanted > 0)
    measure.slantPercent = static_cast<int>(100 * counts.slanted / (counts.slanted + counts.upright));
  measure.slantScore = SlantScore(measure.slantPercent, counts.strokeEnds);
  measure.slantCount = counts.strokeEnds;
  return kOk;
}

int Zone_SlantPercentOf(int zone) {
  RegionTextMeasure measure;
  Zone_MeasureSlant(zone, measure);
  return measure.slantPercent;
}

void Zone_RemeasureAfterRotation() {
  bool anyMeasured = false;
  for (const int zone : Rgn_Collect(kReadingOrder)) {
    RegionTextMeasure* const measure = MeasureOf(zone);
    if (measure == nullptr) continue;
    Zone_MeasureSlant(zone, *measure);
    anyMeasured = true;
  }
  if (!anyMeasured) return;
  Zone_BuildZoneMasks();
  const ScopeGuard freeMasks(Zone_FreeZoneMasks);
  LA_ConfigureAndRun();
}

int Zone_MeasureLineHeight(int zone) { return FieldOf(zone, &RegionTextMeasure::lineHeight); }

int Zone_MeasureLineCount(int zone) { return FieldOf(zone, &RegionTextMeasure::lineCount); }

int Zone_MeasureStroke(int zone) { return FieldOf(zone, &RegionTextMeasure::stroke); }

int Zone_MeasureSlantPercent(int zone) { return FieldOf(zone, &RegionTextMeasure::slantPercent); }

int Zone_MeasureSlantScore(int zone) { return FieldOf(zone, &RegionTextMeasure::slantScore); }

int Zone_MeasureSlantCount(int zone) { return FieldOf(zone, &RegionTextMeasure::slantCount); }

int Zone_GetMeasuredCountTotal() { return measuredLineTotal; }

void Zone_ResetMeasuredCountTotal() { measuredLineTotal = kNotMeasured; }

void Zone_ResetHook() {}

}  // namespace lumorix
