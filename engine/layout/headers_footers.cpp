/*
 * Types small text at the top and bottom of a page as header or footer, then merges it or returns
 * it to body text. Finding takes two steps: candidates are typed one by one from their size,
 * height and stacking links, then LA_CheckTypedEdgeLines weighs them against the whole page and
 * resets those that fail. Merging by class reads the stored position, so
 * LA_ClassifyHeaderFooterPosition must have run; chaining ignores it. Both merges find their texts
 * by type, so the types may only be dropped after them.
 */
#include "engine/layout/headers_footers.h"

#include <algorithm>

#include "engine/core/resolution.h"
#include "engine/layout/layout_page.h"
#include "engine/layout/reading_order.h"
#include "engine/layout/text_merging.h"

namespace lumorix {
namespace {

constexpr int kMaxHeight = 71;
constexpr int kSameRow = 35;
constexpr int kHeaderReach = kTenthMmPerInch;  // A header begins within an inch of the content's top.
constexpr LATextType kEdgeTypes[] = {LATextType::kHeader, LATextType::kFooter};

// The size limit is rounded: with a MeanSizeX5 of 50, 24 percent admits sizes up to 12 and 35
// percent up to 18. Callers test this first, because kept-out text has no `neighbours` and they
// dereference it.
bool IsSmallBodyText(const LAPage& page, const LATextRgn& text, int percentOfMeanSizeX5) {
  return text.IsBodyCandidate() && text.neighbours && text.Height() <= kMaxHeight &&
         text.fontSize <= (percentOfMeanSizeX5 * page.MeanSizeX5() + 50) / 100;
}

bool IsHeaderCandidate(const LAPage& page, const LATextRgn& text) {
  return IsSmallBodyText(page, text, 24) && text.neighbours->AboveCount() == 0 && text.lineCount <= 1 &&
         text.top - page.stats.ContentTop() <= kHeaderReach;
}

// The row at which the text begins, for headers, or ends. A header has to start above all other text.
int LA_TypedEdgeExtent(const LAPage& page, LATextType type) {
  int top = kLayoutUnset;
  int bottom = 0;
  for (const LATextRgn* text : page.regions.Texts()) {
    if (text->textType == LATextType::kKeptOut) continue;
    // Other text counts as 35 higher than it is, though not less than 0. With body text at 200 the
    // limit is at most 165, so a one-line header, with its slack of 35, has to start above 200.
    top = std::min(top, text->textType == LATextType::kHeader ? text->top : std::max(text->top - kSameRow, 0));
    bottom = std::max(bottom, text->bottom);
  }
  return type == LATextType::kHeader ? top : bottom;
}

// The row that a line of this type must reach. A footer may stand beside one tall block, but must clear all others.
int LA_TypedEdgeLimit(const LAPage& page, LATextType type) {
  const int extent = LA_TypedEdgeExtent(page, type);
  if (type == LATextType::kHeader) return extent;
  int lowest = 0;
  int secondLowest = 0;
  for (const LATextRgn* text : page.regions.Texts()) {
    if (text->textType == type || text->textType == LATextType::kKeptOut || text->Height() <= 113) continue;
    const int clearRow = text->bottom + kMaxHeight;
    // Needs the old `lowest`, so it precedes the next line. Blocks ending at 1000 and 950 give
    // rows 1071 and 1021, and 1021 is kept here whichever comes first. A lone tall block leaves 0,
    // and the extent alone decides.
    secondLowest = std::max(secondLowest, std::min(lowest, clearRow));
    lowest = std::max(lowest, clearRow);
  }
  return std::max(extent, secondLowest);
}

// Only a single line may fall a little short.
bool ReachesEdge(const LATextRgn& text, int limit) {
  const int slack = text.lineCount == 1 ? kSameRow : 0;
  // A header's own top went into the limit, which thus never exceeds it. The strict comparison
  // passes only through the slack.
  return text.textType == LATextType::kHeader ? text.top < limit + slack : text.bottom >= std::max(limit - slack, 0);
}

}  // namespace

void LA_FindHeaders(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (IsHeaderCandidate(page, *text)) text->SetHeader();
  }
  LA_CheckTypedEdgeLines(page, LATextType::kHeader);
}

void LA_FindFooters(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (LA_IsFooterCandidate(page, *text)) text->SetFooter();
  }
  LA_CheckTypedEdgeLines(page, LATextType::kFooter);
}

bool LA_IsFooterCandidate(const LAPage& page, const LATextRgn& text) {
  return IsSmallBodyText(page, text, 35) && text.neighbours->BelowCount() == 0 && text.lineCount < 3;
}

void LA_CheckTypedEdgeLines(LAPage& page, LATextType type) {
  // Taken once, before a text is reset: a reset header would count as other text and shift the
  // limit.
  const int limit = LA_TypedEdgeLimit(page, type);
  // Wide enough to be doubled below even while unset.
  int64_t smallestHeight = kLayoutUnset;
  for (LATextRgn* text : page.regions.Texts()) {
    if (text->textType != type) continue;
    if (ReachesEdge(*text, limit)) {
      smallestHeight = std::min<int64_t>(smallestHeight, text->Height());
    } else {
      text->SetBody();
    }
  }
  for (LATextRgn* text : page.regions.Texts()) {
    if (text->textType == type && text->Height() > 2 * smallestHeight) text->SetBody();
  }
}

void LA_ClassifyHeaderFooterPosition(LAPage& page) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (text->textType != LATextType::kHeader && text->textType != LATextType::kFooter) continue;
    text->position = page.stats.PositionClass(text->left, text->right);
  }
}

void LA_MergeHeadersFootersByClass(LAPage& page) {
  for (const LATextType type : kEdgeTypes) {
    for (const LAPosition position : {LAPosition::kLeft, LAPosition::kCentre, LAPosition::kRight}) {
      RgnIdList list = LA_CollectTexts(
          page, [&](const LATextRgn& text) { return text.textType == type && text.position == position; });
      LA_OrderByTop(list);
      LA_MergeIntoFirst(page, list);
    }
  }
  page.RecomputeTextStats();
}

void LA_ChainMergeType(LAPage& page, LATextType type) {
  LATextRgn* head = nullptr;
  for (LATextRgn* text : LA_CollectTypes(page, type).Regions()) {
    // A text that will not merge becomes the head that the following ones are tried against.
    if (head == nullptr || !LA_MergeTextPair(page, *head, *text)) head = text;
  }
  page.RecomputeTextStats();
}

void LA_ChainHeadersFooters(LAPage& page) {
  for (const LATextType type : kEdgeTypes) LA_ChainMergeType(page, type);
}

void LA_ResetType(LAPage& page, LATextType type) {
  for (LATextRgn* text : page.regions.Texts()) {
    if (text->textType == type) text->SetBody();
  }
}

void LA_DropHeadersFooters(LAPage& page) {
  for (const LATextType type : kEdgeTypes) LA_ResetType(page, type);
}

void LA_ChainAndDropHeadersFooters(LAPage& page) {
  LA_ChainHeadersFooters(page);
  LA_DropHeadersFooters(page);
}

}  // namespace lumorix
