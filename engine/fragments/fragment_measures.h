// Profiles, orderings and cached statistics of fragment lists, as the slice finder (line_finder.h) uses them. Rows are
// shifted rows (see skew_shear.h) unless stated.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>

#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_container.h"

namespace lumorix {

// An empty box adds nothing.
void Line_UnionBox(Box& box, const Box& other);

// The element at count / 2 in sorted order. There must be one.
inline int Line_Median(PoolVector<int> values) {
  const auto middle = values.begin() + std::ssize(values) / 2;
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

// How many strokes a row of the fragment crosses, rounded.
inline int Line_RunsPerRow(const OCR::Fragment& fragment) {
  const int height = std::max(fragment.Height(), 1);
  return (height / 2 + fragment.runCount) / height;
}

// --- Profiles. Index 0 is the area's left column or top row. ---

// Adds each fragment's runs per row, at most 4, to its columns.
void Line_ColumnRunProfile(const OCR::FragmentList& fragments, const Box& area, std::span<uint16_t> profile);
PoolVector<int> Line_RowInkProfile(const OCR::FragmentList& fragments, const Box& area);

struct ProfileValley {
  int ink = 0;
  int row = 0;
};
// The first minimum between two rows, which are clamped into the area.
ProfileValley Line_ThinnestRow(std::span<const int> profile, const Box& area, int firstRow, int lastRow);

// --- Orderings ---

inline bool Line_CompareRunLength(const OCR::Fragment& a, const OCR::Fragment& b) {
  return int64_t{b.runCount} * a.pixelCount < int64_t{b.pixelCount} * a.runCount;
}
inline bool Line_CompareSecond(const std::pair<int, int>& a, const std::pair<int, int>& b) {
  return a.second < b.second;
}
inline bool Line_CompareCentreRow(const OCR::Fragment& a, const OCR::Fragment& b) {
  return a.ShiftedCentreRow() < b.ShiftedCentreRow();
}
inline bool Line_CompareHeight(const OCR::Fragment& a, const OCR::Fragment& b) { return a.Height() < b.Height(); }

// --- Statistics. An empty list gives 0 or the empty box. ---

Box Line_ComputeShiftedBox(const OCR::FragmentList& fragments);
// The median of the mean run lengths of the fragments that reach in between two columns.
float Line_MedianRunLength(const OCR::FragmentList& fragments, int left, int right);

// These are computed only when the list's cached value is stale.
Box Frag_CachedBoundingBox(OCR::FragmentListWithStats& fragments);  // In image rows.
Box Frag_CachedShiftedBox(OCR::FragmentListWithStats& fragments);
int Line_MaxFragmentHeight(OCR::FragmentListWithStats& fragments);
int Line_MedianFragmentHeight(OCR::FragmentListWithStats& fragments);
int Line_MedianCentreRow(OCR::FragmentListWithStats& fragments);
// The summed distance of the fragments' centres from that median.
int Line_CentreRowDeviation(OCR::FragmentListWithStats& fragments);

}  // namespace lumorix
