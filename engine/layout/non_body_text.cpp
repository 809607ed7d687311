/*
 * Sets a non-body kind on text that does not belong to the running columns, working from region
 * geometry and the column records of each section. LA_TypeFramesAndFootnotes handles frames and
 * footnotes; LA_FindNonBodyText handles headings across columns, odd columns and text at the
 * column edges, then weighs the areas of the whole page. The passes look only at regions that are
 * body candidates at that moment, so their order matters. Headings typed here also carry a mark,
 * by which they are collected and merged before the columns are judged. The result tells the
 * caller whether any pass reported a hit.
 */
#include "engine/layout/non_body_text.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/pool_allocator.h"
#include "engine/layout/frames.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/region_geometry.h"
#include "engine/layout/stacking.h"
#include "engine/layout/text_merging.h"
#include "engine/layout/zone_exchange.h"

namespace lumorix {
namespace {

// Types the body text that `wanted` accepts; true when there was any.
template <typename Predicate>
bool TypeBodyText(LAPage& page, LANonBodyKind kind, Predicate wanted) {
  bool typed = false;
  for (LATextRgn* text : page.regions.Texts()) {
    if (!text->IsBodyCandidate() || !wanted(*text)) continue;
    text->SetNonBody(kind);
    // The mark is what LA_MergeMarkedHeadings collects by. typeInfo is used without a null test,
    // so SetNonBody must have left it set.
    if (kind == LANonBodyKind::kStraddlingHeading || kind == LANonBodyKind::kSpanningHeading) {
      text->typeInfo->mark = true;
    }
    typed = true;
  }
  return typed;
}

// --- Footnotes ---

bool LiesWhereFootnotesDo(const LAPageStats& stats, const LATextRgn& text) {
  // Nothing may lie below, and the text must end in the lowest quarter of the body area and start
  // in its left quarter. With a body from 1000 to 5000, the bottom must exceed 4000.
  return text.neighbours && text.neighbours->BelowCount() == 0 && text.lineCount < 7 && text.Height() <= 500 &&
         text.bottom > stats.BodyTop() + (stats.BodyBottom() - stats.BodyTop()) * 75 / 100 &&
         text.left < stats.BodyLeft() + (stats.BodyRight() - stats.BodyLeft()) * 25 / 100;
}

bool HasFootnoteRule(const LAPage& page, const LATextRgn& text) {
  // Adding 50 rounds to the nearest unit: a width of 333 asks for an overlap of 300, not 299.
  const int minOverlap = (text.Width() * 90 + 50) / 100;
  // The second limit lets a short note stand under a longer rule. With a text width of 400 and a
  // content width of 2000, the rule may be max(600, 700) = 700 long.
  const int maxLength = std::max(text.Width() * 150 / 100, page.stats.ContentWidth() * 35 / 100);
  const auto& rulings = page.regions.HRulings();
  return std::any_of(rulings.begin(), rulings.end(), [&](const LAHRulingRgn* rule) {
    // The rule may end up to 70 above the text, or overlap it with its top at most 30 below the
    // text's top.
    const bool justAbove = text.top - rule->bottom <= 70 && rule->top <= text.top + 30;
    // Edges are inclusive, hence the 1. Without a shared x the result is zero or negative.
    const int overlap = std::min(text.right, rule->right) - std::max(text.left, rule->left) + 1;
    return !rule->ClosesBox() && justAbove && text.bottom - rule->bottom <= 175 && overlap >= minOverlap &&
           rule->Width() <= maxLength;
  });
}

// --- Headings across columns ---

// Empty unless the region's section has several.
std::span<const ColumnPair> ColumnsAround(const LAPage& page, const LATextRgn& text) {
  // With an empty span the callers' loops do not run, so text in a section of one column is never
  // taken for a heading across columns. The span refers to the record's own storage and must not
  // outlive it.
  const LAColumnRecord* record = page.ColumnRecord(text.sectionIndex);
  if (record == nullptr || record->columnCount < 2) return {};
  return record->columnPairs;
}

int WidthOf(const ColumnPair& column) { return column.right - column.left + 1; }

// It reaches about equally far into the column in which it starts and the one in which it ends.
bool LA_StraddlesColumnGap(const LAPage& page, const LATextRgn& text) {
  // With columns 0 to 999 and 1100 to 2099, a text from 600 to 1499 has a start share of 40 and an
  // end share of 40, so it straddles. Columns that it crosses completely in between are passed
  // over.
  const auto isPartial = [](int percent) { return percent >= 15 && percent <= 90; };
  bool started = false;
  int startShare = 0;
  for (const ColumnPair& column : ColumnsAround(page, text)) {
    // Text that begins left of the first column or in a gap has no start share to compare.
    if (text.left < column.left && !started) return false;
    // The end is tested before the start, so a text that ends in the column where it begins fails
    // here, with started still false.
    if (text.right >= column.left && text.right <= column.right) {
      if (!started) return false;
      const int endShare = (text.right - column.left + 1) * 100 / WidthOf(column);
      if (isPartial(endShare) && std::abs(endShare - startShare) <= 20) return true;
    } else if (text.left >= column.left && text.left <= column.right) {
      started = true;
      startShare = (column.right - text.left + 1) * 100 / WidthOf(column);
      if (!isPartial(startShare)) return false;
    }
  }
  return false;
}

// Narrower blocks stand close above and below, and the one above does not plainly end a paragraph.
bool LA_HasBlocksAroundHeading(LAPage& page, const LATextRgn& heading) {
  constexpr int kClose = 200;
  if (!heading.neighbours) return false;
  const auto isBlock = [&](const LATextRgn& text) {
    // A heading 1000 wide needs blocks of at most 900.
    return text.wide && text.lineCount >= 6 && text.Width() <= heading.Width() * 90 / 100;
  };
  const PoolVector<LATextRgn*> below = heading.neighbours->belowList.Regions();
  const auto isBlockBelow = [&](auto* text) { return isBlock(*text) && text->top - heading.bottom <= kClose; };
  if (std::none_of(below.begin(), below.end(), isBlockBelow)) return false;

  // Of the close blocks above, only the one reaching furthest right is asked about its last line.
  // Any vote but kNo passes; having no such block fails.
  const LATextRgn* rightmost = nullptr;
  for (const LATextRgn* text : heading.neighbours->aboveList.Regions()) {
    if (!isBlock(*text) || heading.top - text->bottom > kClose) continue;
    if (!LA_IsStacked(page, *text, heading, {.useFreeRulings = true})) continue;
    if (rightmost == nullptr || text->right > rightmost->right) rightmost = text;
  }
  return rightmost != nullptr && rightmost->lastLineFullVote != LAVote::kNo;
}

// The first column whose right edge the text does not pass by more than the slack decides. With
// columns 0 to 999 and 1100 to 2099, a text from 0 to 2090 starts at the first and is decided at
// the second; one starting at 500 fails there, as it began at no column's left edge.
bool LA_SpansColumnsFromEdge(LAPage& page, const LATextRgn& text) {
  constexpr int kSlack = 25;
  bool started = false;
  for (const ColumnPair& column : ColumnsAround(page, text)) {
    if (text.left + kSlack < column.left && !started) return false;
    if (text.right <= column.right + kSlack) {
      return (text.left < column.left || started) && LA_HasBlocksAroundHeading(page, text);
    }
    if (std::abs(text.left - column.left) <= kSlack) started = true;
  }
  return false;
}

// The test for neighbours is also a guard for LA_FindStraddlingHeadings, which dereferences them
// right after this returns true.
bool IsWideHeading(const LAPage& page, const LATextRgn& text) {
  return text.neighbours && text.wide && text.IsHeadingLike(page.MeanSizeX5());
}

bool LA_FindStraddlingHeadings(LAPage& page) {
  return TypeBodyText(page, LANonBodyKind::kStraddlingHeading, [&](const LATextRgn& text) {
    return IsWideHeading(page, text) && text.neighbours->EitherSide() && LA_StraddlesColumnGap(page, text);
  });
}

bool LA_FindSpanningHeadings(LAPage& page) {
  return TypeBodyText(page, LANonBodyKind::kSpanningHeading, [&](const LATextRgn& text) {
    return IsWideHeading(page, text) && text.lineCount >= 2 && LA_SpansColumnsFromEdge(page, text);
  });
}

void MergeTextBetween(LAPage& page, LATextRgn& upper, const LATextRgn& lower) {
  // Taken before the loop, so that merges into the upper heading cannot widen the limit. For a
  // heading 1000 wide, text must stay narrower than 1700.
  const int headingWidth = std::max(upper.Width(), lower.Width());
  const PtrArray<LATextRgn> order = page.regions.ReadingOrder();
  for (LATextRgn* text : order) {
    // The strict comparisons also keep the two headings themselves out: neither lies below its own
    // top or above its own bottom.
    if (text->IsBodyOrHeadline() && text->top > upper.top && text->bottom < lower.bottom &&
        LA_CentreOffsetPercent(upper, *text) < 150 && text->Width() * 100 < 170 * headingWidth) {
      LA_MergeTextPair(page, upper, *text);
    }
  }
}

void LA_MergeMarkedHeadings(LAPage& page) {
  // Both kinds of marked heading end up in one list. The null test is needed because this looks at
  // all texts, not only typed ones.
  RgnIdList headings =
      LA_CollectTexts(page, [](const LATextRgn& text) { return text.typeInfo && text.typeInfo->mark; });
  LA_OrderByTop(headings);
  int cursor = 0;
  LATextRgn* upper = headings.FirstRegion(cursor);
  while (LATextRgn* lower = headings.NextRegion(cursor)) {
    if (LA_IsBelow(*upper, *lower) && LA_CentreOffsetPercent(*upper, *lower) <= 20 &&
        lower->top - upper->bottom < 150) {
      // MergeTextBetween measures against both headings, so it must run while they are still
      // separate. The upper one then stays in place, so a third heading can join the same chain.
      MergeTextBetween(page, *upper, *lower);
      LA_MergeTextPair(page, *upper, *lower);
    } else {
      upper = lower;
    }
  }
}

// --- Odd columns ---

// The column's text fills little of the section's height although there is room above it.
bool LA_ColumnStartsLow(const LAColumnRecord& record, int column) {
  // Widened before subtracting, so that extreme edges cannot overflow an int.
  const int64_t height = int64_t{record.wideBottom} - record.wideTop + 1;
  const int64_t room = int64_t{record.wideBottom} - record.columnTop2[column] + 1;
  const int64_t used = int64_t{record.wideBottom} - record.columnTop[column] + 1;
  // Rules out a division by zero as well as inverted edges.
  if (height < 1 || room < 1 || used < 1) return false;
  // For a section from 1000 to 4999, a columnTop2 of 1400 leaves room of 90 percent and a
  // columnTop of 3000 a used share of 50, so the column starts low.
  return used * 100 / height <= 60 && room * 100 / height >= 80;
}

// minWidth relies on kLayoutUnset being larger than any real width, so that the first std::min
// replaces it.
struct OtherColumns {
  int meanWidth = 0;
  int meanLines = 0;
  int minWidth = kLayoutUnset;
  int maxWidth = 0;
};

OtherColumns ColumnsBesides(const LAColumnRecord& record, int excluded) {
  OtherColumns others;
  for (int column = 0; column < record.columnCount; ++column) {
    if (column == excluded) continue;
    const int width = WidthOf(record.columnPairs[column]);
    others.meanWidth += width;
    others.meanLines += record.columnLines[column];
    others.minWidth = std::min(others.minWidth, width);
    others.maxWidth = std::max(others.maxWidth, width);
  }
  // Needs at least two columns, or this divides by zero; LA_FindOddColumn lets only records with
  // three or more through.
  others.meanWidth /= record.columnCount - 1;
  others.meanLines /= record.columnCount - 1;
  return others;
}

// For the first or the last column: much narrower and shorter than the rest (less will do in a style of its own), or
// starting low.
bool IsOddOuterColumn(const LAColumnRecord& record, int column) {
  const int last = record.columnCount - 1;
  const int neighbour = column == 0 ? 1 : last - 1;
  const int width = WidthOf(record.columnPairs[column]);
  const int neighbourWidth = WidthOf(record.columnPairs[neighbour]);
  const OtherColumns others = ColumnsBesides(record, column);
  const bool styled = record.columnStyled[column];
  // Must be narrower than both its neighbour and the outer column at the other end. Against a mean
  // and neighbour of 1000, a width of 500 is narrow in any case, 700 only when styled.
  const bool narrow = width < std::min(neighbourWidth, WidthOf(record.columnPairs[last - column])) &&
                      width * 100 < std::min(others.meanWidth, neighbourWidth) * (styled ? 75 : 65);
  const int usualLines = std::min(others.meanLines, record.columnLines[neighbour]);
  // Where 40 lines are usual, fewer than 12 count as few, or fewer than 26 when styled.
  const bool fewLines = record.columnLines[column] * 100 < usualLines * (styled ? 65 : 30);
  return (narrow && fewLines) || LA_ColumnStartsLow(record, column);
}

bool LA_IsOddLastColumn(const LAColumnRecord& record) { return IsOddOuterColumn(record, record.columnCount - 1); }

bool TypeColumn(LAPage& page, const LAColumnRecord& record, int column) {
  return TypeBodyText(page, LANonBodyKind::kOddColumn, [&](const LATextRgn& text) {
    return text.sectionIndex == record.sectionIndex && text.columnIndex == column;
  });
}

// The one column whose width differs from that which all others share.
bool LA_FindDeviantColumn(LAPage& page, const LAColumnRecord& record) {
  for (int column = 0; column < record.columnCount; ++column) {
    const OtherColumns others = ColumnsBesides(record, column);
    const int width = WidthOf(record.columnPairs[column]);
    // With 1000 as the widest of the others, the narrowest must be at least 750. A mean of 1000
    // then makes a column deviate above 1340 or below 750.
    const bool uniform = others.maxWidth * 75 <= others.minWidth * 100;
    const bool deviates = width * 100 > others.meanWidth * 134 || width * 100 < others.meanWidth * 75;
    // A deviating column without body candidates does not end the search.
    if (uniform && deviates && TypeColumn(page, record, column)) return true;
  }
  return false;
}

bool LA_FindOddColumn(LAPage& page, const LAColumnRecord& record) {
  if (record.columnCount < 3) return false;
  const int last = record.columnCount - 1;
  // An odd first column keeps the last from being tried, even if it had no text to type. The
  // deviant search runs only when nothing was typed, so one call types at most one column.
  const bool typed = IsOddOuterColumn(record, 0) ? TypeColumn(page, record, 0)
                                                 : LA_IsOddLastColumn(record) && TypeColumn(page, record, last);
  return typed || LA_FindDeviantColumn(page, record);
}

// --- Text at the edges ---

bool IsEdgeText(const LAPage& page, const LAColumnRecord& record, const LATextRgn& text) {
  // front() and back() need a record with columns; LA_FindColumnNonBody skips the empty ones.
  const int firstLeft = record.columnPairs.front().left;
  const int lastRight = record.columnPairs.back().right;
  if (text.Width() * 100 > 80 * (lastRight - firstLeft + 1)) return false;
  // Wholly outside the columns. On the left this holds only for text that is not wide, on the
  // right for any.
  if ((!text.wide && text.right < firstLeft) || text.left > lastRight) return true;

  // Measures how much of the text's own width lies inside: for a text from 0 to 999 and a first
  // column at 800, that is 200 of 1000, or 20 percent.
  const auto entersLeftByAtMost = [&](int percent) {
    return (text.right - firstLeft + 1) * 100 <= text.Width() * percent;
  };
  const auto entersRightByAtMost = [&](int percent) {
    return (lastRight - text.left + 1) * 100 <= text.Width() * percent;
  };
  // Headings get a looser limit, up to 80 percent inside, if their centre is beyond the edge or
  // less than about 120 within it. Larger blocks must pass the stricter test below.
  const bool isBlock = text.wide && text.lineCount > 4;
  if (!isBlock && text.IsHeadingLike(page.MeanSizeX5())) {
    const int centre = text.TwiceCentreX() / 2;
    if (centre < firstLeft + 120 && entersLeftByAtMost(80)) return true;
    if (centre >= lastRight - 120 && entersRightByAtMost(80)) return true;
  }

  // Other text needs free room above of more than 28 percent of the section's height, so over 1120
  // in a section 4000 high.
  const int64_t roomAbove = text.top - std::max(record.wideTop, text.top2);
  if (roomAbove * 100 <= (int64_t{record.wideBottom} - record.wideTop + 1) * 28) return false;
  return (text.left < firstLeft && entersLeftByAtMost(33)) || (text.right > lastRight && entersRightByAtMost(33));
}

bool LA_FindEdgeText(LAPage& page, const LAColumnRecord& record) {
  return TypeBodyText(page, LANonBodyKind::kEdgeText, [&](const LATextRgn& text) {
    return text.sectionIndex == record.sectionIndex && IsEdgeText(page, record, text);
  });
}

bool LA_FindColumnNonBody(LAPage& page) {
  bool typed = false;
  for (const LAColumnRecord& record : page.columnRecords) {
    if (record.columnPairs.empty()) continue;
    // The odd column goes first, so that the edge test sees only what is still body text. The |=
    // runs both in any case.
    typed |= LA_FindOddColumn(page, record);
    typed |= LA_FindEdgeText(page, record);
  }
  return typed;
}

bool LA_TypeRestIfMostlyNonBody(LAPage& page) {
  int64_t nonBodyArea = 0;
  int64_t bodyArea = 0;
  for (const LATextRgn* text : page.regions.Texts()) {
    if (text->IsCaptionOrNonBody() && !text->IsAbsorbed()) nonBodyArea += text->Area();
    if (text->IsBodyCandidate()) bodyArea += text->Area();
  }
  const int64_t total = nonBodyArea + bodyArea;
  // An area of 8000 non-body against 2000 body just reaches the share; 7900 against 2100 does not.
  // A page without such text stops at the first test.
  if (total < 1 || nonBodyArea * 100 < total * 80) return false;
  TypeBodyText(page, LANonBodyKind::kOddColumn, [](const LATextRgn&) { return true; });
  // Reports that the share was reached, also when no body text was left to type.
  return true;
}

}  // namespace

void LA_TypeFramesAndFootnotes(LAPage& page) {
  // Frames go first, so that the footnote search works on the types they leave.
  LA_TypeFrameText(page, /*restoreTypes=*/false);
  LA_FindFootnotes(page);
}

// Has its own loop instead of TypeBodyText because each hit must also be written to the zone
// table.
void LA_FindFootnotes(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (!text->IsBodyCandidate() || !LiesWhereFootnotesDo(page.stats, *text) || !HasFootnoteRule(page, *text)) continue;
    text->SetNonBody(LANonBodyKind::kFootnote);
    ZoneSetRect16(page.zoneTable, text->id, {.top = 1});
  }
}

bool LA_FindNonBodyText(LAPage& page) {
  LA_MarkSideText(page);
  bool typed = LA_FindStraddlingHeadings(page);
  typed |= LA_FindSpanningHeadings(page);
  // Runs after both heading passes, so that headings of either kind can join, and before the
  // column passes, which then meet the merged regions.
  if (typed) LA_MergeMarkedHeadings(page);
  typed |= LA_FindColumnNonBody(page);
  // Comes last because it sums the areas that the passes before it have typed.
  typed |= LA_TypeRestIfMostlyNonBody(page);
  return typed;
}

// The region above counts only if its edges are aligned. With text on both sides, a full last line
// above gives 12 and a short one 6; without, they give 4 and -2. Zero also stands for a region
// without neighbours.
int LA_EdgeLayoutCode(const LATextRgn& text) {
  if (!text.neighbours) return 0;
  int code = text.neighbours->BothSides() ? 8 : 0;
  const LATextRgn* above = text.neighbours->RightmostAbove();
  if (above != nullptr && above->edgesAlignedVote == LAVote::kYes) {
    if (above->lastLineFullVote == LAVote::kYes) code += 4;
    if (above->lastLineFullVote == LAVote::kNo) code -= 2;
  }
  return code;
}

}  // namespace lumorix
