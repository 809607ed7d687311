/*
 * Divides a page into bands from top to bottom and gives its texts the index of their band.
 * LA_FindSections first merges the rows of text, pictures and column rulings into intervals and
 * cuts them at isolated lines, then assigns the texts, and finally joins neighbouring sections
 * whose columns go on. Section indexes, neighbour links and SectionShapes depend on one another,
 * so links and counts are renewed after the indexes change. The stacking queries at the end read
 * those indexes and links and need them in place.
 */
#include "engine/layout/sections.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "engine/core/pool_allocator.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/line_pitch.h"
#include "engine/layout/region_geometry.h"
#include "engine/layout/stacking.h"
#include "engine/layout/text_merging.h"

namespace lumorix {
namespace {

// --- Bands of rows ---

struct Interval {
  int top;
  int bottom;
};
using Intervals = PoolVector<Interval>;  // From the top down.

// Rows closer than this belong to one section: a little less than the pitch of the body text.
int SectionTolerance(const LAPage& page) {
  PoolVector<float> pitches;
  PoolVector<float> weights;
  for (const LATextRgn* text : page.regions.Texts()) {
    if (text->textType != LATextType::kBody) continue;
    // The median is weighted by lines, so long blocks outweigh short ones. A block 400 high with
    // 10 lines gives a pitch of 40, and a median of 40 gives a tolerance of 34.
    pitches.push_back(static_cast<float>(text->Height()) / static_cast<float>(text->lineCount));
    weights.push_back(static_cast<float>(text->lineCount));
  }
  return static_cast<int>(LA_WeightedMedian(pitches, weights) * 0.85);
}

// Keeps the list sorted, with gaps wider than the tolerance. All intervals within reach of the box
// are replaced by one: with a tolerance of 34, a box from 130 to 270 joins 0 to 100 and 300 to 400
// into 0 to 400, as 134 reaches 130 and 304 reaches 300.
void LA_AddSectionInterval(Intervals& intervals, const LABox& box, int tolerance) {
  const auto first = std::find_if(intervals.begin(), intervals.end(),
                                  [&](const Interval& interval) { return interval.bottom + tolerance >= box.top; });
  Interval merged = {box.top, box.bottom};
  auto last = first;
  for (; last != intervals.end() && box.bottom + tolerance >= last->top; ++last) {
    merged = {std::min(merged.top, last->top), std::max(merged.bottom, last->bottom)};
  }
  intervals.insert(intervals.erase(first, last), merged);
}

bool ShapesSections(const LATextRgn& text) {
  return (text.IsPlainText() || text.IsCaptionOrNonBody()) && !text.rightEdgeStrip;
}

// A line between columns holds them together where both happen to have a gap.
bool IsColumnRuling(const LAPage& page, const LAVRulingRgn& ruling) {
  const int centre = (page.stats.TextLeft() + page.stats.TextRight()) / 2;
  const int reach = page.stats.TextWidth() * 33 / 100;
  return !ruling.widePairId && ruling.Height() >= 64 && ruling.left >= centre - reach && ruling.right <= centre + reach;
}

bool SharesRows(const LABox& box, int top, int bottom) { return std::min(box.bottom, bottom) > std::max(box.top, top); }

bool LA_IsIsolatedLine(const LAPage& page, const LATextRgn& line) {
  if (line.lineCount != 1 || line.right - line.left < 75) return false;
  const auto isBeside = [&](const LARgn* other) {
    return other != &line && SharesRows(*other, line.top - 2, line.bottom + 2);
  };
  const auto& texts = page.regions.Texts();
  const PoolVector<LAPicRgn*> pictures = page.regions.Pictures();
  return std::none_of(texts.begin(), texts.end(), isBeside) && std::none_of(pictures.begin(), pictures.end(), isBeside);
}

// A line from 180 to 200 turns an interval from 0 to 400 into 0 to 179, 180 to 200 and 201 to 400.
// Where the line reaches an end of the interval, no part is made on that side. A line that no
// single interval holds changes nothing.
void LA_SplitInterval(Intervals& intervals, const LABox& line) {
  auto holder = std::find_if(intervals.begin(), intervals.end(), [&](const Interval& interval) {
    return interval.top <= line.top && interval.bottom >= line.bottom;
  });
  if (holder == intervals.end()) return;
  const Interval whole = *holder;
  *holder = {line.top, line.bottom};
  // The part below goes in first, and the holder is taken anew from the insertion, since inserting
  // can move the elements and leave the old iterator invalid.
  if (whole.bottom > line.bottom) holder = intervals.insert(holder + 1, {line.bottom + 1, whole.bottom}) - 1;
  if (whole.top < line.top) intervals.insert(holder, {whole.top, line.top - 1});
}

void LA_SplitAtIsolatedLines(const LAPage& page, Intervals& intervals) {
  for (const LATextRgn* text : page.regions.Texts()) {
    if (ShapesSections(*text) && LA_IsIsolatedLine(page, *text)) LA_SplitInterval(intervals, *text);
  }
}

Intervals LA_CollectSectionIntervals(const LAPage& page, int tolerance) {
  Intervals intervals;
  for (const LATextRgn* text : page.regions.Texts()) {
    if (ShapesSections(*text)) LA_AddSectionInterval(intervals, *text, tolerance);
  }
  for (const LAPicRgn* picture : page.regions.Pictures()) {
    if (!LA_IsTallPicture(page, *picture)) LA_AddSectionInterval(intervals, *picture, tolerance);
  }
  for (const LAVRulingRgn* ruling : page.regions.VRulings()) {
    if (IsColumnRuling(page, *ruling)) LA_AddSectionInterval(intervals, *ruling, tolerance);
  }
  // Plain text and captions that were passed over above count after all when nothing else shaped a
  // section, so a page with such text has at least one interval.
  if (intervals.empty()) {
    for (const LATextRgn* text : page.regions.Texts()) {
      if (text->IsPlainText() || text->textType == LATextType::kCaption) {
        LA_AddSectionInterval(intervals, *text, tolerance);
      }
    }
  }
  // The cuts come last: the parts lie one row apart, and adding another box within the tolerance
  // would merge them again.
  LA_SplitAtIsolatedLines(page, intervals);
  return intervals;
}

// --- The edges of a section ---

enum class Edge { kTop, kBottom };

// The wide text with which the section's columns begin or end.
RgnIdList ColumnEnds(const LAPage& page, int section, Edge edge) {
  return LA_CollectTexts(page, [&](const LATextRgn& text) {
    if (text.sectionIndex != section || !text.IsPlainText() || !text.wide || !text.neighbours) return false;
    return (edge == Edge::kTop ? text.neighbours->CountWideAbove() : text.neighbours->CountWideBelow()) == 0;
  });
}

// Any text of the section with nothing stacked on that side.
PoolVector<LATextRgn*> OpenRegions(const LAPage& page, int section, Edge edge) {
  const auto isOpen = [&](const LATextRgn& text) {
    // Only texts outside tables: a table member is known by its absorbed flag, the only one that could mark it.
    if (text.sectionIndex != section || !text.neighbours || text.IsAbsorbed()) return false;
    return (edge == Edge::kTop ? text.neighbours->AboveCount() : text.neighbours->BelowCount()) == 0;
  };
  return LA_CollectTexts(page, isOpen).Regions();
}

const LATextRgn* Topmost(const PoolVector<LATextRgn*>& regions) {
  const auto found = std::min_element(regions.begin(), regions.end(), [](auto* a, auto* b) { return a->top < b->top; });
  return found == regions.end() ? nullptr : *found;
}

const LATextRgn* Lowest(const PoolVector<LATextRgn*>& regions) {
  const auto found =
      std::max_element(regions.begin(), regions.end(), [](auto* a, auto* b) { return a->bottom < b->bottom; });
  return found == regions.end() ? nullptr : *found;
}

// Of the section's text with nothing stacked above it, or below it; null when there is none.
const LATextRgn* LA_TopmostWithoutAbove(const LAPage& page, int section) {
  return Topmost(OpenRegions(page, section, Edge::kTop));
}

const LATextRgn* LA_LowestWithoutAbove(const LAPage& page, int section) {
  return Lowest(OpenRegions(page, section, Edge::kTop));
}

const LATextRgn* LA_TopmostWithoutBelow(const LAPage& page, int section) {
  return Topmost(OpenRegions(page, section, Edge::kBottom));
}

const LATextRgn* LA_LowestWithoutBelow(const LAPage& page, int section) {
  return Lowest(OpenRegions(page, section, Edge::kBottom));
}

// For the last section there is no text with the next index, so the lower text is null and the
// answer is false.
bool NextSectionStacksUnder(LAPage& page, int section, const LATextRgn* upper) {
  const LATextRgn* lower = LA_TopmostWithoutAbove(page, section + 1);
  return upper != nullptr && lower != nullptr && LA_IsStackedSimple(*upper, *lower, true) &&
         LA_IsStacked(page, *upper, *lower, {.useSecond = true, .useFreeRulings = true});
}

struct SectionShape {
  int columnsAtTop = 0;
  int columnsAtBottom = 0;
  bool hasTable = false;
};
using SectionShapes = PoolVector<SectionShape>;

void CountColumnEnds(const LAPage& page, int section, SectionShape& shape) {
  shape.columnsAtTop = ColumnEnds(page, section, Edge::kTop).Count();
  shape.columnsAtBottom = ColumnEnds(page, section, Edge::kBottom).Count();
}

SectionShapes LA_AssignSections(LAPage& page, const Intervals& intervals) {
  page.sectionCount = static_cast<int>(intervals.size());
  SectionShapes shapes(intervals.size());
  for (LATextRgn* text : page.regions.Texts()) {
    if (!text->IsTextLike() && text->textType != LATextType::kCaption) continue;
    // The bottom edge decides: with bands ending at 179, 200 and 400, a text whose bottom is 195
    // goes to index 1 even if it starts above row 180. Text below the last band joins the last
    // one.
    int section = 0;
    while (section < page.sectionCount && text->bottom > intervals[section].bottom) ++section;
    text->sectionIndex = std::min(section, page.sectionCount - 1);
    const bool isWideTable = text->IsPlainText() && text->wide && text->textType == LATextType::kTable;
    // The index is valid here: a page with plain text has at least one interval, so the section
    // count cannot be zero.
    if (isWideTable) shapes[text->sectionIndex].hasTable = true;
  }
  LA_LinkNeighbours(page);
  for (int section = 0; section < page.sectionCount; ++section) CountColumnEnds(page, section, shapes[section]);
  return shapes;
}

// --- Joining ---

constexpr int kEdgeSlack = 71;
using Row = std::span<LATextRgn* const>;  // From left to right.

// The ruling must lie within the joint width of both sections' plain text and near the boundary.
// With the upper text ending at 500, the lower starting at 540 and a tolerance of 34, its bottom
// must be from 466 to 574. Rulings in a frame do not count.
bool LA_HasRulingBetweenSections(const LAPage& page, int section, int tolerance) {
  int upperBottom = 0;
  int lowerTop = kLayoutUnset;
  int left = kLayoutUnset;
  int right = 0;
  for (const LATextRgn* text : page.regions.Texts()) {
    if (!text->IsPlainText()) continue;
    if (text->sectionIndex == section) {
      upperBottom = std::max(upperBottom, text->bottom);
    } else if (text->sectionIndex == section + 1) {
      lowerTop = std::min(lowerTop, text->top);
    } else {
      continue;
    }
    left = std::min(left, text->left);
    right = std::max(right, text->right);
  }
  const auto& rulings = page.regions.HRulings();
  return std::any_of(rulings.begin(), rulings.end(), [&](const LAHRulingRgn* ruling) {
    return !ruling->InFrame() && ruling->bottom >= upperBottom - tolerance && ruling->bottom <= lowerTop + tolerance &&
           ruling->left >= left && ruling->right <= right;
  });
}

RgnIdList LA_CollectSectionEdges(const LAPage& page, int section, Edge edge) {
  RgnIdList ends = ColumnEnds(page, section, edge);
  ends.Truncate(10);
  LA_OrderByLeft(ends);
  return ends;
}

// Drops the leading columns of the row that starts further left, until both start with the same one.
bool LA_ListsStartAligned(Row& a, Row& b) {
  // Both rows must have a first element, which LA_SectionsContinue checks. With left edges 100,
  // 500 and 900 against a row starting at 520, the column at 100 is dropped, since 171 is less
  // than 520, and the one at 500 is the match.
  if (std::abs(a[0]->left - b[0]->left) <= kEdgeSlack) return true;
  const bool aLeads = a[0]->left < b[0]->left;
  Row& leading = aLeads ? a : b;
  const LATextRgn& other = aLeads ? *b[0] : *a[0];
  while (!leading.empty() && leading[0]->left + kEdgeSlack < other.left) leading = leading.subspan(1);
  if (leading.empty()) return false;
  const LATextRgn& match = *leading[0];
  return std::max(match.right2, match.left2 + kEdgeSlack) >= other.right && LA_HasSimilarSpan(match, other);
}

// The rows are taken by value, so dropping leading columns does not touch the caller's lists.
// Sizes are compared after the dropping, and pairs are formed from the left, each within 71 at
// both edges.
bool LA_ListsAlignColumns(Row a, Row b) {
  if (!LA_ListsStartAligned(a, b)) return false;
  const Row shorter = a.size() <= b.size() ? a : b;
  const Row longer = a.size() <= b.size() ? b : a;
  const bool pairsAlign = std::equal(shorter.begin(), shorter.end(), longer.begin(), [](auto* one, auto* other) {
    return std::abs(one->left - other->left) <= kEdgeSlack && std::abs(one->right - other->right) <= kEdgeSlack;
  });
  return pairsAlign && (a.size() == b.size() || longer.back()->right2 <= shorter.back()->left + kEdgeSlack);
}

bool LA_SectionsContinue(LAPage& page, int section) {
  const RgnIdList uppers = LA_CollectSectionEdges(page, section, Edge::kBottom);
  const RgnIdList lowers = LA_CollectSectionEdges(page, section + 1, Edge::kTop);
  // Equal counts join only for one or two columns that stack in pairs; three or more on both sides
  // stay apart. Unequal counts are compared by their column edges.
  if (uppers.Count() == lowers.Count()) return uppers.Count() < 3 && LA_ListsStackPairwise(page, uppers, lowers);
  return !uppers.IsEmpty() && !lowers.IsEmpty() && LA_ListsAlignColumns(uppers.Regions(), lowers.Regions());
}

// Exactly one of the section's last regions reaches down beside the first ones of the next section.
bool LA_HasSingleLowerMember(const LAPage& page, int section) {
  const LATextRgn* topmost = LA_TopmostWithoutAbove(page, section + 1);
  if (topmost == nullptr) return false;
  const int top = topmost->top;
  // Not null here: it is chosen from the same open regions as the topmost one, which is present.
  const int bottom = LA_LowestWithoutAbove(page, section + 1)->bottom;
  const PoolVector<LATextRgn*> uppers = OpenRegions(page, section, Edge::kBottom);
  return std::count_if(uppers.begin(), uppers.end(), [&](auto* upper) { return SharesRows(*upper, top, bottom); }) == 1;
}

// The order of the rules matters. Tables are tested before the single-column rule, so a section
// with a table and one column at the boundary stays apart even from a single column. Rulings are
// looked for only where at least one side has several columns.
bool ShouldJoinNext(LAPage& page, int section, const SectionShapes& shapes, int tolerance) {
  const int columnsAbove = shapes[section].columnsAtBottom;
  const int columnsBelow = shapes[section + 1].columnsAtTop;
  if (columnsAbove == 0 || columnsBelow == 0) return true;
  const bool tableAtBoundary =
      (shapes[section].hasTable && columnsAbove == 1) || (shapes[section + 1].hasTable && columnsBelow == 1);
  if (tableAtBoundary) return false;
  if (columnsAbove == 1 && columnsBelow == 1) return true;
  if (LA_HasRulingBetweenSections(page, section, tolerance)) return false;
  if (columnsBelow >= 2) return LA_SectionsContinue(page, section);
  // One column is left below here, and at least two above: only exactly two can join, when one of
  // them runs down beside the next section.
  return columnsAbove == 2 && LA_HasSingleLowerMember(page, section);
}

void LA_RemoveSectionBoundary(LAPage& page, int section, SectionShapes& shapes) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (text->IsPlainText() && text->sectionIndex > section) --text->sectionIndex;
  }
  LA_LinkNeighbours(page);
  CountColumnEnds(page, section, shapes[section]);
  shapes[section].hasTable = shapes[section].hasTable && shapes[section + 1].hasTable;
  // The next section's shape goes only after its table flag has been read. The vector and the
  // page's section count shrink together, so that shapes stay matched to section indexes.
  shapes.erase(shapes.begin() + section + 1);
  --page.sectionCount;
}

