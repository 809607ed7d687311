// The makers of fragments: each runs the image library's labelling over some rows and adds the components to a
// container. They keep no state. The int results are the library's statuses (IpStatus), 0 for success.
#pragma once

#include <cstdint>
#include <span>

#include "engine/fragments/fragment_container.h"
#include "engine/fragments/run_source.h"

namespace lumorix {

struct Bitmap;

enum class LabellingMode {
  kBoxesOnly = 0,  // Runs are built on demand, for as long as the source and its image live.
  kWithRuns = 1,
};

enum class FilterAnswer : uint8_t { kStop = 0x1, kAdd = 0x2 };
using FilterAnswers = FlagSet<FilterAnswer>;
// Without a filter every fragment is added.
using FragmentFilter = FilterAnswers (*)(OCR::Fragment& fragment, OCR::FragmentContainer& container, void* context);

// Throws std::bad_alloc when the page's fragments outgrow the memory budget.
int Frag_ExtractComponents(const RunSource& source, OCR::FragmentContainer& container, LabellingMode mode,
                           FragmentFilter filter = nullptr, void* filterContext = nullptr);

// Labels a scratch bitmap whose corner lies at (left, top) of the page. The fragments get their runs at once and
// belong to `owner`, so they outlive the bitmap.
int Frag_RelabelBitmap(const Bitmap& bitmap, int left, int top, const RunSource& owner, bool eightConnected,
                       OCR::FragmentContainer& container, FragmentFilter filter = nullptr,
                       void* filterContext = nullptr);

// The pieces that the following make of a fragment have their runs and a row shift of 0.

// The components of the rows up to `row`, and of the rows below it.
void Frag_SplitAtRow(OCR::Fragment& fragment, OCR::FragmentContainer& upper, OCR::FragmentContainer& lower, int row,
                     bool eightConnected);

// `cutColumns` holds the left side's last column for each row. With another number of entries nothing is done and
// the fragment's height is returned.
int Frag_SplitAtColumns(OCR::Fragment& fragment, OCR::FragmentContainer& left, OCR::FragmentContainer& right,
                        std::span<const int> cutColumns, bool eightConnected);

// The components formed by the runs of at least `minWidth` pixels in a band of rows.
void Frag_ExtractRowBand(OCR::Fragment& fragment, OCR::FragmentContainer& container, int firstRow, int lastRow,
                         int minWidth);

struct TaggedRun {
  int row = 0;
  int first = 0;
  int last = 0;
  int tag = 0;
};

// The components formed by the runs that carry `tag`. The table is ordered by row, then by column.
int Frag_ExtractFromRunTable(std::span<const TaggedRun> table, const RunSource& source,
                             OCR::FragmentContainer& container, int tag, LabellingMode mode,
                             FragmentFilter filter = nullptr, void* filterContext = nullptr);

}  // namespace lumorix
