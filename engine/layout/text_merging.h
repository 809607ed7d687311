// Merges of text regions, and the orders in which the passes take them. Every pass that joins text goes through here,
// so that the engine's zones are merged along with the regions.
#pragma once

#include "engine/layout/layout_page.h"

namespace lumorix {

// The ids of the text regions that `wanted` accepts, in the order of the text array.
template <typename Predicate>
RgnIdList LA_CollectTexts(const LAPage& page, Predicate wanted) {
  RgnIdList list(page.regions);
  for (const LATextRgn* text : page.regions.Texts()) {
    if (wanted(*text)) list.Append(text->id);
  }
  return list;
}

// --- Merging ---
// True when `other` is gone. If the zones refuse, or a picture parts the two, it continues the survivor's chain.
bool LA_MergeTextPair(LAPage& page, LATextRgn& survivor, LATextRgn& other);
bool LA_PictureInGap(const LAPage& page, const LABox& a, const LABox& b);
// Merges only the zones; after a success the caller merges the regions with LARgnList::MergeTextList.
bool LA_MergeZoneList(const LAPage& page, const RgnIdList& list);
void LA_MergeIntoFirst(LAPage& page, const RgnIdList& list);
// Into the first in reading order, unless the list holds blocks that stand side by side.
void LA_MergeListInOrder(LAPage& page, RgnIdList& list);
bool LA_HasSideBySideBlocks(const RgnIdList& list);

// --- Merging the whole page ---
// Whether most of the wide text has no other wide text beside it.
bool LA_IsFlowingPage(LAPage& page);
int LA_WideTextSpan(const LAPage& page);
// With `everyType`, also the regions that are not text-like.
void LA_MergeAll(LAPage& page, bool everyType);
// Whether the group would still keep clear of the masked regions and the tables with this region in it.
bool LA_FitsGroup(const LAPage& page, int id, const RgnIdList& group, const RgnIdList& masked, const RgnIdList& tables);

// --- Orderings. Ties keep their order, and ids that no longer resolve drop out. ---
// Leftmost first, but never before a region that is stacked above it.
void LA_OrderByLeftEdge(RgnIdList& list);
bool LA_IsOrderCandidate(const LATextRgn& region, const RgnIdList& list);
void LA_OrderByPosition(RgnIdList& list);  // By the centre, y counting four times as much as x.
void LA_OrderByLeft(RgnIdList& list);
void LA_OrderByTop(RgnIdList& list);
void LA_OrderByTopIfList(RgnIdList* list);

}  // namespace lumorix