void LA_JoinSections(LAPage& page, SectionShapes& shapes, int tolerance) {
  // After a join the index stays, because the grown section must be tested against its new
  // neighbour.
  for (int section = 0; section < page.sectionCount - 1;) {
    if (ShouldJoinNext(page, section, shapes, tolerance)) {
      LA_RemoveSectionBoundary(page, section, shapes);
    } else {
      ++section;
    }
  }
  const auto& texts = page.regions.Texts();
  const bool hasPlainText = std::any_of(texts.begin(), texts.end(), [](auto* text) { return text->IsPlainText(); });
  if (page.sectionCount == 1 && !hasPlainText) page.sectionCount = 0;
}

}  // namespace

void LA_FindSections(LAPage& page) {
  page.sectionCount = 0;
  const int tolerance = SectionTolerance(page);
  LA_LinkNeighbours(page);
  SectionShapes shapes = LA_AssignSections(page, LA_CollectSectionIntervals(page, tolerance));
  // Blocks that the gaps between them set apart may still end in one section here.
  LA_JoinSections(page, shapes, tolerance);
}

// With last texts in two columns ending at 500 and 620, this query starts from the one ending at
// 620, while LA_UpperStacksOnLower picks by the top edge. Both compare it with the topmost open
// text of the next section.
bool LA_LowerStacksOnUpper(LAPage& page, int section) {
  return NextSectionStacksUnder(page, section, LA_LowestWithoutBelow(page, section));
}

bool LA_UpperStacksOnLower(LAPage& page, int section) {
  return NextSectionStacksUnder(page, section, LA_TopmostWithoutBelow(page, section));
}

}  // namespace lumorix
