/*
 * Works on black runs in three forms: run lists built from a component's chain, tag images filled
 * and compared by the image library, and packed rows whose runs are counted or rewritten. The row
 * transform leaves the decision about each run to a rule callback, and the trim and smear rules at
 * the end are two such callbacks. The last function works on whole fragments, picking those that
 * overlap a box.
 */
#include "engine/fragments/row_passes.h"

#include <algorithm>

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/histogram.h"
#include "engine/chars/chunk.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/labelling.h"
#include "engine/fragments/span.h"
#include "engine/page/label_map.h"
#include "ipshared/src/i_gray.h"

namespace lumorix {
namespace {

// The library takes an image by the corner of a margin, which it never touches and a tag image does not have.
void* FramedTags(const LabelImage& tags) {
  const auto firstCell = reinterpret_cast<uintptr_t>(tags.Row<uint8_t>(0));
  // Goes back kIpMargin rows and kIpMargin bytes. The sum is done on integers because the address
  // lies outside the image, where pointer arithmetic would be undefined.
  return reinterpret_cast<void*>(firstCell - static_cast<uintptr_t>(kIpMargin) * (tags.stride + 1));
}

void TagRuns(decltype(i_TagRunsH)* tagRuns, const Bitmap& bitmap, LabelImage& tags) {
  tagRuns(Eng_IpContext(), bitmap.MarginCorner(), bitmap.stride, tags.width + kIpFrame, tags.height + kIpFrame,
          FramedTags(tags), tags.stride);
}

// Edges are inclusive: a box ending at column 10 overlaps one starting at 10, but not one starting
// at 11.
bool Overlap(const Box& a, const Box& b) {
  return a.left <= b.right && a.right >= b.left && a.top <= b.bottom && a.bottom >= b.top;
}

}  // namespace

int Frag_BuildRunList(RunList& list, const IpRunNode* chain, int rowCount, int runCount, int firstRow, PoolId pool) {
  list = {.firstRow = firstRow, .memClass = pool};
  // The run count is tested first, so an oversized component allocates nothing.
  if (runCount > kMaxRunsPerFragment || Rect_InitRunList(list, rowCount, runCount, firstRow, pool) != kOk) {
    return kInnerOutOfMemory;
  }
  Frag_FillRunList(list, chain);
  return kOk;
}

void Frag_FillRunList(RunList& list, const IpRunNode* chain) {
  // The chain runs from the bottom row up, each row from the right, so the last run met in a row is its first. A
  // component has runs in every row of its box.
  PixelRun* const runs = list.runs;
  int32_t* const rowIndex = list.rowIndex;
  const int firstRow = list.firstRow;
  const int rowCount = list.rowCount;
  rowIndex[0] = 0;
  // The extra entry closes the last row, so row r owns the runs from rowIndex[r] up to rowIndex[r
  // + 1] - 1. Rows of 2, 1 and 2 runs give 0, 2, 3, 5.
  rowIndex[rowCount] = list.runCount;
  const IpRunNode* node = chain;
  for (int index = list.runCount - 1; index >= 0 && node; --index, node = node->next) {
    runs[index] = PixelRun::FromEnds(node->first, node->last);
    // A row above firstRow becomes a huge unsigned value, so one comparison rejects rows on either
    // side of the list.
    if (const auto row = static_cast<unsigned>(node->y - firstRow); row < static_cast<unsigned>(rowCount)) {
      rowIndex[row] = index;
    }
  }
}

int Frag_NextRowRuns(const RunList& list, int rowIndex, IpRunNode* firstNode, IpNodePool* nodePool) {
  RunDataCursor cursor{FragmentRowRange(&list), rowIndex};
  return Frag_RunRowSource(Eng_IpContext(), &cursor, firstNode, nodePool);
}

void Frag_ExtractRowRuns(RowCursor& cursor, int bin, Histogram& profile, Histogram& runLengths, Histogram& gaps,
                         int shortest, int longest) {
  int previousEnd = -1;
  Frag_ReadCursorRow(cursor, IpColor::kBlack, [&](int start, int end) {
    const int length = end - start + 1;
    runLengths.AddClamped(length);
    if (length >= shortest && length <= longest) {
      profile.Add(bin, length);
      // A run ending at 9 and the next starting at 14 leave a gap of 4. The run before may be of
      // any length, since previousEnd follows every run; the first run of a row has no gap.
      if (previousEnd >= 0) gaps.AddClamped(start - previousEnd - 1);
    }
    previousEnd = end;
  });
}

void Frag_TagRowRunsH(const Bitmap& bitmap, LabelImage& tags) { TagRuns(i_TagRunsH, bitmap, tags); }

void Frag_TagRowRunsV(const Bitmap& bitmap, LabelImage& tags) { TagRuns(i_TagRunsV, bitmap, tags); }

void Frag_CompareTagImages(const LabelImage& a, const LabelImage& b, int aWeight, int bWeight, Bitmap& result) {
  // Depth and size are taken from `a` alone, so `b` must have the same cell type and cover the
  // same area.
  const int depth = a.type == LabelType::kBytes ? 8 : 16;
  i_CompareGray(Eng_IpContext(), FramedTags(a), a.stride, aWeight, FramedTags(b), b.stride, bWeight, a.width + kIpFrame,
                a.height + kIpFrame, depth, result.MarginCorner(), result.stride);
}

int Frag_TransformRowRuns(const uint8_t* source, int sourceStride, uint8_t* destination, int destinationStride,
                          int rowCount, int firstColumn, int lastColumn, RunRule rule, void* context) {
  const int columns = lastColumn - firstColumn + 1;
  if (columns < 1) return kOk;
  // One entry per column is more than enough, as runs are separated by at least one white pixel.
  // The buffer is reused for each row.
  IpRun* runs = Pool_New<IpRun>(columns);
  if (!runs) return kInnerFailure;
  const ScopeGuard freeRuns([&] { Pool_Free(runs); });

  for (ptrdiff_t y = 0; y < rowCount; ++y) {
    IpRun* end = runs;
    i_GetAllRuns2(Eng_IpContext(), source + y * sourceStride, lastColumn, firstColumn, std::span(runs, columns), 0,
                  end);
    for (IpRun& run : std::span(runs, end)) {
      // A rule may shrink a run to nothing, which is dropped even if the rule answers true. Its
      // columns are not clamped here, so a rule that lengthens runs must respect lastColumn
      // itself.
      if (rule(run.first, run.last, firstColumn, lastColumn, context) && run.first <= run.last) {
        Bmp_SetRowSpan(run.first, run.last, destination + y * destinationStride);
      }
    }
  }
  return kOk;
}

bool Frag_TrimRunCb(int& start, int& end, int, int, void* amount) {
  const int trim = *static_cast<const int*>(amount);
  // With an amount of 2, the run 10 to 13 becomes 10 to 11, while 10 to 12 is dropped.
  if (end - start <= trim) return false;
  end -= trim;
  return true;
}

bool Frag_SmearRunCb(int&, int& end, int, int lastColumn, void* amount) {
  end = std::min(end + *static_cast<const int*>(amount), lastColumn);
  return true;
}

void Frag_CollectOverlapping(Chunk& destination, const Chunk& source) {
  Comb* collected = nullptr;
  Comb** tail = &collected;
  for (const Comb* comb = source.combs; comb; comb = comb->next) {
    if (!Overlap(comb->fragment->box, destination.box)) continue;
    *tail = Chunk_NewCombFor(comb->fragment);
    // The failed allocation has already written null at the tail, so the list ends properly after
    // the fragments collected so far.
    if (!*tail) break;
    tail = &(*tail)->next;
  }
  // Stored only after the walk, so the source's list is still intact while it is read, even if
  // both are the same chunk.
  destination.combs = collected;
}

}  // namespace lumorix
