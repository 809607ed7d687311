#include "engine/layout/region_geometry.h"

#include <cstdlib>
#include <tuple>

#include "engine/layout/layout_page.h"
#include "engine/layout/stacking.h"

namespace lumorix {
namespace {

constexpr int kRowSlack = 35;  // About one line of text.

bool RowsMeet(const LABox& a, const LABox& b) { return a.top <= b.bottom && b.top <= a.bottom; }
bool ColumnsMeet(const LABox& a, const LABox& b) { return a.left <= b.right && b.left <= a.right; }

int CommonWidth(const LABox& a, const LABox& b) {
  return std::max(std::min(a.right, b.right) - std::max(a.left, b.left) + 1, 0);
}

int CommonHeight(const LABox& a, const LABox& b) {
  return std::max(std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1, 0);
}

int Percent(int part, int whole) { return whole == 0 ? 0 : part * 100 / whole; }
int RoundedPercent(int part, int whole) { return whole <= 0 ? 0 : (part * 100 + 50) / whole; }

bool TopCouldReach(const LARgn& lower, const LARgn& higher) {
  return higher.top < lower.top && higher.top >= lower.top2 - kRowSlack;
}

bool BottomCouldReach(const LARgn& higher, const LARgn& lower) {
  return higher.bottom < lower.bottom && lower.bottom <= higher.bottom2 + kRowSlack;
}

}  // namespace

bool LA_IsBelow(const LABox& upper, const LABox& lower) {
  const int down = lower.TwiceCentreY() - upper.TwiceCentreY();
  const int sideways = std::abs(lower.TwiceCentreX() - upper.TwiceCentreX());
  return upper.top < lower.top && (sideways <= 4 * down || down >= std::min(upper.Height(), lower.Height()));
}

bool LA_IsAbove(const LABox& upper, const LABox& lower) {
  return upper.top < lower.top && upper.bottom < lower.top + kRowSlack;
}

bool LA_NeitherAbove(const LABox& a, const LABox& b) { return !LA_IsAbove(a, b) && !LA_IsAbove(b, a); }

bool LA_IsStackedAbove(const LABox& upper, const LABox& lower) {
  if (upper.top >= lower.top) return false;
  const int across = RoundedPercent(CommonWidth(upper, lower), lower.Width());
  return across >= 28 && RoundedPercent(CommonHeight(upper, lower), lower.Height()) <= across;
}

bool LA_IsCloseBelow(const LABox& upper, const LABox& lower) { return lower.top - upper.bottom < 106; }

bool LA_EnclosesUpper(const LABox& outer, const LABox& inner) {
  return outer.left < inner.left && outer.right > inner.right && outer.top <= inner.top &&
         outer.bottom >= inner.bottom && outer.TwiceCentreY() > inner.TwiceCentreY();
}

bool LA_IsCaptionLineBelow(const LARgn& picture, const LARgn& line) {
  return LA_IsStackedSimple(picture, line, false) && LA_IsFlat(line) && line.top - picture.bottom <= 25 &&
         LA_OutsidePercent(picture, line) < 9;
}

bool LA_HasNoRegionBelow(const LAPage& page, const LARgn& region) {
  const PtrArray<LATextRgn>& texts = page.regions.Texts();
  return std::none_of(texts.begin(), texts.end(), [&](const LATextRgn* text) {
    return text->neighbours && text->neighbours->aboveList.Contains(region.id);
  });
}

bool LA_HasNoStraddler(const LAPage& page, const LARgn& region) {
  for (const LATextRgn* text : page.regions.Texts()) {
    if (text == &region || !RowsMeet(*text, region)) continue;
    const bool fromAbove = text->top < region.top;
    const bool fromBelow = text->bottom > region.bottom;
    if (!fromAbove && !fromBelow) continue;
    if (fromAbove && fromBelow) return false;
    if (!LA_BoxesIntersect2(region, *text) || !LA_IsHorizontallyCentred(page, *text)) return false;
    if (CommonHeight(*text, region) * 100 >= region.Height() * 18) return false;
  }
  return true;
}

LASpan LA_HorizontalIntersection(const LARgn& a, const LARgn& b, bool useSecond) {
  const int low = useSecond ? std::max({a.left2, b.left2, 0}) : std::max({a.left, b.left, 0});
  const int high = useSecond ? std::min(a.right2, b.right2) : std::min(a.right, b.right);
  return {low, high, high - low + 1};
}

bool LA_HorizontalOverlapEnough(const LARgn& a, const LARgn& b, bool useSecond) {
  const int right = std::min(a.right, b.right);
  const int narrower = std::min(a.right - a.left, b.right - b.left);
  if (right - std::max(a.left, b.left) >= (28 * narrower + 78) / 100) return true;
  if (!useSecond || std::max(a.right, a.right2) < b.left || std::max(b.right, b.right2) < a.left) return false;
  const int narrower2 = std::min(a.right - a.left2, b.right - b.left2);
  return right - std::max(a.left2, b.left2) >= (52 * narrower2 + 102) / 100;
}

bool LA_IsHorizontallyNear(const LABox& a, const LABox& b) {
  return (a.left >= b.left ? a.left - b.right : b.left - a.right) < 150;
}

bool LA_HasSimilarSpan(const LABox& a, const LABox& b) {
  return std::abs(a.left - b.left) <= 100 && std::abs(a.right - b.right) <= 100;
}

bool LA_SharesAnEdge(const LABox& a, const LABox& b) {
  return std::abs(a.left - b.left) < 22 || std::abs(a.right - b.right) < 22;
}

bool LA_TopsBottomsAligned(const LARgn& a, const LARgn& b) {
  if (&a == &b) return false;
  const bool tops = std::abs(a.top - b.top) <= kRowSlack;
  const bool bottoms = std::abs(a.bottom - b.bottom) <= kRowSlack;
  return (bottoms && (tops || TopCouldReach(a, b) || TopCouldReach(b, a))) ||
         (tops && (BottomCouldReach(a, b) || BottomCouldReach(b, a)));
}

bool LA_BoxesIntersect2(const LARgn& a, const LARgn& b) {
  return RowsMeet(a, b) && a.left2 <= b.right && b.left2 <= a.right;
}

bool LA_GapIsClear(const LAPage& page, const LABox& a, const LABox& b) {
  if (!RowsMeet(a, b)) return true;
  const LABox gap = {std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom),
                     std::max(a.left, b.left)};
  const auto blocks = [&](const LARgn* region) {
    return region->left >= gap.left && region->right <= gap.right && RowsMeet(*region, gap) &&
           CommonHeight(*region, gap) >= gap.Height() * 11 / 100;
  };
  const LARgnList& regions = page.regions;
  return std::none_of(regions.Texts().begin(), regions.Texts().end(), blocks) &&
         std::none_of(regions.VRulings().begin(), regions.VRulings().end(), blocks);
}

