#include "engine/layout/region_relations.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "engine/layout/layout_page.h"
#include "engine/layout/text_cover.h"

namespace lumorix {
namespace {

// Keeps the first of the regions offered at the smallest distance.
template <typename Region>
struct Nearest {
  Region* region = nullptr;
  int distance = kLayoutUnset;

  void Offer(Region* candidate, int candidateDistance) {
    if (candidateDistance < distance) *this = {candidate, candidateDistance};
  }
};

// A region close by wins over one that overlaps; one 6 mm away or more does not.
class NeighbourSearch {
 public:
  void Offer(LARgn* candidate, int gap) {
    gap < 1 ? overlapping_.Offer(candidate, -gap) : gapped_.Offer(candidate, gap);
  }
  LARgn* Result() const { return overlapping_.region && gapped_.distance >= 60 ? overlapping_.region : gapped_.region; }

 private:
  Nearest<LARgn> overlapping_;
  Nearest<LARgn> gapped_;
};

float Quotient(int numerator, int denominator) {
  return LA_Ratio(static_cast<float>(numerator), static_cast<float>(denominator));
}

float SmallerOverLarger(int a, int b) { return Quotient(std::min(a, b), std::max(a, b)); }

bool IsLinkedSideways(const LATextRgn& from, const LATextRgn& to) { return from.leftNb == &to || from.rightNb == &to; }
bool IsLinkedVertically(const LATextRgn& from, const LATextRgn& to) { return from.above == &to || from.below == &to; }

bool SharesArea(const LABox& a, const LABox& b) { return LA_HOverlapLen(a, b) > 0 && LA_VOverlapLen(a, b) > 0; }

int64_t rectFreeSteps = 0;

}  // namespace

float LA_Ratio(float numerator, float denominator) {
  return denominator != 0 ? numerator / denominator : numerator * std::numeric_limits<float>::infinity();
}

void LA_FindNeighbours(LATextRgn& region, const LARgnList& list) {
  NeighbourSearch left, right, above, below;
  for (LARgn* other : list.AllRegions()) {
    if (other == &region) continue;
    if (LA_VOverlapLen(region, *other) > (region.bottom - region.top) / 4) {
      if (other->left < region.left) left.Offer(other, region.left - other->right);
      if (other->right > region.right) right.Offer(other, other->left - region.right);
    }
    if (LA_HOverlapLen(region, *other) > (region.right - region.left) / 4) {
      if (other->top < region.top) above.Offer(other, region.top - other->bottom);
      if (other->bottom > region.bottom) below.Offer(other, other->top - region.bottom);
    }
  }
  region.leftNb = left.Result();
  region.rightNb = right.Result();
  region.above = above.Result();
  region.below = below.Result();
  list.NoteNeighbourLinks(region);
  region.neighboursDone = true;
}

void LA_EnsureNeighbours(LATextRgn& region, const LAPage& page) {
  if (!region.neighboursDone) LA_FindNeighbours(region, page.regions);
}

void LAColumn_EnsureNeighbours(const LAColumn& column, LATextRgn& region) {
  // The search for the member comes second: it is a walk over the column, and most regions have their links.
  if (!region.neighboursDone && LAColumn_Contains(column, region))
    LA_FindNeighbours(region, column.owner->page->regions);
}

void LAColumn_EnsureAllNeighbours(const LAColumn& column) {
  for (LATextRgn* member : column.regions) LA_EnsureNeighbours(*member, *column.owner->page);
}

void LASection_EnsureAllNeighbours(const LASection& section) {
  if (section.columns.empty()) LAColumn_EnsureAllNeighbours(section.rest);
  for (const auto& column : section.columns) LAColumn_EnsureAllNeighbours(*column);
}

void LA_ResetNeighbours(LAPage& page) {
  for (LATextRgn* text : page.InOrder()) {
    text->above = text->below = text->leftNb = text->rightNb = text;
    text->neighboursDone = false;
  }
}

bool LA_OverlapV(const LABox& a, const LABox& b) { return a.bottom > b.top && a.top < b.bottom; }

bool LA_OverlapH(const LABox& a, const LABox& b) { return a.right > b.left && a.left < b.right; }

bool LA_BoxesIntersect(const LABox& a, const LABox& b) { return LA_OverlapV(a, b) && LA_OverlapH(a, b); }

int LA_HOverlapLen(const LABox& a, int x0, int x1) { return LA_ClippedOverlap(a.left, a.right, x0, x1); }

int LA_HOverlapLen(const LABox& a, const LABox& b) { return LA_HOverlapLen(a, b.left, b.right); }

int LA_VOverlapLen(const LABox& a, const LABox& b) { return LA_ClippedOverlap(a.top, a.bottom, b.top, b.bottom); }

bool LA_HOverlapRatio(const LABox& a, const LABox& b, float share) {
  const int wider = std::max(a.Width(), b.Width());
  return wider > 0 && Quotient(LA_HOverlapLen(a, b), wider) > share;
}

bool LA_Stacked(const LABox& a, const LABox& b) {
  const int narrower = std::min(a.right - a.left, b.right - b.left);
  return narrower != 0 && Quotient(LA_HOverlapLen(a, b), narrower) > 0.8f &&
         LA_VOverlapLen(a, b) < std::min(a.bottom - a.top, b.bottom - b.top);
}

bool LA_EdgesAligned(const LABox& a, const LABox& b, float leftTolerance, float rightTolerance) {
  const int wider = std::max(a.Width(), b.Width());
  return Quotient(std::abs(a.left - b.left), wider) < leftTolerance ||
         Quotient(std::abs(a.right - b.right), wider) < rightTolerance;
}

bool LA_CentredWithin(const LABox& inner, const LABox& outer, float tolerance) {
  return inner.left >= outer.left && inner.right <= outer.right &&
         Quotient(std::abs(inner.TwiceCentreX() - outer.TwiceCentreX()), 2 * (outer.right - outer.left)) < tolerance;
}

bool LA_RowMates(const LATextRgn& a, const LATextRgn& b, float rowShare, float lineRatio, float widthRatio) {
  return Quotient(LA_VOverlapLen(a, b), std::max(a.Height(), b.Height())) > rowShare &&
         SmallerOverLarger(a.lineCount, b.lineCount) > lineRatio &&
         SmallerOverLarger(a.Width(), b.Width()) > widthRatio;
}

bool LA_Adjacent(const LATextRgn* a, const LATextRgn* b) {
  if (a == nullptr || b == nullptr) return false;
  if (LA_OverlapV(*a, *b)) return LA_OverlapH(*a, *b) || IsLinkedSideways(*a, *b) || IsLinkedSideways(*b, *a);
  return LA_OverlapH(*a, *b) && (IsLinkedVertically(*a, *b) || IsLinkedVertically(*b, *a));
}

bool LA_HasForeignNeighbour(const LATextRgn& region) {
  if (!region.neighboursDone) return false;
  for (LARgn* link : {region.above, region.below, region.leftNb, region.rightNb}) {
    const LATextRgn* text = LA_AsText(link);
    const bool foreign = link != nullptr && (text == nullptr || text->textType != region.textType);
    if (foreign && LA_BoxesIntersect(region, *link)) return true;
  }
  return false;
}

bool LA_IsEdgeStrip(const LABox& box, int pageWidth) {
  return box.Width() < 100 && (box.right > pageWidth - 10 || box.left < 10);
}

void LA_MarkEdgeStrips(LAPage& page) {
  for (LATextRgn* text : page.InOrder()) {
    if (LA_IsEdgeStrip(*text, page.stats.PageWidth())) text->SetNonBody(LANonBodyKind::kEdgeText);
  }
}

int LA_CountEdgeStrips(const LAColumns& groups) {
  int count = 0;
  for (const auto& group : groups) {
    if (group == nullptr) continue;
    for (const LATextRgn* member : group->regions)
      count += LA_IsEdgeStrip(*member, group->owner->page->stats.PageWidth());
  }
  return count;
}

LABox LAColumn_Box(const LAColumn& group) { return {group.top, group.left, group.bottom, group.right}; }

bool LA_RectFree(const LAColumn& group, const LABox& rect, float share, const LAColumn* other,
                 const LATextRgn* exclude) {
  // Most of a page's texts lie clear of `rect`: the share that no overlap gives is worked out once, not per text.
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const bool noOverlapCoversH = Quotient(0, width) > share;
  const bool noOverlapCoversV = Quotient(0, height) > share;
  const auto coversShare = [share](int overlap, int length, bool noOverlapCovers) {
    return overlap > 0 ? Quotient(overlap, length) > share : noOverlapCovers;
  };
  const auto isForeignCover = [&](const LATextRgn& text) {
    ++rectFreeSteps;
    const bool covers = coversShare(LA_HOverlapLen(rect, text), width, noOverlapCoversH) &&
                        coversShare(LA_VOverlapLen(rect, text), height, noOverlapCoversV);
    if (!covers || LAColumn_Contains(group, text)) return false;
    if (other != nullptr && (LAColumn_Contains(*other, text) || SharesArea(LAColumn_Box(*other), text))) return false;
    return exclude == nullptr || (&text != exclude && !SharesArea(*exclude, text));
  };
  // Only a text that shares area with the rectangle can cover a share of it, unless the share is negative: then the
  // grid's neighbourhood is not enough.
  LAPage& page = *group.owner->page;
  constexpr int kLeastTextsForGrid = 64;
  if (page.textCoverOpen && !noOverlapCoversH && !noOverlapCoversV &&
      page.regions.Texts().Count() >= kLeastTextsForGrid) {
    if (LATextCover* cover = LA_TextCoverWithinBudget(page)) return !cover->Any(rect, isForeignCover);
  }
  for (const LATextRgn* text : page.regions.Texts()) {
    if (isForeignCover(*text)) return false;
  }
  return true;
}

int64_t LA_TakeRectFreeSteps() { return std::exchange(rectFreeSteps, 0); }

bool LA_RectFreeWithRegion(const LAColumn& group, const LATextRgn& region, float share) {
  LABox hull = LAColumn_Box(group);
  hull.ExtendBox(region);
  return LA_RectFree(group, hull, share, nullptr, &region);
}

bool LA_RectFreeWithGroup(const LAColumn& group, const LAColumn& other, float share) {
  LABox hull = LAColumn_Box(group);
  hull.ExtendBox(LAColumn_Box(other));
  return LA_RectFree(group, hull, share, &other, nullptr);
}

bool LA_ColumnsOverlapH(const LAColumn& a, const LAColumn& b, float share) {
  const int wider = std::max(a.right - a.left, b.right - b.left);
  return wider != 0 && Quotient(LA_ClippedOverlap(a.left, a.right, b.left, b.right), wider) > share;
}

LAAboveBelow LAColumn_NearestAboveBelow(const LAColumn& column, const LATextRgn& region) {
  Nearest<LATextRgn> above, below;
  for (LATextRgn* other : column.regions) {
    if (other == &region) continue;
    const int gapAbove = region.top - other->bottom;
    const int gapBelow = other->top - region.bottom;
    const bool interlocked = LA_OverlapV(region, *other) && LA_Stacked(region, *other);
    if (interlocked ? other->top < region.top : gapAbove >= 0) above.Offer(other, gapAbove);
    if (interlocked ? other->bottom > region.bottom : gapBelow >= 0) below.Offer(other, gapBelow);
  }
  return {above.region, below.region};
}

LAOverlappedRegion LA_MostOverlappedRegion(const LAColumn& group, const LAColumn& other, float share) {
  const int narrower = std::min(group.right - group.left, other.right - other.left);
  const int leastOverlap = static_cast<int>(static_cast<float>(narrower) * share);
  LAOverlappedRegion best;
  float bestRatio = 0;
  for (LATextRgn* member : group.regions) {
    if (member->lineCount == 0) return {member, kLayoutUnset};  // Nothing to weigh it by: it goes first.
    int lineSum = 0;
    for (const LATextRgn* rival : other.regions) {
      if (LA_HOverlapLen(*member, *rival) > leastOverlap) lineSum += rival->lineCount;
    }
    const float ratio = Quotient(lineSum, member->lineCount);
    if (ratio > bestRatio) {
      bestRatio = ratio;
      best = {member, lineSum};
    }
  }
  return best;
}

bool LAColumn_EdgesAgree(const LAColumn& column, const LATextRgn& region, std::span<LATextRgn* const> exclude) {
  const int tolerance = (region.Width() * 3 + 50) / 100;
  int lines = 0;
  int agreeingLines = 0;
  for (const LATextRgn* other : column.regions) {
    if (other == &region || other->lineCount < 5) continue;
    if (std::find(exclude.begin(), exclude.end(), other) != exclude.end()) continue;
    lines += other->lineCount;
    if (std::abs(other->left - region.left) < tolerance && std::abs(other->right - region.right) < tolerance) {
      agreeingLines += other->lineCount;
    }
  }
  return 2 * agreeingLines > lines;
}

}  // namespace lumorix
