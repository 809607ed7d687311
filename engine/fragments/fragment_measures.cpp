/*
 * Measures lists of fragments: how their runs and ink spread over an area, the boxes around them,
 * and medians of their sizes and positions. The medians sort a separate array of pointers, so the
 * list keeps its order. Statistics of a FragmentListWithStats go through Refreshed, which computes
 * a value once and then answers from the list's `stats` until they are marked stale.
 */
#include "engine/fragments/fragment_measures.h"

#include <cstdlib>

#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_runs.h"

namespace lumorix {
namespace {

using FragmentOrder = bool (*)(const OCR::Fragment&, const OCR::Fragment&);
using Fragments = PoolVector<const OCR::Fragment*>;

// The pointers are borrowed and hold no references, so the result is good only while the list
// keeps its fragments.
Fragments PointersTo(const OCR::FragmentList& list) {
  Fragments fragments;
  for (const auto& fragment : list) fragments.push_back(fragment.get());
  return fragments;
}

// Takes the upper of the two middle elements when the count is even: heights 10, 12, 15 and 20
// give 15. `fragments` must not be empty. The array is a sorted copy, but the returned reference
// is to the fragment itself and outlives it.
const OCR::Fragment& MedianBy(FragmentOrder isBefore, Fragments fragments) {
  std::stable_sort(fragments.begin(), fragments.end(), [&](auto* a, auto* b) { return isBefore(*a, *b); });
  return *fragments[fragments.size() / 2];
}

// `cached` must be one of the list's own `stats`. For an empty list, marking them stale resets
// that very entry, so the return below gives its default value. `compute` therefore never sees an
// empty list, which the medians rely on.
template <typename Value, typename Compute>
Value Refreshed(OCR::FragmentListWithStats& fragments, OCR::Cached<Value>& cached, Compute compute) {
  if (fragments.IsEmpty()) {
    fragments.MarkStale();
  } else if (cached.stale) {
    cached = {compute(), false};
  }
  return cached.value;
}

}  // namespace

void Line_UnionBox(Box& box, const Box& other) {
  if (Frag_IsBoxEmpty(other)) return;
  // Without this, the edges of an empty box would count in the minimum and maximum below.
  if (Frag_IsBoxEmpty(box)) box = other;
  box = {std::min(box.top, other.top), std::max(box.bottom, other.bottom), std::min(box.left, other.left),
         std::max(box.right, other.right)};
}

void Line_ColumnRunProfile(const OCR::FragmentList& fragments, const Box& area, std::span<uint16_t> profile) {
  constexpr int kMostRunsPerRow = 4;
  // Also bounded by the span, so no write passes its end. An empty span gives -1 and the column
  // loop does not run.
  const int lastIndex = std::min(Frag_BoxWidth(area), static_cast<int>(profile.size()) - 1);
  for (const auto& fragment : fragments) {
    if (fragment->Left() >= area.right || fragment->Right() <= area.left) continue;
    if (fragment->ShiftedTop() >= Frag_BoxBottom(area) || fragment->ShiftedBottom() <= Frag_BoxTop(area)) continue;
    // The rounded average stands for every column of the fragment's box, wherever its runs really
    // lie. A fragment of 10 rows and 23 runs adds 2; at columns 105 to 112 of an area starting at
    // 100, that goes to indices 5 to 12.
    const auto runs = static_cast<uint16_t>(std::min(Line_RunsPerRow(*fragment), kMostRunsPerRow));
    const int last = std::min(fragment->Right() - area.left, lastIndex);
    for (int index = std::max(fragment->Left() - area.left, 0); index <= last; ++index) profile[index] += runs;
  }
}

PoolVector<int> Line_RowInkProfile(const OCR::FragmentList& fragments, const Box& area) {
  PoolVector<int> profile(Frag_BoxHeight(area));
  for (const auto& fragment : fragments) {
    const int first = std::max<int>(fragment->ShiftedTop(), area.top);
    const int last = std::min<int>(fragment->ShiftedBottom(), area.bottom);
    // The columns decide only whether the fragment takes part; its runs are then counted at full
    // length.
    if (fragment->Left() > area.right || fragment->Right() < area.left || first > last) continue;
    // May build the fragment's run data, so it comes after the fragments that miss the area are
    // skipped.
    const FragmentRowRange rows = Frag_GetRowRange(*fragment);
    for (int row = first; row <= last; ++row) {
      for (const PixelRun& run : rows.Row(row - fragment->ShiftedTop())) {
        // Both ends belong to the run: 4 to 9 adds 6.
        profile[row - area.top] += run.end - run.start + 1;
      }
    }
  }
  return profile;
}

ProfileValley Line_ThinnestRow(std::span<const int> profile, const Box& area, int firstRow, int lastRow) {
  if (profile.empty()) return {0, firstRow};
  const int lastIndex = static_cast<int>(profile.size()) - 1;
  // Rows that miss the area are held inside it, so that there is always a thinnest row to answer.
  const int first = std::clamp(firstRow - area.top, 0, lastIndex);
  // Clamped from `first` upwards, so the range holds at least one row even if `lastRow` lies above
  // `firstRow`. With the area's top at 100 and 20 rows, rows 95 to 103 become indices 0 to 3.
  const int last = std::clamp(lastRow - area.top, first, lastIndex);
  const auto thinnest = std::min_element(profile.begin() + first, profile.begin() + last + 1);
  return {*thinnest, area.top + static_cast<int>(thinnest - profile.begin())};
}

Box Line_ComputeShiftedBox(const OCR::FragmentList& fragments) {
  Box box = kEmptyFragmentBox;
  for (const auto& fragment : fragments) {
    if (Frag_IsBoxEmpty(fragment->box)) continue;
    Line_UnionBox(
        box, Box::FromEdges(fragment->ShiftedTop(), fragment->ShiftedBottom(), fragment->Left(), fragment->Right()));
  }
  return box;
}

float Line_MedianRunLength(const OCR::FragmentList& fragments, int left, int right) {
  Fragments between = PointersTo(fragments);
  // Touching a limit is not enough: between columns 10 and 50, a fragment over 2 to 10 is dropped
  // and one over 2 to 11 stays.
  std::erase_if(between, [&](auto* fragment) { return fragment->Left() >= right || fragment->Right() <= left; });
  if (between.empty()) return 0;
  const OCR::Fragment& median = MedianBy(Line_CompareRunLength, std::move(between));
  // The mean run length of the median fragment: 60 pixels in 12 runs give 5. The lower limit of 1
  // prevents a division by zero.
  return static_cast<float>(median.pixelCount) / static_cast<float>(std::max(median.runCount, 1));
}

Box Frag_CachedBoundingBox(OCR::FragmentListWithStats& fragments) {
  return Refreshed(fragments, fragments.stats.boundingBox, [&] { return fragments.BoundingBox(); });
}

Box Frag_CachedShiftedBox(OCR::FragmentListWithStats& fragments) {
  return Refreshed(fragments, fragments.stats.shiftedBox, [&] { return Line_ComputeShiftedBox(fragments); });
}

int Line_MaxFragmentHeight(OCR::FragmentListWithStats& fragments) {
  return Refreshed(fragments, fragments.stats.maxHeight, [&] {
    int tallest = 0;
    for (const auto& fragment : fragments) tallest = std::max(tallest, fragment->Height());
    return tallest;
  });
}

int Line_MedianFragmentHeight(OCR::FragmentListWithStats& fragments) {
  return Refreshed(fragments, fragments.stats.medianHeight,
                   [&] { return MedianBy(Line_CompareHeight, PointersTo(fragments)).Height(); });
}

int Line_MedianCentreRow(OCR::FragmentListWithStats& fragments) {
  return Refreshed(fragments, fragments.stats.medianCentreRow,
                   [&] { return MedianBy(Line_CompareCentreRow, PointersTo(fragments)).ShiftedCentreRow(); });
}

int Line_CentreRowDeviation(OCR::FragmentListWithStats& fragments) {
  return Refreshed(fragments, fragments.stats.centreRowDeviation, [&] {
    // Fills or reuses the median's own cache entry and leaves the other statistics alone.
    const int median = Line_MedianCentreRow(fragments);
    int deviation = 0;
    // A sum, not a mean, so it grows with the number of fragments: centres 10, 12 and 17 have
    // median 12 and give 2 + 0 + 5 = 7.
    for (const auto& fragment : fragments) deviation += std::abs(fragment->ShiftedCentreRow() - median);
    return deviation;
  });
}

}  // namespace lumorix