bool LA_IsOffsetOverlap(const LARgn& a, const LARgn& b) {
  return &a != &b && b.top + kRowSlack <= a.bottom && a.top + kRowSlack <= b.bottom &&
         LA_CentreOffsetPercent(a, b) >= 30;
}

bool LA_HasSideBySidePartner(const LATextRgn& text, const RgnIdList& list) {
  int cursor = 0;
  while (const LATextRgn* other = list.NextRegion(cursor)) {
    if (text.wide && other->wide && LA_IsOffsetOverlap(text, *other)) return true;
  }
  return false;
}

bool LA_ListHasSideBySide(const RgnIdList& list) {
  int cursor = 0;
  while (const LATextRgn* text = list.NextRegion(cursor)) {
    if (LA_HasSideBySidePartner(*text, list)) return true;
  }
  return false;
}

bool LA_PicturesMergeable(const LAPage& page, const LAPicRgn* a, const LAPicRgn* b) {
  return a != nullptr && b != nullptr && LA_TopsBottomsAligned(*a, *b) && LA_IsHorizontallyNear(*a, *b) &&
         LA_GapIsClear(page, *a, *b);
}

bool LA_StyleDiffers(const LAPage& page, const LATextRgn& a, const LATextRgn& b) {
  return a.IsHeadingLike(page.MeanSizeX5()) != b.IsHeadingLike(page.MeanSizeX5());
}

bool LA_IsSevenTimesLarger(const LABox& a, const LABox& b) { return a.Area() > 7 * b.Area(); }

bool LA_IsShortAligned(const LABox& a, const LABox& b) {
  return a.Height() <= 125 && LA_CentreOffsetPercent(a, b) < 11;
}

