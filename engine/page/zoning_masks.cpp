#include "engine/page/zoning_masks.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "engine/bitmap/run_filters.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/error_codes.h"
#include "engine/fragments/row_passes.h"
#include "engine/page/component_profiles.h"
#include "engine/page/image_set.h"
#include "engine/page/label_map.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/segmentation_parameters.h"
#include "engine/page/zoning_masks_internal.h"

namespace lumorix {
namespace {

using namespace morph;

int Across(int pixelsAt75Dpi) { return Seg_Parameters().Across(pixelsAt75Dpi); }
int Down(int pixelsAt75Dpi) { return Seg_Parameters().Down(pixelsAt75Dpi); }

// The last bin also takes all longer runs. A few bins, so the histogram may live on the heap.
std::vector<uint32_t> RunHistogram(decltype(Bmp_RunHistogramH) count, const Bitmap& image, int maxLength) {
  std::vector<uint32_t> histogram(maxLength + 1);
  count(image, histogram.data(), maxLength, 1, {.edge = true, .tail = true});
  return histogram;
}

int LastMaximumFromTwo(std::span<const uint32_t> scores) {
  return static_cast<int>(scores.rend() - std::max_element(scores.rbegin(), scores.rend() - 2)) - 1;
}

// --- The half image ---

// Drops the components that lie wholly inside `residue`.
Mask WithoutResidue(View ink, View residue) { return Reconstruct(ink - residue, ink, FillMode::kEightConnected); }

Mask KeepBlockSized(View ink, View rules, int gap, FixedSel smallestBlock) {
  const Mask closed = CloseH(CloseV(ink | rules, Down(4)), gap);
  const Mask cores = ErodeH(closed, Across(3)) | ErodeV(closed, Down(4)) | Erode(closed, smallestBlock);
  return ink & Reconstruct(cores, closed, FillMode::kEightConnected, 2);
}

// --- Frames among the graphics, at quarter scale ---

template <typename Dilation>
Mask GrowTwiceInside(View seed, View bounds, Dilation dilate) {
  return dilate(dilate(seed) & bounds) & bounds;
}

Mask GrowTwiceInside(View seed, View bounds, FixedSel element) {
  return GrowTwiceInside(seed, bounds, [&](View grown) { return Dilate(grown, element); });
}

Mask FindEdgeFrames(View graphics) {
  if (!graphics) return nullptr;
  const int width = graphics->width;
  const int height = graphics->height;
  const Mask solidCores = DilateH(OpenV(ErodeH(graphics, Across(18)), Down(18)), Across(18));
  const Mask lines = graphics - GrowTwiceInside(solidCores, graphics, FixedSel::kBox3x3);
  const Mask everything = ~BlankLike(graphics);
  const Mask sideStrips = everything - ErodeH(everything, Across(17));
  const Mask endStrips = everything - ErodeV(everything, Down(17));
  const auto reaching = [](View marker, View mask) { return Reconstruct(marker, mask, FillMode::kFourConnected); };

  const Mask sides = Dilate(reaching(sideStrips, LongRunsV(lines, 7 * height / 10)), FixedSel::kHLine3C) & lines;
  const Mask crossbars = GrowTwiceInside(LongRunsH(lines, 3 * width / 10), lines, FixedSel::kCross3x3);
  const Mask ends = GrowTwiceInside(reaching(endStrips, LongRunsH(lines, 7 * width / 10)), lines,
                                    [](View grown) { return DilateV(grown, 3); });
  const Mask posts =
      GrowTwiceInside(reaching(sideStrips, LongRunsV(lines, 3 * height / 10)), lines, FixedSel::kCross3x3);
  return reaching(sides, crossbars | sides) | reaching(ends, posts | ends);
}

// --- Separators ---

// The page's white space and what has been measured on it, in half-image pixels.
struct WhiteSpace {
  Mask content;  // Without the letters that sit on an underline.
  Mask white;
  Mask coarseContent;  // At a quarter of the half image's scale, closed into blocks.
  int lineGap = 0;
  int letterGap = 0;

