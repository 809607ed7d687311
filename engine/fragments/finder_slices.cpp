// Measures a zone, cuts it into vertical slices and finds the line bands in each slice's row profile.
#include <algorithm>
#include <iterator>
#include <type_traits>

#include "engine/bitmap/histogram.h"
#include "engine/core/pool_containers.h"
#include "engine/core/region.h"
#include "engine/fragments/fragment_measures.h"
#include "engine/fragments/line_finder_internal.h"

namespace lumorix {
namespace {

// --- Measuring ---

class MedianCounter {
 public:
  explicit MedianCounter(int binCount) { Hist_Init(histogram_, binCount); }
  // The destructor gives the histogram back with Hist_Free, so exactly one object may own it.
  MedianCounter(const MedianCounter&) = delete;
  MedianCounter& operator=(const MedianCounter&) = delete;
  ~MedianCounter() { Hist_Free(histogram_); }

  void Add(int value) { histogram_.AddClamped(value); }
  int Median() {
    Hist_UpdateTotals(histogram_);
    return Hist_PercentileBin(histogram_, 50);
  }

 private:
  Histogram histogram_;
};

// Fragments lower than a 25th of an inch are left out of the median: at 300 dpi that is 11 rows or
// fewer, while 12 still counts. Dots and specks would otherwise pull the character height down.
// They still enter smallPixels and the share of small fragments.
void MeasureHeights(LineFinder& finder, const OCR::FragmentList& fragments) {
  MedianCounter heights(2 * finder.yDpi);
  int smallCount = 0;
  finder.smallPixels = finder.largePixels = 0;
  for (const auto& fragment : fragments) {
    if (fragment->Height() * 25 < finder.yDpi) {
      finder.smallPixels += fragment->pixelCount;
      ++smallCount;
    } else {
      finder.largePixels += fragment->pixelCount;
      heights.Add(fragment->Height());
    }
  }
  finder.medianHeight = heights.Median();
  finder.manySmallFragments = smallCount * 3 > fragments.Count();
  // The limit is lowered but not raised here: a median of 40 makes it 30 unless it was lower
  // already. MeasureWidths filters by it, so the heights have to be measured first.
  if (!finder.IsNoisy()) finder.minUsableHeight = std::min(finder.minUsableHeight, finder.medianHeight * 3 / 4);
}

void MeasureWidths(LineFinder& finder, const OCR::FragmentList& fragments) {
  MedianCounter widths(2 * finder.xDpi);
  MedianCounter inkPerRow(2 * finder.xDpi);
  for (const auto& fragment : fragments) {
    if (fragment->Height() < finder.minUsableHeight) continue;
    widths.Add(fragment->Width());
    if (fragment->Height() != 0) inkPerRow.Add((fragment->pixelCount / 2 + fragment->pixelCount) / fragment->Height());
  }
  finder.medianWidth = widths.Median();
  finder.medianInkPerRow = inkPerRow.Median();
}

// A slice should hold about ten characters of a line.
void ChooseSliceWidth(LineFinder& finder) {
  Box& box = finder.zoneBox;
  // With 300 dpi, no noise and a median width of 20, this is max(75, 200, 1) = 200. The 1 keeps
  // the division below valid when both the resolution and the median are tiny.
  const int wanted = std::max({finder.IsNoisy() ? finder.xDpi : finder.xDpi / 4, 10 * finder.medianWidth, 1});
  finder.sliceCount = (box.right - box.left) / wanted + 1;
  finder.sliceWidth = (Frag_BoxWidth(box) + finder.sliceCount - 1) / finder.sliceCount;
  // Rounding the slice width up can carry the last slice past the zone, so the box grows to match.
  // The column profile and the last slice's right edge are later taken from this wider box.
  box.right = static_cast<int16_t>(std::min<int>(box.left + finder.sliceWidth * finder.sliceCount, INT16_MAX));
}

void MakeSlices(LineFinder& finder) {
  // The count from ChooseSliceWidth was a target; merged or halved cuts can change it, so it is
  // taken again from the map. Walking the map from left to right lets a slice end one column
  // before the next one starts.
  finder.sliceCount = static_cast<int>(finder.sliceMap.size());
  finder.slices.reserve(finder.sliceMap.size());
  for (const auto& [column, index] : finder.sliceMap) {
    if (!finder.slices.empty()) finder.slices.back().x1 = column - 1;
    LineFinderSlice& slice = finder.slices.emplace_back();
    slice.x0 = column;
    slice.x1 = finder.zoneBox.right;
    slice.rowProfile.resize(finder.rowCount);
  }
}

// --- Cutting. Positions count from the zone box's left column. ---

PoolVector<float> PeakedKernel(int width) {
  // The weights rise with the square of the distance from the ends: width 5 gives 0, 0.25, 1,
  // 0.25, 0. The width must be at least 2, or half is 0 and divides by zero; an odd width gives a
  // single peak.
  const int half = width / 2;
  PoolVector<float> weights(width);
  for (int j = 0; j <= half; ++j) {
    weights[j] = weights[width - 1 - j] = static_cast<float>(j * j) / static_cast<float>(half * half);
  }
  return weights;
}

PoolVector<int> SmoothedColumnProfile(const LineFinder& finder) {
  const int width = Frag_BoxWidth(finder.zoneBox);
  const int kernelWidth = std::max(2 * std::min(finder.medianWidth, finder.xDpi / 8) + 1, 3);
  const Box area = Box::FromEdges(finder.shear.top, finder.shear.bottom, finder.zoneBox.left, finder.zoneBox.right);
  // The profile starts half a kernel in, so the peak weight at k = kernelWidth / 2 meets the very
  // column being summed. The extra kernelWidth entries keep padded[column + k] in range at both
  // borders.
  PoolVector<uint16_t> padded(width + kernelWidth);
  Line_ColumnRunProfile(*finder.source, area, std::span(padded).subspan(kernelWidth / 2));

  // With the kernel in the outer loop, the columns are summed side by side.
  const PoolVector<float> weights = PeakedKernel(kernelWidth);
  PoolVector<float> sums(width);
  for (int k = 0; k < kernelWidth; ++k) {
    const float weight = weights[k];
    for (int column = 0; column < width; ++column) sums[column] += static_cast<float>(padded[column + k]) * weight;
  }
  PoolVector<int> smoothed(width);
  std::transform(sums.begin(), sums.end(), smoothed.begin(),
                 [](float sum) { return static_cast<int>(std::min(sum, float{UINT16_MAX})); });
  return smoothed;
}

// The lightest column of each strip but the first; of two that lie close together, the lighter.
PoolVector<int> LightestColumns(const PoolVector<int>& ink, int stripWidth, int stripCount) {
  // The first slice starts at the zone's left edge. This 0 is not replaced below, because strip 1
  // begins a whole strip away and its cut is therefore always added.
  PoolVector<int> cuts{0};
  const int width = static_cast<int>(ink.size());
  for (int strip = 1; strip < stripCount && strip * stripWidth < width; ++strip) {
    const auto stripEnd = ink.begin() + std::min((strip + 1) * stripWidth, width);
    const int cut = static_cast<int>(std::min_element(ink.begin() + strip * stripWidth, stripEnd) - ink.begin());
    // A cut of an earlier strip than the last lies more than a strip away.
    if (cut - cuts.back() >= 4 * stripWidth / 5) {
      // With strips of 100, cuts at 195 and 230 are only 35 apart, under the limit of 80, so one
      // survives. On equal ink the later one wins.
      cuts.push_back(cut);
    } else if (ink[cuts.back()] >= ink[cut]) {
      cuts.back() = cut;
    }
  }
  return cuts;
}

// Replacing a cut can leave a wide gap: with strips of 100, a cut at 199 replaced by one at 278
// leaves 278 columns after 0, so one is added at 139. The inserted cut takes position i, so the
// loop tests the left half again before moving on to the right. The widest width must be at least
// 1, or the halving would not end.
void HalveWideSlices(PoolVector<int>& cuts, int widest) {
  for (size_t i = 1; i < cuts.size(); ++i) {
    while (cuts[i] - cuts[i - 1] > widest) cuts.insert(cuts.begin() + i, (cuts[i - 1] + cuts[i]) / 2);
  }
}

// --- Row profiles ---

// Its ink per row, but no more than ordinary characters would put into its width.
uint16_t RowWeight(const LineFinder& finder, const OCR::Fragment& fragment, int64_t usualInk) {
  const int height = std::max(fragment.Height(), 1);
  const int inkPerRow = static_cast<uint16_t>(height / 2 + fragment.pixelCount) / height;
  const int characterWidth = std::max(std::min(fragment.Width(), finder.medianHeight), height);
  // A solid bar 90 wide and 30 high has 90 ink per row. With a median height of 30 and usual ink
  // of 8 it counts as 90 * 8 / 30 = 24, like three characters side by side, so rules and blots
  // don't drown the text.
  return static_cast<uint16_t>(std::min<int64_t>(fragment.Width() * usualInk / characterWidth, inkPerRow));
}

void AddToRows(std::span<uint16_t> profile, int first, int end, uint16_t weight) {
  end = std::min(end, static_cast<int>(profile.size()));
  for (int row = std::max(first, 0); row < end; ++row) profile[row] += weight;
}

// Lines that drift across the zone fill the valleys of its profile and lower its peaks.
float AlignmentScore(const HillStatistics& zone, const HillStatistics& slices) {
  // The cushion avoids a division by zero and mutes small valley differences. With a zone peak sum
  // of 500 it is 51, so levels of 40 in the slices and 90 in the zone give 91 / 141, about 0.65.
  const double cushion = 1 + static_cast<float>(zone.peakSum) / 10.0;
  auto valleyRatio = static_cast<float>((static_cast<float>(slices.levelSum) + cushion) /
                                        (static_cast<float>(zone.levelSum) + cushion));
  if (valleyRatio > 0.8) valleyRatio = 1;
  const float peakRatio =
      slices.peakSum == 0 ? 1 : static_cast<float>(zone.peakSum) / static_cast<float>(slices.peakSum);
  // A valley ratio between 0.75 and 0.8 is forgiven only if the peaks are nearly intact; otherwise
  // both losses multiply.
  return valleyRatio > 0.75 && peakRatio > 0.98 ? peakRatio : peakRatio * valleyRatio;
}

}  // namespace

// The shear and the source must be set beforehand, as the row count and the column profile come
// from them. The steps build on each other: heights, widths, slice width, cuts, slices.
void Line_MeasureZone(LineFinder& finder, const OCR::FragmentList& fragments) {
  finder.roughZone = Rgn_TestFlags(finder.zoneId, RegionFlag::kRoughText);
  MeasureHeights(finder, fragments);
  MeasureWidths(finder, fragments);
  finder.zoneBox = fragments.BoundingBox();
  finder.rowCount = std::max(finder.shear.bottom - finder.shear.top + 1, 0);
  ChooseSliceWidth(finder);
  Line_FindSliceCuts(finder);
  MakeSlices(finder);
}

void Line_FindSliceCuts(LineFinder& finder) {
  PoolVector<int> cuts = LightestColumns(SmoothedColumnProfile(finder), finder.sliceWidth, finder.sliceCount);
  HalveWideSlices(cuts, 2 * finder.sliceWidth);
  int index = 0;
  for (const int cut : cuts) finder.sliceMap[finder.zoneBox.left + cut] = index++;
}

void Line_RebuildSliceMap(LineFinder& finder) {
  finder.sliceMap.clear();
  int index = 0;
  for (const LineFinderSlice& slice : finder.slices) finder.sliceMap[slice.x0] = index++;
}

// The slices' cursors keep pointing into their lists when a split moves the slices, as the moves hand the lists over
// whole.
static_assert(std::is_nothrow_move_constructible_v<LineFinderSlice> &&
              std::is_nothrow_move_assignable_v<LineFinderSlice>);

// Makes x the last column of the left part and returns the column where the right side begins. A
// slice of 100 to 199 split at 150 becomes 100 to 150 and 151 to 199, and 151 is returned. At 100
// or 199 nothing is split, and the result is 100 or 200.
int Line_SplitSliceAt(LineFinder& finder, int x) {
  const auto slice = finder.slices.begin() + Line_SliceOfColumn(finder.sliceMap, x);
  if (x <= slice->x0) return x;
  if (x >= slice->x1) return x + 1;
  // The copy lists the same pieces as the left part. Pieces that should end at the cut have to be
  // trimmed by the caller, as Line_PeelToNeighbour does.
  LineFinderSlice rightPart = *slice;
  rightPart.x0 = x + 1;
  slice->x1 = x;
  const int index = static_cast<int>(slice - finder.slices.begin());
  if (finder.sliceCursorsOpen) {
    // The copy's list is new, and both parts have a new edge.
    finder.sliceCursors[index][1].valid = finder.sliceCursors[index][2].valid = false;
    // The cursors run parallel to the slices, so an entry goes in at the same index as the new
    // slice.
    finder.sliceCursors.insert(finder.sliceCursors.begin() + index + 1, std::array<SliceCursor, 3>{});
  }
  finder.slices.insert(std::next(slice), std::move(rightPart));
  ++finder.sliceCount;
  // The slices right of the cut move up by one, as Line_RebuildSliceMap would number them.
  for (auto later = finder.sliceMap.upper_bound(x); later != finder.sliceMap.end(); ++later) ++later->second;
  // Added after the renumbering, which would otherwise bump this entry too.
  finder.sliceMap.emplace(x + 1, index + 1);
  if (finder.sliceCursorsOpen) Line_ListNewSlice(finder, index + 1);
  return x + 1;
}

void Line_DestroySlice(LineFinderSlice& slice) {
  slice.hills = {};
  slice.pieces = {};
}

void Line_ClearSlices(LineFinder& finder) {
  for (LineFinderSlice& slice : finder.slices) Line_DestroySlice(slice);
  finder.slices.clear();
}

void Line_AccumulateSliceProfiles(LineFinder& finder) {
  const int usualInk = finder.medianInkPerRow * finder.yDpi / std::max(finder.xDpi, 1) * (finder.IsNoisy() ? 5 : 1);
  for (const auto& fragment : *finder.source) {
    const int height = std::max(fragment->Height(), 1);
    if (height < finder.minUsableHeight || height > finder.maxUsableHeight) continue;
    const int first = fragment->ShiftedTop() - finder.shear.top;
    const int end = first + fragment->Height();
    const uint16_t weight = RowWeight(finder, *fragment, usualInk);
    const int lastSlice = Line_SliceOfColumn(finder.sliceMap, fragment->Right());
    // A fragment that spans several slices adds its full row weight to each of them, not a share.
    for (int index = Line_SliceOfColumn(finder.sliceMap, fragment->Left()); index <= lastSlice; ++index) {
      const std::span profile(finder.slices[index].rowProfile);
      AddToRows(profile, first, end, weight);
      // The middle third counts double, so that lines whose ascenders and descenders interleave stay apart.
      if (height > finder.medianHeight / 2) AddToRows(profile, first + height / 3, end - height / 3, weight);
    }
  }
}

// A hill turns to falling once the ink drops below the drop ratio of its peak, and a new one
// starts when the ink climbs above the rise ratio of the lowest row since. With ratios 1/2 and
// 3/2, the rows 10, 12, 5, 2, 4 from row 100 give a hill from 100 to 103 and a second from 104,
// sharing a valley of 2. A shallower dip leaves one hill.
ProfileHills Line_FindProfileHills(std::span<const uint16_t> profile, int firstRow, HillRatio drop, HillRatio rise) {
  enum { kOutside, kRising, kFalling } state = kOutside;
  ProfileHills hills;
  ProfileValley valley;
  int row = firstRow;
  for (const int ink : profile) {
    if (state == kOutside && ink > 0) {
      hills.push_back({.startRow = row, .peak = ink});
      state = kRising;
    } else if (state == kRising) {
      hills.back().peak = std::max(hills.back().peak, ink);
      valley = {ink, row};
      if (ink * drop.denominator < hills.back().peak * drop.numerator) state = kFalling;
    } else if (state == kFalling && ink == 0) {
      hills.back().endRow = row;
      state = kOutside;
    } else if (state == kFalling && ink < valley.ink) {
      valley = {ink, row};
    } else if (state == kFalling && ink * rise.denominator > valley.ink * rise.numerator) {
      hills.back().endRow = valley.row;
      hills.back().rightValley = valley.ink;
      hills.push_back({.startRow = valley.row + 1, .peak = ink, .leftValley = valley.ink});
      state = kRising;
    }
    ++row;
  }
  if (state != kOutside) hills.back().endRow = row;
  return hills;
}

HillStatistics Line_HillStatistics(std::span<const ProfileHill> hills) {
  HillStatistics statistics;
  PoolVector<int> gaps;
  for (size_t i = 0; i < hills.size(); ++i) {
    statistics.peakSum += hills[i].peak;
    statistics.levelSum += (hills[i].leftValley + hills[i].rightValley) / 2;
    if (i > 0) gaps.push_back(hills[i].startRow - hills[i - 1].endRow);
  }
  if (!gaps.empty()) statistics.medianGap = Line_Median(std::move(gaps));
  return statistics;
}

void Line_ScoreAlignment(LineFinder& finder) {
  PoolVector<uint16_t> zoneProfile(finder.rowCount);
  HillStatistics allSlices;
  for (LineFinderSlice& slice : finder.slices) {
    // Moving the profile out frees it after this round, so the slices must be filled again before
    // another scoring.
    const auto profile = std::move(slice.rowProfile);
    for (size_t row = 0; row < profile.size(); ++row) zoneProfile[row] += profile[row];
    slice.pieces.clear();
    slice.hills = Line_FindProfileHills(profile, finder.shear.top);
    const HillStatistics statistics = Line_HillStatistics(slice.hills);
    slice.medianHillGap = statistics.medianGap;
    allSlices.peakSum += statistics.peakSum;
    allSlices.levelSum += statistics.levelSum;
  }
  finder.zoneHills = Line_FindProfileHills(zoneProfile, finder.shear.top);
  finder.alignmentScore = AlignmentScore(Line_HillStatistics(finder.zoneHills), allSlices);
}

void Line_MakePieces(LineFinder& finder) {
  for (LineFinderSlice& slice : finder.slices) {
    for (const ProfileHill& hill : slice.hills) {
      const PieceBand band{hill.startRow, hill.endRow};
      // The slices keep bare pointers, so finder.pieces must not move its elements when it grows.
      // The hill's peak becomes the piece's strength.
      slice.pieces.push_back(&finder.pieces.emplace_back(band, slice.x0, slice.x1, hill.peak));
    }
    slice.hills.clear();
  }
}

}  // namespace lumorix
