/*
 * Finds dark areas and accepts one when the white parts inside it look like lines of text. Dark
 * content is collected first, its components on the page become candidates, and each candidate
 * passes from shape tests to a second component search, this time for white runs inside its
 * outline. Those white components are sorted into letters and the rest, by chains or, when they
 * are very many, by a profile, and the letters must outweigh the rest. Boxes and shapes are in
 * mask pixels but component records in page pixels, so steps between them go through the shifts of
 * PageScale.
 */
#include "engine/page/picture_mask.h"

#include <algorithm>
#include <limits>

#include "engine/bitmap/paint.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/interaction.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/component_profiles.h"
#include "engine/page/component_set.h"
#include "engine/page/image_set.h"
#include "engine/page/page_rows.h"
#include "engine/page/page_scale.h"
#include "engine/page/seeded_painting.h"
#include "engine/page/white_space.h"

namespace lumorix {
namespace {

using namespace morph;

// One dark component of the page with its holes filled.
struct DarkArea {
  const Bitmap& page;
  PageScale scale;
  int x = 0;  // The box, in mask pixels.
  int y = 0;
  int width = 0;
  int height = 0;
  Mask shape = {};  // Starts at the box's corner.

  MaskPlacement Placement() const { return {scale.xShift, scale.yShift, x, y}; }
};

// --- Candidates ---

// What is left of the black runs that are two thirds of an inch long, where several lie above each other.
Mask Seg_WideDarkAreas(View halfImage, int dpi) {
  // At 150 dpi this keeps runs of 100 pixels, bridges vertical gaps of about 75 and asks for a
  // stack 15 rows high. A single thin rule passes the first test but is lost in the opening. The
  // final AND takes the bridged gaps out again.
  const Mask longRuns = TrimRuns(halfImage, 2 * dpi / 3);
  return longRuns & OpenV(FillGapsV(longRuns, dpi / 2), dpi / 10);
}

Mask FindDarkContent(const PageImageSet& images, View halfInk, View zones, const PageScale& scale) {
  // Streaks of white half an inch long are cut out so that dark areas on either side of them do
  // not grow together.
  const Mask streaks = Seg_WhiteStreaksH(images.workImage, scale.MaskXDpi() / 2) |
                       Seg_WhiteStreaksV(images.workImage, scale.MaskYDpi() / 2);
  Mask dark = Reduce2(images.workImage, 2) - Close(streaks, FixedSel::kBox4x4);
  if (zones) dark = dark & zones;
  dark = Reconstruct(Seg_WideDarkAreas(images.halfImage, scale.MaskXDpi()), dark, FillMode::kEightConnected);
  // The cut nibbles at the edges of the ink. Dilation held to halfInk wins back true ink there
  // without taking in paper.
  return Dilate(dark, FixedSel::kBox3x3) & halfInk;
}

// The shape stays null when the component fills less than a fifth of the dark content that it belongs to.
DarkArea OutlineArea(const CcrRecord& component, View darkContent, const Bitmap& page) {
  const PageScale scale;
  // Both ends of the box are shifted before they are subtracted, so a partly covered mask pixel
  // counts whole: with a shift of 1, columns 101 to 300 give x 50 and width 150 - 50 + 1 = 101.
  const int x = component.x >> scale.xShift;
  const int y = component.y >> scale.yShift;
  DarkArea area = {
      page, scale, x, y, (component.Right() >> scale.xShift) - x + 1, (component.Bottom() >> scale.yShift) - y + 1};
  const Mask content = Resized(Crop(darkContent, x, y, area.width, area.height), Page_RoundUp(area.width, 32),
                               Page_RoundUp(area.height, 32));
  const Mask seed = BlankLike(content);
  if (seed) Ccr_PlotSeed(component, area.Placement(), *seed);
  const Mask own = Reconstruct(seed, content, FillMode::kEightConnected);
  // The two counts differ in scale. With four page pixels to a mask pixel, 10,000 mask pixels of
  // dark content stand for 40,000 and need a component of at least 8,000.
  if (int64_t{5} * component.pixels >= scale.PagePixels(CountInk(own))) {
    // Narrow slits are bridged before the holes are filled, because white that reaches the outside
    // through a slit is no hole and would stay open.
    area.shape = FillHoles(FillGapsH(own, scale.MaskXDpi() / 16), FillMode::kEightConnected);
  }
  return area;
}

// Of about 3/8 inch each way, as a frame has.
bool HasLargeWhiteHole(const DarkArea& area, View quarterWhite) {
  const Mask white =
      Crop(quarterWhite, area.x / 2, area.y / 2, (area.width + 1) / 2, (area.height + 1) / 2) & Reduce2(area.shape);
  // The hole must hold a whole box. At 150 dpi in the mask the box is 9 * 75 / 24 = 28 pixels
  // wide, at half the mask's resolution.
  return HasInk(ErodeBox(white, 9 * (area.scale.MaskXDpi() / 2) / 24, 9 * (area.scale.MaskYDpi() / 2) / 24));
}

// Two ratios decide. The shape must fill nine tenths of its own outline with gaps of up to an inch
// closed, so a hull of 10,000 needs 9,000. Then 56 percent of the page pixels under it must be
// black: 20,160 for 9,000 mask pixels of four page pixels each.
bool IsCompactAndDark(const DarkArea& area) {
  const PageScale& scale = area.scale;
  const int64_t size = CountInk(area.shape);
  const int64_t hullSize = CountInk(FillGapsH(FillGapsV(area.shape, scale.MaskYDpi()), scale.MaskXDpi()));
  if (hullSize == 0 || 90 * hullSize > 100 * size) return false;
  const RunsOf runs(area.shape);
  const int64_t ink = Bmp_CountUnderRunList(&runs, area.page, -(area.x << scale.xShift), -(area.y << scale.yShift),
                                            scale.xShift, scale.yShift);
  return 100 * ink >= 56 * scale.PagePixels(size);
}

// --- The white components inside a candidate ---

struct SpeckPlotter {
  const DarkArea& area;
  Bitmap& specks;
};

// Plots the specks and drops them, and thin slivers too.
bool Seg_PlotScaledPixel(const CcrRecord& component, const IpRunNode*, void* context) {
  // At 300 dpi a component under 9 pixels each way is a speck. One of 100 by 6 is a sliver, longer
  // than 15 * 6 = 90 and thinner than 30, while 40 by 4 stays.
  constexpr int kMaxElongation = 15;
  const auto& [area, specks] = *static_cast<SpeckPlotter*>(context);
  if (component.width < area.scale.xDpi / 32 && component.height < area.scale.yDpi / 32) {
    Ccr_PlotSeed(component, area.Placement(), specks);
    return false;
  }
  const auto [thickness, length] = std::minmax(component.width, component.height);
  return length <= kMaxElongation * thickness || thickness >= std::min(area.scale.xDpi, area.scale.yDpi) / 10;
}

// Heights are uneven when their root mean square deviation from the median exceeds 0.6 of it, gaps
// when the median gap exceeds 1.5 times the height times the number of members. For four members
// 20 high the limits are 12 and 120. The chain needs at least two members, since the middle gap is
// read without asking whether there is one.
bool IsUneven(const FittedChain& chain) {
  const int64_t count = std::ssize(chain.members);
  const int64_t height = chain.medianHeight;
  int64_t squaredDeviations = 0;
  PoolVector<int> gaps;
  const CcrRecord* previous = nullptr;
  for (const int member : chain.members) {
    const CcrRecord& record = *chain.records[member];
    squaredDeviations += (record.height - height) * (record.height - height);
    if (previous != nullptr) gaps.push_back(record.x - previous->Right() - (gaps.empty() ? 0 : 1));
    previous = &record;
  }
  std::sort(gaps.begin(), gaps.end(), Ccr_CompareInt32);
  return 25 * squaredDeviations > 9 * count * height * height || 2 * gaps[gaps.size() / 2] > 3 * count * height;
}

// A letter has few strokes to a row, so an average of eight runs or more in each row rules it out,
// and so does any large component inside it.
bool LooksLikeLetter(const FittedChain& chain, int member, const PageScale& scale) {
  const auto isLarge = [&](int inner) {
    return chain.records[inner]->height > scale.yDpi / 10 || chain.records[inner]->width > scale.xDpi / 10;
  };
  return chain.records[member]->runs < 8 * chain.records[member]->height &&
         std::ranges::none_of(chain.chains->entries[member].contained, isLarge);
}

// The context is the largest number of letters found in one chain so far.
void Seg_PictureChainCallback(const FittedChain& chain, ComponentSplit& split, void* mostLetters) {
  const PageScale scale;
  if (32 * chain.medianHeight < scale.yDpi) return;
  const bool uneven = IsUneven(chain);
  PoolVector<CcrRecord*> letters;
  for (const int member : chain.members) {
    (!uneven && LooksLikeLetter(chain, member, scale) ? letters : split.other).push_back(chain.records[member]);
  }
  PoolVector<CcrRecord*>& list = letters.size() > 1 ? split.text : split.other;
  list.insert(list.end(), letters.begin(), letters.end());
  size_t& most = *static_cast<size_t*>(mostLetters);
  most = std::max(most, letters.size());
}

struct WhiteText {
  ComponentSplit components;
  int weight = 100;  // How far the text list is to be trusted, in percent.
  // An area in mask pixels, not a number of specks. It stays 0 after the profile search.
  int specks = 0;
};

std::optional<WhiteText> FindTextByChains(const DarkArea& area, CcrRecords components, int specks) {
  constexpr size_t kShortestWord = 4;
  size_t mostLetters = 0;
  ComponentSplit split =
      Ccr_ClassifyChains(area.scale.xDpi, area.scale.yDpi, components, Seg_PictureChainCallback, &mostLetters);
  // One chain must reach four letters by itself. Chains of three and two are refused, but beside a
  // chain of four they count as text too.
  if (mostLetters < kShortestWord) return std::nullopt;
  return WhiteText{.components = std::move(split), .specks = specks};
}

std::optional<WhiteText> FindTextByProfile(const DarkArea& area, CcrRecords components) {
  const PageScale& scale = area.scale;
  const ProfileArea box = {.left = area.x << scale.xShift,
                           .right = (area.x + area.width) << scale.xShift,
                           .top = area.y << scale.yShift,
                           .bottom = (area.y + area.height) << scale.yShift};
  const std::optional<ProfileContrast> profile = Ccr_ProfileContrast(components, box, scale.xDpi, scale.yDpi);
  if (!profile || (profile->contrast < 35 && profile->variation < 80)) return std::nullopt;
  return WhiteText{.components = {{components.begin(), components.end()}, {}}, .weight = profile->variation};
}

// The white area is taken in whole square inches, rounded down. At 12 of them more than 480
// components are too many; beyond 1000 components the area no longer matters.
bool AreTooManyToLink(int64_t components, View whiteParts, const PageScale& scale) {
  const int64_t whiteArea = scale.PagePixels(int64_t{4} * CountInk(Close(Reduce2(whiteParts), FixedSel::kBox6x6)));
  const int64_t squareInches = whiteArea / (int64_t{scale.xDpi} * scale.yDpi);
  return components > 1000 || (squareInches >= 11 && components > 200 && components > 40 * squareInches);
}

// --- The verdict ---

// The area's own ink, holes filled, in percent of the same with its notches up to `length` filled too.
int Seg_LineAreaRatio(const DarkArea& area, int length) {
  const int xShift = area.scale.xShift;
  const int yShift = area.scale.yShift;
  const Mask ink = Crop(area.page, area.x << xShift, area.y << yShift, area.width << xShift, area.height << yShift);
  if (ink) Bmp_ExpandCombine(*ink, area.shape.get(), xShift, yShift, false, Bmp_RowAnd);
  const Mask filled = FillHoles(ink, FillMode::kEightConnected);
  // A solid panel gains little when its notches are filled, separate letters gain much: 8,600
  // pixels that grow to 10,000 give 86. The floor of 1 keeps an empty area from dividing by zero.
  return static_cast<int>(int64_t{100} * CountInk(filled) / std::max(CountInk(FillGapsH(filled, length)), 1));
}

bool TextOutweighsTheRest(const DarkArea& area, const WhiteText& text, View whiteParts) {
  const PageScale& scale = area.scale;
  // The white parts are cut to the area already: they are painted whole.
  const PaintedSplit painted = Ccr_PaintSeededLists(text.components, area.Placement(), whiteParts, nullptr,
                                                    std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
  // Bridging an eighth of an inch melts the letters of a line into a bar, so that lines are
  // weighed and not strokes. The erosion then removes what is too low for a line.
  const auto lineArea = [&](View mask) -> int64_t {
    return CountInk(ErodeV(FillGapsH(mask, scale.MaskXDpi() / 8), 3));
  };

  const Rect box = Bmp_BlackBox(*area.shape);
  const int64_t halfPerimeter =
      (int64_t{box.Height()} << scale.yShift) * scale.xDpi + (int64_t{box.Width()} << scale.xShift) * scale.yDpi;
  // This is the harmonic mean of the box's sides in whole inches. A box of 6 by 2 inches gives 24
  // / 8 = 3 and counts the rest fivefold; 6 by half an inch gives 0 and counts it twice.
  const int64_t inches = 2 * scale.PagePixels(box.Area()) / halfPerimeter;
  const int64_t rest = lineArea(painted.other) * std::min<int64_t>(inches + 2, 5) + text.specks / 8;
  return lineArea(painted.text) * text.weight > 100 * rest;
}

// So low and short that it may be a word in heavy type, whose counters have passed for white letters.
bool MayBeBoldWord(const DarkArea& area, const WhiteText& text) {
  const PageScale& scale = area.scale;
  const Rect box = Bmp_BlackBox(*area.shape);
  return text.components.text.size() < 20 && box.Width() < 3 * scale.MaskXDpi() &&
         10 * scale.MaskYDpi() > 27 * box.Height() && scale.xDpi < 1000 && scale.yDpi < 1000;
}

// Keeps the white paper on either side of an area out of it.
Mask Seg_ErodeH5(View shape) { return ErodeH(shape, 5); }

bool Seg_VerifyPictureCandidate(const DarkArea& area, View notSolid) {
  const PageScale& scale = area.scale;
  const Mask interior = Seg_ErodeH5(area.shape);
  const Mask whiteParts = interior & Crop(notSolid, area.x, area.y, area.width, area.height);
  const Mask specks = BlankLike(area.shape);
  if (!specks) return false;
  SpeckPlotter plotter = {area, *specks};
  // The filter plots the specks while the records are built, so their area may be counted only
  // afterwards. The text lists point into this set, which has to outlive them.
  const OwnedCcrSet set(Ccr_BuildRecords(
      area.page, RunsOf(interior),
      {.xShift = scale.xShift, .yShift = scale.yShift, .xOffset = area.x, .rowOffset = area.y, .whiteRuns = true},
      {.filter = Seg_PlotScaledPixel, .filterContext = &plotter}));
  Eng_CheckAbort();
  const PoolVector<CcrRecord*> components = Ccr_GetRecordArray(set.get());
  if (components.empty()) return false;

  const std::optional<WhiteText> text = AreTooManyToLink(std::ssize(components), whiteParts, scale)
                                            ? FindTextByProfile(area, components)
                                            : FindTextByChains(area, components, CountInk(specks));
  if (!text || !TextOutweighsTheRest(area, *text, whiteParts)) return false;
  // Only a possible bold word has to prove itself a solid panel. The notch length is two thirds of
  // the area's width up to a third of an inch: at 300 dpi, 120 page pixels give 80, and from 150
  // on it stays at 100.
  return !MayBeBoldWord(area, *text) ||
         Seg_LineAreaRatio(area, std::min(2 * (area.width << scale.xShift) / 3, scale.xDpi / 3)) >= 86;
}

bool Seg_AddPictureCandidate(const DarkArea& area, View notSolid, Bitmap& pictureMask) {
  if (!Seg_VerifyPictureCandidate(area, notSolid)) return false;
  // The shape is padded to multiples of 32, so the copy goes by the box. OR keeps an earlier area
  // whose box overlaps this one.
  Bmp_BlitRect(*area.shape, 0, 0, area.width, area.height, pictureMask, area.x, area.y, BlitOp::kOr);
  return true;
}

}  // namespace

bool Seg_DetectPictureMask(const Bitmap& page, PageImageSet& images, const Bitmap& halfInk, const Bitmap* zones) {
  const PageScale scale;
  const Mask darkContent = FindDarkContent(images, halfInk, zones, scale);
  const OwnedCcrSet components(Ccr_BuildRecords(
      page, RunsOf(darkContent),
      {.xShift = scale.xShift, .yShift = scale.yShift, .minWidth = 2 * scale.xDpi / 3, .minHeight = scale.yDpi / 10},
      {.eightConnected = false}));
  Eng_CheckAbort();

  const Mask notSolid = ~Reduce2(images.workImageThin, 4);
  const Mask quarterWhite = ~Reduce4(images.workImageThin);
  bool found = false;
  for (const CcrRecord* const component : Ccr_GetRecordArray(components.get())) {
    Eng_TickCheckAbort();
    const DarkArea area = OutlineArea(*component, darkContent, page);
    // The ink test has to come first: the shape may be null, and the later steps dereference it.
    if (!HasInk(area.shape) || HasLargeWhiteHole(area, quarterWhite) || !IsCompactAndDark(area)) continue;
    found |= Seg_AddPictureCandidate(area, notSolid, *images.pictureMask);
  }
  return found;
}

}  // namespace lumorix