  int OverLineGap() const { return lineGap + 1; }
  int LeastGutter() const { return std::max(letterGap, 2); }
  int NarrowedGutter() const { return letterGap < 6 ? std::max(letterGap - 1, 1) : std::min(letterGap - 2, 7); }
  int WordGap() const { return std::max(letterGap, 3); }
  int GutterHeight() const { return 3 * (letterGap + lineGap); }
};

WhiteSpace MeasureWhiteSpace(View ink) {
  const Mask strokes = OpenH(ink, Across(3));
  WhiteSpace space;
  space.content = (ink - Reconstruct(strokes, ink, FillMode::kFourConnected, 2)) | strokes;
  space.white = ~space.content;
  space.coarseContent = CloseBox(Reduce4(ink), Down(6), Across(6));
  if (space.white) {
    // The run histograms read either order.
    space.lineGap = Seg_VerticalRunMode(*space.white.InEitherOrder());
    space.letterGap = Seg_HorizontalRunMode(*space.white.InEitherOrder());
  }
  return space;
}

// The white inside the printed area that is higher than the gap between two lines, or lies beside such white.
Mask FindGaps(const WhiteSpace& space, View ink) {
  const Mask gaps = OpenV(space.white, 2);
  const Mask high = OpenV(gaps, space.OverLineGap());
  const Mask besideHigh = DilateH(OpenH(high, Across(30)), 3 * space.WordGap());
  return gaps & (high | besideHigh) & Expand8(CloseBox(Reduce2(Reduce4(ink)), Across(20), Down(20)));
}

struct LabelImageDeleter {
  void operator()(LabelImage* image) const { Ccr_FreeLabelImage(image); }
};
using RunTags = std::unique_ptr<LabelImage, LabelImageDeleter>;

constexpr int kLongestRunTag = 255;
constexpr int kTagBandRows = 512;

// For each black pixel, the length of its run, at most kLongestRunTag.
RunTags TagRuns(View image, void (*tag)(const Bitmap&, LabelImage&)) {
  const Mask swapped = Copy(image, ByteOrder::kLibrary);
  RunTags tags(swapped ? Ccr_CreateLabelImage(image->width, image->height, 4, LabelType::kBytes, false, 4) : nullptr);
  if (!tags) return nullptr;
  tag(*swapped.InEitherOrder(), *tags);
  return tags;
}

// Rows `first` on of `tags`, `rows` of them, as an image of their own. The cells around it are those of `tags`.
LabelImage TagRows(const LabelImage& tags, int first, int rows) {
  LabelImage band = tags;
  band.height = static_cast<uint16_t>(rows);
  band.labels = static_cast<uint8_t*>(tags.labels) + static_cast<ptrdiff_t>(first) * tags.stride;
  return band;
}

// The pixels whose `longer` tag is more than `numerator` / `denominator` of their other one, written into rows
// `top` on of `result`. The image library scales the other tag by that ratio in 16.16 fixed point, which for 8/10 is
// a little under: a gap whose run down is 5/4 of its run across exactly counts as running across.
bool MarkWhereLonger(const LabelImage& longer, const LabelImage& other, int numerator, int denominator, Bitmap& result,
                     int top) {
  const Mask band(Bmp_Create(longer.width, longer.height));
  if (!band) return false;
  Frag_CompareTagImages(longer, other, denominator, numerator, *band);
  Bmp_SwapBytes(*band);
  // Both have the standard frame and one width, so a row of the band is a row of the result, margins and all.
  for (int y = 0; y < longer.height; ++y) {
    std::copy_n(band->BufferRow(band->frame.topMargin + y), band->stride,
                result.BufferRow(result.frame.topMargin + top + y));
  }
  return true;
}

// Where a band of the tagging sets its direction marks, and what of it the tags cover.
struct TagBand {
  int top;
  int rows;
  int above;  // Rows tagged above the band and below it, for the vertical runs that cross it.
  int below;
};

// The run tags take a byte for each pixel of the half image, so they are made a band of rows at a time. A vertical run
// is tagged with as many rows around the band as the longest tag: one cut off at the window's edge is as long as that
// already where it crosses the band, and its tag there is the one that the whole page gives it.
bool DirectBand(View gaps, View open, const TagBand& band, GapDirections& directed) {
  const int width = gaps->width;
  const RunTags heights =
      TagRuns(Crop(gaps, 0, band.top - band.above, width, band.above + band.rows + band.below), Frag_TagRowRunsV);
  const RunTags widths = TagRuns(Crop(open, 0, band.top, width, band.rows), Frag_TagRowRunsH);
  if (!heights || !widths) return false;
  const LabelImage bandHeights = TagRows(*heights, band.above, band.rows);
  return MarkWhereLonger(*widths, bandHeights, 8, 10, *directed.horizontal, band.top) &&
         MarkWhereLonger(bandHeights, *widths, 1, 2, *directed.vertical, band.top);
}

GapDirections SplitGapsByDirection(const WhiteSpace& space, View gaps, View graphics, View vRules) {
  Mask open = gaps - vRules;
  if (graphics) open = open - ErodeV(graphics, 2 * space.lineGap + 3);
  GapDirections directed = Seg_DirectGaps(gaps, open, kTagBandRows);
  if (graphics) directed.vertical = directed.vertical - ErodeH(graphics, Across(5));
  return directed;
}

Mask FindHorizontalSeparators(const WhiteSpace& space, View gaps) {
  const Mask wide = OpenV(OpenH(CloseH(gaps, Across(3)), Across(30)), 2);
  const Mask high = DilateH(OpenV(wide, space.OverLineGap()), 3 * space.WordGap()) & wide;
  return DilateH(Reconstruct(high, wide, FillMode::kHorizontalRuns), 5);
}

// Erodes by a vertical line `halvings` times twice as long as `length`, beyond what the line table holds.
Mask ErodeSqueezed(View image, int halvings, int length) {
  return DoubleHeight(ErodeV(HalveHeight(image, Pair::kBoth, halvings), length), halvings);
}

Mask FindVerticalSeparators(const WhiteSpace& space, View gaps) {
  const int height = space.GutterHeight();
  const int wide = 2 * space.WordGap();
  const Mask inBlocks = OpenV(gaps & Expand4(DilateH(space.coarseContent, 2, true)), height / 2);
  const Mask nearBlocks = gaps & Expand4(DilateH(space.coarseContent, Down(6)));
  Mask gutters = OpenH(inBlocks, wide) | OpenV(inBlocks, height) |
                 Reconstruct(ErodeSqueezed(nearBlocks, 2, height), nearBlocks, FillMode::kVerticalRuns);
  if (space.NarrowedGutter() < 2) {
    gutters = OpenH(gutters, space.LeastGutter());
  } else {
    gutters = OpenH(gutters, space.NarrowedGutter());
    gutters = Reconstruct(OpenH(gutters, space.LeastGutter()), gutters, FillMode::kEightConnected);
  }
  gutters = CloseV(gutters, space.OverLineGap());

  const Mask joined = CloseV(gutters, 2 * height);
  const Mask broad = OpenH(joined, wide);
  return Reconstruct(broad | ErodeSqueezed(joined - broad, 1, height), gutters, FillMode::kEightConnected);
}

// The white rows at which a column gutter ends against text, such as a headline across both columns.
Mask FindGutterEnds(const WhiteSpace& space, View separators) {
  const Mask inner = Expand4(ErodeH(space.coarseContent, Across(20))) & separators;
  const Mask gutters =
      Reconstruct(ErodeSqueezed(inner, 2, space.GutterHeight() - 3), separators, FillMode::kVerticalRuns);
  const Mask shafts = ErodeV(gutters, 3 * space.OverLineGap());
  const Mask ends = gutters - DilateH(shafts, Across(30));

  const Mask closedEnds = Reconstruct(DilateV(space.content, 3), ends, FillMode::kFourConnected);
  const Mask beyond = DilateV(gutters, 2 * space.OverLineGap()) - DilateH(gutters, Across(30));
  const Mask prolonged = Reconstruct(ends, ends | beyond, FillMode::kFourConnected) & beyond &
                         Expand4(Erode(space.coarseContent, FixedSel::kBox3x3));
  return Reconstruct(closedEnds | prolonged, space.white - shafts, FillMode::kHorizontalRuns);
}

// The holes in the separators that hold no ink. Those that do are paragraphs with white on every side, and stay text;
// the closing that joins the others stops short of the ink between them too.
Mask FindEnclosedWhite(View separators, View ink) {
  const Mask holes = FillHoles(separators, FillMode::kFourConnected) - separators;
  return CloseH(holes - Reconstruct(ink, holes, FillMode::kEightConnected), Across(6)) - ink;
}

Mask FindSeparators(const WhiteSpace& space, View ink, View graphics, View vRules) {
  const GapDirections gaps = SplitGapsByDirection(space, FindGaps(space, ink), graphics, vRules);
  const Mask vertical = FindVerticalSeparators(space, gaps.vertical);
  const Mask horizontal = DilateH(FindHorizontalSeparators(space, gaps.horizontal), space.LeastGutter()) |
                          DilateV(FindGutterEnds(space, vertical), 3);
  const Mask separators = (horizontal | vertical) - ink;
  return separators | FindEnclosedWhite(separators, ink);
}

// --- Text masks ---

Mask BuildTextBlocks(const WhiteSpace& space, const PageImageSet& images, bool hasGraphics) {
  const Bitmap& ink = *images.halfWorkImage;
  const Bitmap& vRules = *images.vRuleMask;
  Mask text =
      CloseV(CloseH(ink, std::max(Across(10), space.LeastGutter() + 1)), std::max(Down(6), space.OverLineGap())) -
      FindSeparators(space, ink, hasGraphics ? images.graphicsMask : nullptr, vRules);
  const bool rulesCross = HasInk(*images.hRuleMask & vRules);
  if (rulesCross) text = text - images.hRuleMask;
  return Thicken(text - vRules - images.graphicsMask, PatternDirections::kHorizontal) - vRules;
}

// The low blocks whose vertical strokes are long for this page.
Mask FindLargeType(View text, const Bitmap& workImage) {
  const int longStroke = Seg_VerticalRunPercentile(workImage);
  const Mask turnedText(text ? Bmp_Rotate90(*text, nullptr) : nullptr);
  const Mask turnedInk(Bmp_Rotate90(workImage, nullptr));
  if (!turnedText || !turnedInk) return nullptr;
  const Mask kept(Bmp_FilterComponentsByRuns(*turnedText, *turnedInk, 90 * longStroke, 4 * longStroke, Across(6),
                                             Down(80), 4, nullptr));
  return Mask(kept ? Bmp_Rotate270(*kept, nullptr) : nullptr);
}

Mask BuildHeadlines(const WhiteSpace& space, View text, const PageImageSet& images) {
  const Mask largeType = FindLargeType(text, *images.workImage);
  const Mask lines = CloseH(largeType, 4 * space.WordGap());
  return Reconstruct(ErodeH(lines, Across(20)), lines, FillMode::kFourConnected) - images.vRuleMask -
         (DilateV(images.hRuleMask, 3) - largeType);
}

}  // namespace

GapDirections Seg_DirectGaps(View gaps, View open, int bandRows) {
  if (!gaps || !open) return {};
  const int width = gaps->width;
  const int height = gaps->height;
  GapDirections directed = {Mask(Bmp_Create(width, height)), Mask(Bmp_Create(width, height))};
  if (!directed.horizontal || !directed.vertical) return {};
  for (int top = 0; top < height; top += bandRows) {
    const int rows = std::min(bandRows, height - top);
    const TagBand band = {.top = top,
                          .rows = rows,
                          .above = std::min(top, kLongestRunTag),
                          .below = std::min(height - top - rows, kLongestRunTag)};
    if (!DirectBand(gaps, open, band, directed)) return {};
  }
  return directed;
}

void Seg_PrepareZoningImage(PageImageSet& images) {
  const Bitmap& hRules = *images.hRuleMask;
  const Mask rules = hRules | images.vRuleMask;
  Mask ink = Copy(images.halfWorkImage);
  ink = WithoutResidue(ink, (ink - OpenV(ink, 2)) & DilateV(hRules, 3));
  ink = WithoutResidue(ink, (ink - OpenH(ink, 2)) & DilateH(hRules, 3));
  ink = KeepBlockSized(ink, rules, Across(6), FixedSel::kBox2x2);
  ink = KeepBlockSized(ink, rules, 2 * Across(6), FixedSel::kBox3x3);
  Store(ink, *images.halfWorkImage);
}

void Seg_RefineZoningGraphics(Bitmap& graphics, Bitmap& halfWorkImage) {
  const Mask coarse = Reduce2(graphics);
  const Mask frames = FindEdgeFrames(coarse);
  if (!HasInk(frames)) return;
  const Mask inside = coarse - frames;
  const Mask solid = Reconstruct(ErodeBox(inside, Across(5), Down(5)), inside, FillMode::kEightConnected);
  if (HasInk(inside)) halfWorkImage |= Expand2(inside);
  Store(Expand2(solid), graphics);
}

int Seg_BuildPageMasks(PageImageSet& images, bool hasGraphics, bool& textFound) {
  textFound = HasInk(images.halfWorkImage);
  if (!textFound) return kOk;
  const WhiteSpace space = MeasureWhiteSpace(images.halfWorkImage);
  const Mask text = BuildTextBlocks(space, images, hasGraphics);
  const Mask headlines = BuildHeadlines(space, text, images);
  Store(headlines, *images.textMask2);
  return Store(text | headlines, *images.textMask);
}

int Seg_VerticalRunMode(const Bitmap& image) {
  std::vector<uint32_t> runs = RunHistogram(Bmp_RunHistogramV, image, 18);
  runs[2] += runs[1] / 10;
  // The end bins, which hold noise and all longer runs, are mirrored away.
  runs[1] = runs[3];
  runs[18] = runs[16];
  PoolVector<uint32_t> prominence = Ccr_PeakProminence(std::span(runs).subspan(1));
  prominence.insert(prominence.begin(), 0);
  prominence[18] = 0;
  prominence[2] = 2 * prominence[2] / 3;
  return LastMaximumFromTwo(prominence);
}

int Seg_HorizontalRunMode(const Bitmap& image) {
  std::vector<uint32_t> runs = RunHistogram(Bmp_RunHistogramH, image, 15);
  runs[1] = runs[3];
  std::vector<uint32_t> smoothed(runs.size());
  for (int length = 2; length <= 13; ++length) smoothed[length] = runs[length - 1] + runs[length] + runs[length + 1];
  return LastMaximumFromTwo(smoothed);
}

int Seg_VerticalRunPercentile(const Bitmap& image) {
  const std::vector<uint32_t> runs = RunHistogram(Bmp_RunHistogramV, image, 15);
  const int64_t wanted = 92 * std::accumulate(runs.begin() + 1, runs.end(), int64_t{0}) / 100;
  int length = 1;
  for (int64_t reached = runs[1]; reached < wanted;) reached += runs[++length];
  return length;
}

}  // namespace lumorix
