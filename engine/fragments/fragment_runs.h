// Reading a fragment's black runs row by row.
#pragma once

#include <span>

#include "engine/bitmap/run_list.h"
#include "engine/fragments/fragment.h"

namespace lumorix {

using RowRuns = std::span<const PixelRun>;

// Rows count from the fragment's top. A fragment without run data has none.
class FragmentRowRange {
 public:
  FragmentRowRange() = default;
  explicit FragmentRowRange(const RunList* list) : list_(list && !list->IsEmpty() ? list : nullptr) {}

  int RowCount() const { return list_ ? list_->rowCount : 0; }
  // Empty outside the fragment.
  RowRuns Row(int index) const { return index >= 0 && index < RowCount() ? RowRuns(list_->Row(index)) : RowRuns(); }
  RowRuns AllRuns() const { return list_ ? RowRuns(list_->runs, list_->runCount) : RowRuns(); }
  const RunList* Runs() const { return list_; }  // Null for a range without rows.

 private:
  const RunList* list_ = nullptr;
};

// Steps through the rows of a range from its first: the row's entry in the row index, and the runs.
struct FragmentRowIterator {
  const int32_t* rowIndex = nullptr;
  const PixelRun* runs = nullptr;

  RowRuns Runs() const { return {runs + rowIndex[0], runs + rowIndex[1]}; }
  FragmentRowIterator& operator++() {
    ++rowIndex;
    return *this;
  }
  friend bool operator==(const FragmentRowIterator&, const FragmentRowIterator&) = default;
};

inline void Frag_InitRowRange(FragmentRowRange& range) { range = FragmentRowRange(); }
inline void Frag_InitRowIterator(FragmentRowIterator& iterator) { iterator = {}; }

// Builds the run data when needed.
inline FragmentRowRange Frag_GetRowRange(OCR::Fragment& fragment) {
  FragmentRowRange range;
  Frag_InitRowRange(range);
  if (const RunList* runs = Frag_GetRunData(fragment)) range = FragmentRowRange(runs);
  return range;
}

// At the first row, and past the last. Both are the same for a range without rows.
void Frag_RowIteratorFromRange(FragmentRowIterator& iterator, const FragmentRowRange& range);
void Frag_RowRangeBegin(const FragmentRowRange& range, FragmentRowIterator& iterator);
void Frag_RowRangeEnd(const FragmentRowRange& range, FragmentRowIterator& iterator);

// From column x to the nearest run of a row that has runs; 0 inside one.
int64_t Frag_RowDistanceSquared(int x, RowRuns row);

}  // namespace lumorix
