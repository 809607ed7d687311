/*
 * Decides whether a candidate area is text, a picture, a drop capital or nothing of use.
 * Seg_ClassifyCandidate settles the cheap cases on the masks, then labels the page's components
 * under the area and sorts them into letters and others. Few letters are linked into chains and
 * compared by the area they cover; many are judged by the profile of their lines. The steps fill
 * one shared Candidate as they go, so labelling, sorting and classifying must keep this order.
 * Masks and page differ in scale, and the shifts of PageScale lead from one to the other.
 */
#include "engine/page/candidate_classes.h"

#include <algorithm>

#include "engine/core/interaction.h"
#include "engine/core/pool_allocator.h"
#include "engine/page/component_profiles.h"
#include "engine/page/page_scale.h"
#include "engine/page/seeded_painting.h"
#include "engine/page/white_space.h"

namespace lumorix {
namespace {

using namespace morph;

// Seg_ClassifyCandidate fills the first members by position, and Seg_TouchesBlockCorner unpacks
// all of them by position, so a new or moved member has to be followed up in both.
struct Candidate {
  const SeparationEvidence& evidence;
  PageScale scale;
  int x = 0;  // The box, in mask pixels without the margins.
  int y = 0;
  int width = 0;
  int height = 0;
  int pixels = 0;

