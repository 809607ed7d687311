// The vocabulary in which the layout passes speak about one region or a pair. Nothing here changes anything.
#pragma once

#include "engine/layout/layout_region.h"

namespace lumorix {

class LAPage;

// --- Above and below ---
bool LA_IsBelow(const LABox& upper, const LABox& lower);  // More below than beside.
bool LA_IsAbove(const LABox& upper, const LABox& lower);  // Overlapping by less than 3.5 mm.
bool LA_NeitherAbove(const LABox& a, const LABox& b);
bool LA_IsStackedAbove(const LABox& upper, const LABox& lower);
bool LA_IsCloseBelow(const LABox& upper, const LABox& lower);
bool LA_EnclosesUpper(const LABox& outer, const LABox& inner);  // `inner` lies in the upper part of `outer`.
bool LA_IsCaptionLineBelow(const LARgn& picture, const LARgn& line);
bool LA_HasNoRegionBelow(const LAPage& page, const LARgn& region);
// No other text reaches into the region's rows, but for centred text that dips in a little.
bool LA_HasNoStraddler(const LAPage& page, const LARgn& region);

// --- Side by side ---
struct LASpan {
  int low = 0;
  int high = 0;
  int length = 0;  // Below 1 when the two do not meet.
};

LASpan LA_HorizontalIntersection(const LARgn& a, const LARgn& b, bool useSecond);
bool LA_HorizontalOverlapEnough(const LARgn& a, const LARgn& b, bool useSecond);
bool LA_IsHorizontallyNear(const LABox& a, const LABox& b);
bool LA_HasSimilarSpan(const LABox& a, const LABox& b);
bool LA_SharesAnEdge(const LABox& a, const LABox& b);
bool LA_TopsBottomsAligned(const LARgn& a, const LARgn& b);  // Or could be, by growing into free space.
// Their rows meet, and so do their columns with the free space at their left.
bool LA_BoxesIntersect2(const LARgn& a, const LARgn& b);
bool LA_GapIsClear(const LAPage& page, const LABox& a, const LABox& b);  // Of text and vertical rulings.
bool LA_IsOffsetOverlap(const LARgn& a, const LARgn& b);
bool LA_HasSideBySidePartner(const LATextRgn& text, const RgnIdList& list);
bool LA_ListHasSideBySide(const RgnIdList& list);
bool LA_PicturesMergeable(const LAPage& page, const LAPicRgn* a, const LAPicRgn* b);

// --- Other comparisons ---
bool LA_StyleDiffers(const LAPage& page, const LATextRgn& a, const LATextRgn& b);
bool LA_IsSevenTimesLarger(const LABox& a, const LABox& b);
bool LA_IsShortAligned(const LABox& a, const LABox& b);
bool LA_IsCaptionLike(const LARgn& picture, const LARgn& text);
int LA_CompareByCentre(const LABox& a, const LABox& b);  // -1, 0 or 1: by horizontal centre, top, bottom.

// --- Measures of `b` against `a` ---
int LA_RegionGap(const LARgn& a, const LARgn& b);
int LA_RegionFarGap(const LARgn& a, const LARgn& b);         // To b's far side.
int LA_OverlapPercent(const LARgn& a, const LARgn& b);       // Of the smaller area.
int LA_OutsidePercent(const LABox& a, const LABox& b);       // How much of b sticks out along the side that faces a.
int LA_AspectPercent(const LABox& a, const LABox& b);        // b's depth over its length along that side.
int LA_EdgeOffset(const LABox& a, const LABox& b);           // Of the better aligned pair of edges.
int LA_CentreOffsetPercent(const LABox& a, const LABox& b);  // Of half b's width.
int LA_CrossExtent(const LARgn& a, const LARgn& b);          // The length of a's side that faces b.

enum class LASide { kBeside, kAbove, kBelow };
LASide LA_SideOfPicture(const LABox& picture, const LABox& text);

// --- One region ---
bool LA_IsHorizontallyCentred(const LAPage& page, const LABox& box);
bool LA_IsTallPicture(const LAPage& page, const LABox& box);
bool LA_InTopTenth(const LAPage& page, const LABox& box);
bool LA_ReachesBottomFifth(const LAPage& page, const LABox& box);
bool LA_IsRightEdgeStrip(const LAPage& page, const LABox& box);
bool LA_IsFlat(const LABox& box);

}  // namespace lumorix
