// The working object of line finding in one zone, and the passes that work on it. It holds the zone's fragments
// while they wait for a line; those still waiting at the end are released with it. Its own way of finding lines is
// from a row profile, which suits lines that run straight across the zone (for the others see line_finder.h).
// Rows are shifted rows throughout (see skew_shear.h).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/bitmap/bitmap.h"
#include "engine/core/pool_containers.h"
#include "engine/fragments/fragment_builders.h"
#include "engine/fragments/intervals.h"
#include "engine/fragments/line_find_params.h"
#include "engine/fragments/skew_shear.h"
#include "engine/fragments/zone_line.h"

namespace lumorix {

// Leaves the elements that a vector grows by unset, for scratch whose users write each entry before they read it.
template <typename Element>
struct UnfilledPoolAllocator : PoolAllocator<Element> {
  template <typename Other>
  struct rebind {
    using other = UnfilledPoolAllocator<Other>;
  };

  UnfilledPoolAllocator() = default;
  template <typename Other>
  UnfilledPoolAllocator(const UnfilledPoolAllocator<Other>&) {}

  template <typename Target>
  void construct(Target* target) noexcept {
    ::new (static_cast<void*>(target)) Target;
  }
  template <typename Target, typename... Arguments>
  void construct(Target* target, Arguments&&... arguments) {
    ::new (static_cast<void*>(target)) Target(std::forward<Arguments>(arguments)...);
  }
};

// Scratch with an entry for each row of a range, indexed by the row itself, so that a zone low on a tall page needs
// no more entries than the same zone at the top of a short one.
class RowTable {
 public:
  // Entries for the rows [firstRow, firstRow + rowCount), left unset.
  void Cover(int firstRow, int rowCount) {
    firstRow_ = firstRow;
    cells_.clear();
    cells_.resize(static_cast<size_t>(std::max(rowCount, 0)));
  }
  void CoverZeroed(int firstRow, int rowCount) {
    Cover(firstRow, rowCount);
    std::ranges::fill(cells_, 0);
  }
  void Release() {
    cells_ = {};
    firstRow_ = 0;
  }

  int& operator[](int row) { return cells_[Index(row)]; }
  int operator[](int row) const { return cells_[Index(row)]; }
  // The entries of the rows from `first` to `last`, both included; empty when `last` lies above `first`.
  std::span<int> Rows(int first, int last) {
    return last < first ? std::span<int>() : std::span(cells_).subspan(Index(first), Count(first, last));
  }
  std::span<const int> Rows(int first, int last) const {
    return last < first ? std::span<const int>() : std::span(cells_).subspan(Index(first), Count(first, last));
  }
  // The first `count` entries as scratch of another kind, whatever rows they stand for; added ones are unset.
  std::span<int> FirstCells(int count) {
    if (std::ssize(cells_) < count) cells_.resize(static_cast<size_t>(count));
    return std::span(cells_).first(static_cast<size_t>(count));
  }

  int FirstRow() const { return firstRow_; }
  int EndRow() const { return firstRow_ + CellCount(); }  // Exclusive.
  int CellCount() const { return static_cast<int>(cells_.size()); }

 private:
  size_t Index(int row) const { return static_cast<size_t>(row - firstRow_); }
  static size_t Count(int first, int last) { return static_cast<size_t>(last - first + 1); }

  std::vector<int, UnfilledPoolAllocator<int>> cells_;
  int firstRow_ = 0;
};

struct LineProfiler {
  LineFindParams params;
  double skew = 0;
  int zoneId = 0;
  OCR::FragmentVector& fragments;  // The zone's input, until Line_SplitWideFragments has emptied it.
  const RunSource& source;
  ZoneLineSet& set;

  bool marksRulingParity = false;
  std::optional<RowShear> shear{};
  OCR::FragmentList waiting{};
  OCR::FragmentList strokePieces{};  // Underlines and rules cut from wide fragments.

  // Scratch for the rows that the zone's fragments cover, and one beyond on either side. The first is the row profile
  // until the lines are cut; the others are not cleared, as the line measurement clears what it counts in. The
  // height counts are indexed by height, from 0.
  RowTable rowWeights{};
  RowTable bottomCounts{};
  std::vector<int, UnfilledPoolAllocator<int>> heightCounts{};
  // Every row of rowWeights above this one has stayed 0 since the profile was cleared, so that a search up the
  // profile need not walk the empty rows between the zone and the top of the page.
  int lowestWrittenRow = INT_MAX;

