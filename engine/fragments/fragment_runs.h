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

 private:
  const RunList* list_ = nullptr;
};

// Builds the run data when needed.
inline FragmentRowRange Frag_GetRowRange(OCR::Fragment& fragment) {
  return FragmentRowRange(Frag_GetRunData(fragment));
}

// From column x to the nearest run of a row that has runs; 0 inside one.
int64_t Frag_RowDistanceSquared(int x, RowRuns row);

}  // namespace lumorix