  ComponentSplit components = {};  // Of the page, by whether their size suits a letter.
  PixelSums ink = {};
  int tallLetters = 0;
  int specks = 0;
};

// The window is the area's box, not the whole mask: a page of many candidates would otherwise be read once for each.
OwnedCcrSet LabelPageUnder(const CcrRecord& area, Candidate& candidate) {
  const PageScale& scale = candidate.scale;
  const Mask window(Bmp_Create(area.width, area.height));
  if (window) Ccr_PaintRecord(area, *window, true);
  const Mask rules = Crop(candidate.evidence.rules, candidate.x, candidate.y, area.width, area.height);
  // The limits are a third of the smallest text size, a point being 1/72 inch: at 300 dpi and 6
  // points, 300 * 6 / 216 = 8 pixels.
  SmallComponentFilter specks = {scale.xDpi * Seg_SmallestTextPoints() / 216,
                                 scale.yDpi * Seg_SmallestTextPoints() / 216};
  OwnedCcrSet set(Ccr_BuildRecords(
      candidate.evidence.page, RunsOf(window - rules),
      {.xShift = scale.xShift, .yShift = scale.yShift, .xOffset = candidate.x, .rowOffset = candidate.y},
      {.filter = Seg_DropSmallComponent, .filterContext = &specks}));
  // The filter counts while the records are built, so the number is complete only here.
  candidate.specks = specks.dropped;
  return set;
}

bool HasSizeOfLetter(const CcrRecord& component, const PageScale& scale) {
  constexpr int kMaxElongation = 20;
  // Multiplying each side by the resolution of the other axis compares true lengths without
  // division. At 200 by 100 dpi a component 40 wide and 20 high is square: both products are 4000.
  const int64_t width = int64_t{component.width} * scale.yDpi;
  const int64_t height = int64_t{component.height} * scale.xDpi;
  return component.height <= scale.xDpi * Seg_LargestTextPoints() / 72 && width <= kMaxElongation * height &&
         height <= kMaxElongation * width;
}

void SortBySize(const CcrSet* set, Candidate& candidate) {
  for (CcrRecord* const component : Ccr_GetRecordArray(set)) {
    const bool isLetter = HasSizeOfLetter(*component, candidate.scale);
    (isLetter ? candidate.components.text : candidate.components.other).push_back(component);
    // Tall means more than a quarter inch, so above 75 pixels at 300 dpi.
    if (isLetter && component->height > candidate.scale.yDpi / 4) ++candidate.tallLetters;
  }
  candidate.ink = Ccr_SumPixels(candidate.components);
}

// Few enough letters, in all and to the square inch, to be linked into chains.
bool HasFewLetters(const Candidate& candidate) {
  const auto hundredthsOfSquareInch = [&](int64_t pixels) {
    return pixels * 400 / std::max<int64_t>(int64_t{candidate.scale.workingXDpi} * candidate.scale.workingYDpi, 1);
  };
  const int64_t letters = std::ssize(candidate.components.text);
  const bool sparse = 100 * letters <= 80 * hundredthsOfSquareInch(candidate.pixels) &&
                      100 * letters <= 50 * hundredthsOfSquareInch(int64_t{candidate.width} * candidate.height);
  return letters <= 50 || (letters <= 1000 && sparse);
}

bool ProfileShowsTextLines(const Candidate& candidate) {
  const PageScale& scale = candidate.scale;
  // The components are in page pixels, so the box is shifted up from mask pixels: with a shift of
  // 1, x 100 becomes 200.
  const ProfileArea area = {.left = candidate.x << scale.xShift,
                            .right = (candidate.x + candidate.width) << scale.xShift,
                            .top = candidate.y << scale.yShift,
                            .bottom = (candidate.y + candidate.height) << scale.yShift};
  const auto [variation, contrast] =
      Ccr_ProfileContrast(candidate.components.text, area, scale.xDpi, scale.yDpi).value_or(ProfileContrast{});
  // A clear profile is not enough where other ink prevails. Variation 80 and contrast 20 weigh the
  // letters' ink by 120 against 100: 900 pixels beat 1000 others, 800 do not.
  return (variation > 70 || contrast > 33) &&
         (variation + int64_t{2} * contrast) * candidate.ink.text > 100 * candidate.ink.other;
}

void Seg_KeepTallRecords(PoolVector<CcrRecord*>& records, int minHeight) {
  std::erase_if(records, [&](const CcrRecord* record) { return record->height <= minHeight; });
}

// Text runs past a drop capital on its right and below it, or ends with it on its left and above.
bool Seg_TouchesBlockCorner(const Candidate& candidate) {
  const auto& [evidence, scale, x, y, width, height, pixels, components, ink, tallLetters, specks] = candidate;
  if (components.text.size() + components.other.size() > 3 || tallLetters < 1 || tallLetters > 2) return false;
  if (height >= scale.workingYDpi * Seg_LargestTextPoints() / 144) return false;
  if (width >= scale.workingXDpi * Seg_LargestTextPoints() / 144) return false;

  const Bitmap& blocks = evidence.textBlocks;
  const int reachX = scale.workingXDpi / 16;
  const int reachY = scale.workingYDpi / 16;
  const auto beside = [&](int left) { return CountInkInBox(blocks, left, candidate.y, reachX, candidate.height) > 0; };
  const auto across = [&](int top) { return CountInkInBox(blocks, candidate.x, top, candidate.width, reachY) > 0; };
  // Keeps the strip inside the mask for a candidate at its right edge: with a width of 1200 and a
  // reach of 9, it starts at 1190 at the latest.
  return (beside(std::min(blocks.width - reachX - 1, x + width)) &&
          across(std::min(blocks.height - reachY - 1, y + height))) ||
         (beside(x - reachX) && across(y - reachY));
}

// How far beside the painted lists the covered area looks, in mask pixels: the closing of the halved masks. Above
// and below it looks no farther than the lists' own boxes, as gaps at the edges are left open.
int CoverageReach(const PageScale& scale) { return 4 * (scale.workingXDpi / 8) + 8; }

CandidateClass Seg_CompareTextArea(const PaintedSplit& painted, const PageScale& scale, bool small) {
  // Halving, closing and filling turn loose letters into the patches they cover, so the comparison
  // is of areas and not of ink.
  const auto coveredArea = [&](View mask) {
    return CountInk(FillGapsV(CloseH(Reduce2(mask), scale.workingXDpi / 8), scale.workingYDpi / 8));
  };
  const int textWeight = small ? 3 : 1;
  // A tie goes to the picture. In a small candidate the text counts three times.
  return textWeight * coveredArea(painted.text) > coveredArea(painted.other) ? CandidateClass::kText
                                                                             : CandidateClass::kPicture;
}

CandidateClass ClassifyByChains(const Candidate& candidate) {
  if (Seg_TouchesBlockCorner(candidate)) return CandidateClass::kDropCapital;
  const PageScale& scale = candidate.scale;
  std::optional<ComponentSplit> split = Seg_SplitTextComponents(scale.xDpi, scale.yDpi, candidate.components.text);
  if (!split) return CandidateClass::kText;
  // Components that are no letters never entered the split. Without them here, a picture's large
  // parts would be missing from the comparison.
  split->other.insert(split->other.begin(), candidate.components.other.begin(), candidate.components.other.end());
  const PaintedSplit painted =
      Ccr_PaintSeededLists(*split, {.xShift = scale.xShift, .yShift = scale.yShift}, candidate.evidence.content,
                           candidate.evidence.rules, CoverageReach(scale), 0);
  // Small is under one and a half inches wide and under three quarters high: at a working
  // resolution of 150, at most 224 by 112 mask pixels.
  const bool small = 2 * candidate.width < 3 * scale.workingXDpi && 4 * candidate.height < 3 * scale.workingYDpi;
  return Seg_CompareTextArea(painted, scale, small);
}

CandidateClass ClassifyComponents(Candidate& candidate) {
  PoolVector<CcrRecord*>& letters = candidate.components.text;
  // Dropped specks are in neither list, so an area with nothing else counts as empty.
  if (letters.empty()) return candidate.components.other.empty() ? CandidateClass::kEmpty : CandidateClass::kPicture;
  if (HasFewLetters(candidate)) return ClassifyByChains(candidate);
  if (ProfileShowsTextLines(candidate)) return CandidateClass::kText;
  // The second attempt needs more than one speck for every two letters: 1000 letters call for at
  // least 501.
  if (2 * candidate.specks <= std::ssize(letters)) return CandidateClass::kPicture;

  // So many specks may be a tint behind text, whose larger dots have passed for letters.
  Seg_KeepTallRecords(letters, candidate.scale.yDpi / 32);
  if (HasFewLetters(candidate)) return ClassifyByChains(candidate);
  return ProfileShowsTextLines(candidate) ? CandidateClass::kText : CandidateClass::kPicture;
}

}  // namespace

CandidateClass Seg_ClassifyCandidate(const CcrRecord& area, const SeparationEvidence& evidence) {
  Candidate candidate = {evidence,    PageScale{}, area.x - kStandardMargin, area.y - kStandardMargin, area.width,
                         area.height, area.pixels};
  // A side under a third of an inch is too small: at a working resolution of 150, 49 mask pixels
  // are and 50 are not.
  if (3 * area.width < candidate.scale.workingXDpi || 3 * area.height < candidate.scale.workingYDpi) {
    return CandidateClass::kTooSmall;
  }
  const auto inBox = [&](const Bitmap& mask) {
    return CountInkInBox(mask, candidate.x, candidate.y, area.width, area.height);
  };
  // With 400 candidate pixels in the box against 900 of text blocks, 800 < 900 ends it here,
  // before the costlier labelling.
  if (2 * inBox(evidence.candidates) < inBox(evidence.textBlocks)) return CandidateClass::kMostlyBlocks;

  // The lists in `candidate` only point to the records of this set, which must therefore live
  // until the classification is done.
  const OwnedCcrSet components = LabelPageUnder(area, candidate);
  Eng_CheckAbort();
  SortBySize(components.get(), candidate);
  return ClassifyComponents(candidate);
}

// True keeps a component. Reaching either limit is enough, so a thin stroke 2 by 40 stays under
// limits of 8. `filter` has to point to a SmallComponentFilter, as the cast cannot check it.
bool Seg_DropSmallComponent(const CcrRecord& component, const IpRunNode*, void* filter) {
  SmallComponentFilter& small = *static_cast<SmallComponentFilter*>(filter);
  if (component.width >= small.widthLimit || component.height >= small.heightLimit) return true;
  ++small.dropped;
  small.droppedPixels += component.pixels;
  return false;
}

}  // namespace lumorix