bool LA_IsCaptionLike(const LARgn& picture, const LARgn& text) {
  const int gap = LA_RegionGap(picture, text);
  return LA_OutsidePercent(picture, text) < 9 && LA_AspectPercent(picture, text) <= 100 && gap <= 145 &&
         3 * gap <= LA_CrossExtent(picture, text);
}

int LA_CompareByCentre(const LABox& a, const LABox& b) {
  const auto order = std::tuple(a.TwiceCentreX(), a.top, a.bottom) <=> std::tuple(b.TwiceCentreX(), b.top, b.bottom);
  return (order > 0) - (order < 0);
}

int LA_RegionGap(const LARgn& a, const LARgn& b) {
  if (LA_BoxesIntersect2(a, b)) return 0;
  return std::max({b.top - a.bottom, a.top - b.bottom, b.left - a.right, a.left - b.right, 0});
}

int LA_RegionFarGap(const LARgn& a, const LARgn& b) {
  if (LA_BoxesIntersect2(a, b)) return 0;
  const int vertical = RowsMeet(a, b) ? 0 : std::max(b.bottom - a.bottom, a.top - b.top);
  const int horizontal = ColumnsMeet(a, b) ? 0 : std::max(b.right - a.right, a.left - b.left);
  return std::max(vertical, horizontal);
}

int LA_OverlapPercent(const LARgn& a, const LARgn& b) {
  if (!LA_BoxesIntersect2(a, b)) return 0;
  const int64_t smaller = std::min(a.Area(), b.Area());
  if (smaller < 1) return 100;
  return static_cast<int>((smaller / 2 + int64_t{CommonWidth(a, b)} * CommonHeight(a, b) * 100) / smaller);
}

int LA_OutsidePercent(const LABox& a, const LABox& b) {
  if (ColumnsMeet(a, b)) return Percent(std::max(a.left - b.left, 0) + std::max(b.right - a.right, 0), b.Width());
  return Percent(std::max(a.top - b.top, 0) + std::max(b.bottom - a.bottom, 0), b.Height());
}

int LA_AspectPercent(const LABox& a, const LABox& b) {
  return RowsMeet(a, b) ? Percent(b.Width(), std::max(b.Height(), 1)) : Percent(b.Height(), std::max(b.Width(), 1));
}

int LA_EdgeOffset(const LABox& a, const LABox& b) {
  if (RowsMeet(a, b)) return std::min(std::abs(b.top - a.top), std::abs(b.bottom - a.bottom));
  return std::min(std::abs(b.left - a.left), std::abs(b.right - a.right));
}

int LA_CentreOffsetPercent(const LABox& a, const LABox& b) {
  return Percent(std::abs(b.TwiceCentreX() - a.TwiceCentreX()), b.Width());
}

int LA_CrossExtent(const LARgn& a, const LARgn& b) {
  return !LA_BoxesIntersect2(a, b) && RowsMeet(a, b) ? a.Height() : a.Width();
}

LASide LA_SideOfPicture(const LABox& picture, const LABox& text) {
  const int down = text.TwiceCentreY() - picture.TwiceCentreY();
  const int sideways = text.TwiceCentreX() - picture.TwiceCentreX();
  const int centre = (text.TwiceCentreX() + 1) / 2;
  const bool withinColumns = centre >= picture.left && centre <= picture.right;
  if (!withinColumns && std::abs(sideways) > std::abs(down)) return LASide::kBeside;
  return down < 1 ? LASide::kAbove : LASide::kBelow;
}

bool LA_IsHorizontallyCentred(const LAPage& page, const LABox& box) {
  return std::abs(box.TwiceCentreX() / 2 - page.stats.PageWidth() / 2) * 10 <= page.stats.PageWidth();
}

bool LA_IsTallPicture(const LAPage& page, const LABox& box) {
  return int64_t{box.Height()} * 100 >= int64_t{page.stats.ContentHeight()} * 51;
}

bool LA_InTopTenth(const LAPage& page, const LABox& box) { return box.top * 10 <= page.stats.PageHeight(); }

bool LA_ReachesBottomFifth(const LAPage& page, const LABox& box) {
  return box.bottom * 10 >= 8 * page.stats.PageHeight();
}

bool LA_IsRightEdgeStrip(const LAPage& page, const LABox& box) {
  return box.Width() <= 125 && box.left >= page.stats.PageWidth() * 90 / 100;
}

bool LA_IsFlat(const LABox& box) { return box.Height() * 100 <= box.Width() * 18; }

}  // namespace lumorix