  void NoteWrittenFrom(int row) { lowestWrittenRow = std::min(lowestWrittenRow, row); }
  int64_t slopeRowsWalked = 0;  // By the erasing of cut lines, for measuring what a zone's cut costs.

  // Lower fragments are small: they do not decide where lines lie.
  int MinLineHeight() const { return params.minHeight; }
  bool IsTall(const OCR::Fragment& fragment) const { return fragment.Height() >= MinLineHeight(); }
  int PixelsPerMillimetre() const { return params.yDpi / 25; }
};

inline LineProfiler Line_InitProfiler(const LineFindParams& params, double skew, int zoneId,
                                      OCR::FragmentVector& fragments, const RunSource& source, ZoneLineSet& set) {
  return {params, skew, zoneId, fragments, source, set};
}

// Releases the fragments still waiting and the row scratch.
void Line_DestroyProfiler(LineProfiler& profiler);

// For fragments that already have their row shifts.
inline void Line_SetProfilerShear(LineProfiler& profiler, const RowShear& shear) { profiler.shear = shear; }

inline bool Line_BandHoldsMostOf(int bandTop, int bandBottom, const OCR::Fragment& fragment) {
  return Line_OverlapsMost(bandTop, bandBottom, fragment.ShiftedTop(), fragment.ShiftedBottom());
}

// --- line_profiler.cpp ---

// Cuts the lines and gives them their fragments; false when there is no line.
bool Line_CutProfileLines(LineProfiler& profiler);
// Moves each tall fragment into the first line whose band holds most of it.
void Line_AssignTallFragments(const LineProfiler& profiler, OCR::FragmentList& fragments, ZoneLineSet& set);

// --- line_measurement.cpp ---

void Line_MeasureLines(LineProfiler& profiler);
// Lets neighbouring lines of the same print share a boundary midway between their bodies.
void Line_SettleBoundaries(LineProfiler& profiler);
// Whether the fragment is drawn with a much thicker pen, or is much more open, than the line's characters.
bool Line_IsStrokeOutlier(OCR::Fragment& fragment, const ZoneLine& line);

// --- line_merging.cpp ---

// Merges thin, sparse lines, such as a row of accents, into a neighbour.
void Line_MergeLines(LineProfiler& profiler);

// --- small_fragments.cpp ---

void Line_AttachSmallFragments(LineProfiler& profiler);
void Line_AssignSplitPieces(LineProfiler& profiler);

// --- ambiguous_fragments.cpp ---

// Places, or cuts between two lines, the tall fragments that no band has claimed.
void Line_PlaceAmbiguousFragments(LineProfiler& profiler);

// --- wide_fragments.cpp ---

// Moves the zone's fragments into the profiler, separating underlines and rules from the characters that touch them.
void Line_SplitWideFragments(LineProfiler& profiler);

// A fragment taken apart into a horizontal stroke and the characters that touch it, painted over its box.
struct StrokeLayers {
  explicit StrokeLayers(const Box& fragmentBox);
  bool IsAllocated() const { return characters && stroke; }
  void Paint(OCR::Fragment& fragment, Bitmap& layer) const;

  Box box;
  BitmapPtr characters;
  BitmapPtr stroke;
};

// Gives the characters back the stroke's pixels that lie in vertical gaps of less than `bridgeHeight` rows between
// their parts, so that a descender stays whole, and adds those of at least `minHeight` rows to `result`.
void Line_LabelBridgedCharacters(const StrokeLayers& layers, int bridgeHeight, int minHeight, const RunSource& source,
                                 OCR::FragmentContainer& result);

// --- line_cleaning.cpp ---

// Moves specks off the main lists and attaches small fragments to the characters near them.
void Line_CleanLines(ZoneLineSet& set, int xDpi, int yDpi);
// Separates the underlines that are found only with the help of a line's baseline.
void Line_SplitLongFragmentsAll(LineProfiler& profiler);

// --- word_marks.cpp ---

void Line_MarkWords(LineProfiler& profiler);
// Gives a profiler that made no row profile, as on the slice path, the row scratch that the word marks use: the first
// table zeroed with as many entries as the gap counts need, the others empty. Returns 0.
int Line_AllocGapBuffer(LineProfiler& profiler, const Box& box);

}  // namespace lumorix
