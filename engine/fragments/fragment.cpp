#include "engine/fragments/fragment.h"

#include <algorithm>
#include <array>
#include <climits>

#include "engine/bitmap/histogram.h"
#include "engine/fragments/labelling.h"
#include "engine/fragments/row_passes.h"

namespace lumorix {
namespace {

constexpr int64_t Square(int64_t value) { return value * value; }

Box BoxOf(int x, int y, int width, int height) {
  return width < 1 || height < 1 ? kEmptyFragmentBox : Box::FromEdges(y, y + height - 1, x, x + width - 1);
}

// Pieces of neighbours may reach into the box too; only the fragment itself fills it.
int Frag_RunDataSink(const IpContext*, void* context, const IpComponentBox& component, const IpRunNode* chain) {
  auto& fragment = *static_cast<OCR::Fragment*>(context);
  if (BoxOf(component.x, component.y, component.width, component.height) == fragment.box) {
    Frag_StoreRunData(fragment, component, chain);
  }
  return 0;
}

struct HoleSearch {
  Box box;
  int minHeight = 0;
  int holes = 0;
};

int Frag_CountHoleBox(const IpContext*, void* context, const IpComponentBox& white, int, int) {
  auto& search = *static_cast<HoleSearch*>(context);
  const Box hole = BoxOf(white.x, white.y, white.width, white.height);
  const Box& box = search.box;
  const bool enclosed =
      hole.top != box.top && hole.bottom != box.bottom && hole.left != box.left && hole.right != box.right;
  if (enclosed && white.height >= search.minHeight) ++search.holes;
  return 0;
}

// The general labelling, whose memory does not grow with the fragment, for fragments too large for HoleCounter.
int LabelHoles(OCR::Fragment& fragment, const FragmentRowRange& rows, bool eightConnected, int minHeight) {
  RunDataCursor cursor{.rows = rows, .box = fragment.box};
  HoleSearch search{fragment.box, minHeight};
  Frag_LabelBoxes(*fragment.source->allocator, {Frag_HoleRowSource, &cursor, fragment.Top(), fragment.Height()},
                  eightConnected, Frag_CountHoleBox, &search);
  return search.holes;
}

// A patch of white in a fragment's box, its rows counted from the box's top. Patches that meet share the record of
// the first of them.
struct alignas(16) WhitePatch {  // A power of two in size, so that a record is found with one shift.
  int joinedTo;
  int top;
  int bottom;
};

struct WhiteRun {
  int start;
  int end;
  int patch;
};

// Labels the white between a fragment's runs and its box's sides, row by row, and counts the patches that touch no
// side and are at least `minHeight` tall. The white runs, their connectivity and the test of a patch's box are those
// of the general labelling; only a count is wanted, so the patches need no order and keep no runs. A patch touches a
// side when it holds a white run of the first or the last row or one that reaches the left or the right side: such
// runs belong to the outside from the start, which every patch that meets them joins.
class HoleCounter {
 public:
  HoleCounter(const FragmentRowRange& rows, const Box& box, bool eightConnected)
      : rows_(rows), box_(box), reach_(eightConnected ? 1 : 0) {}

  // A row has at most one white run more than black ones, and each white run may start a patch.
  static constexpr size_t kMostWhiteRuns = 255;

  static bool Fits(const FragmentRowRange& rows, int rowCount) {
    return rows.AllRuns().size() + static_cast<size_t>(rowCount) <= kMostWhiteRuns;
  }

  // For a fragment that Fits, with a row of runs for each row of its box.
  int Count(int rowCount, int minHeight) {
    WhiteRun* above = aboveRow_.data();
    WhiteRun* current = currentRow_.data();
    above[0] = kPastRow;
    patches_[kOutside] = {kOutside, 0, 0};
    // Only the gaps between two black runs may be inside, and rows whose white is all outside join nothing new: such
    // a row's white runs are read only when the next row needs them.
    const RunList& list = *rows_.Runs();
    const auto black = [&list](int row) {
      return RowRuns(list.runs + list.rowIndex[row], list.runs + list.rowIndex[row + 1]);
    };
    bool aboveHasPatches = false;
    bool aboveRead = true;
    for (int row = 0; row < rowCount; ++row) {
      const bool onSide = row == 0 || row == rowCount - 1;
      const bool hasPatches = !onSide && list.rowIndex[row + 1] - list.rowIndex[row] >= 2;
      if (hasPatches || aboveHasPatches) {
        if (!aboveRead) ReadWhiteRuns(black(row - 1), /*onSide=*/true, above);
        JoinRow(row, above, current, ReadWhiteRuns(black(row), onSide, current));
        std::swap(above, current);
      }
      aboveRead = hasPatches || aboveHasPatches;
      aboveHasPatches = hasPatches;
    }
    int holes = 0;
    for (int patch = kOutside + 1; patch < patchCount_; ++patch) {
      const WhitePatch& white = patches_[patch];
      if (white.joinedTo == patch && white.bottom - white.top + 1 >= minHeight) ++holes;
    }
    return holes;
  }

 private:
  static constexpr int kOutside = 0;  // The patch of the white around the box.
  static constexpr int kNoPatch = -1;
  static constexpr WhiteRun kPastRow{INT_MAX, INT_MAX, kNoPatch};

  // Each white run of `row` into the patch of the runs of the row above that it touches.
  void JoinRow(int row, const WhiteRun* above, WhiteRun* current, const WhiteRun* end) {
    const int reach = reach_;
    const WhiteRun* touchable = above;
    for (WhiteRun* white = current; white != end; ++white) {
      const int reachStart = white->start - reach;
      const int reachEnd = white->end + reach;
      while (touchable->end < reachStart) ++touchable;
      const WhiteRun* touched = touchable;
      int patch = white->patch;
      if (patch == kNoPatch) {
        if (touched->start > reachEnd) {
          white->patch = patchCount_++;
          patches_[white->patch] = {white->patch, row, row};
          continue;
        }
        patch = RootOf((touched++)->patch);
      }
      for (; touched->start <= reachEnd; ++touched) patch = Join(patch, RootOf(touched->patch));
      if (patch != kOutside) patches_[patch].bottom = row;
      white->patch = patch;
    }
  }

  // The gaps between the black runs and from them to the box's sides, as the labelling is given them, those of the
  // outside marked so. Ends the list with the sentinel and returns where it stands.
  WhiteRun* ReadWhiteRuns(RowRuns black, bool onSide, WhiteRun* white) const {
    const int inside = onSide ? kOutside : kNoPatch;
    int x = box_.left;
    int patch = kOutside;  // The first gap reaches the left side.
    for (const PixelRun& run : black) {
      if (run.start > x) *white++ = {x, run.start - 1, patch};
      x = run.end + 1;
      patch = inside;
    }
    if (x <= box_.right) *white++ = {x, box_.right, kOutside};
    *white = kPastRow;
    return white;
  }

  int RootOf(int patch) {
    while (patches_[patch].joinedTo != patch) {
      patch = patches_[patch].joinedTo = patches_[patches_[patch].joinedTo].joinedTo;
    }
    return patch;
  }

  // The outside, the lowest number, always survives.
  int Join(int patch, int other) {
    if (patch == other) return patch;
    const auto [kept, absorbed] = std::minmax(patch, other);
    WhitePatch& survivor = patches_[kept];
    const WhitePatch& gone = patches_[absorbed];
    survivor.top = std::min(survivor.top, gone.top);
    survivor.bottom = std::max(survivor.bottom, gone.bottom);
    patches_[absorbed].joinedTo = kept;
    return kept;
  }

  const FragmentRowRange& rows_;
  const Box& box_;
  int reach_;  // How far beyond its ends a white run touches those of the next row.
  // Uninitialised: each record is written before it is read. The row lists end with a sentinel.
  std::array<WhitePatch, kMostWhiteRuns + 1> patches_;
  std::array<WhiteRun, kMostWhiteRuns + 1> aboveRow_;
  std::array<WhiteRun, kMostWhiteRuns + 1> currentRow_;
  int patchCount_ = kOutside + 1;
};

// Whether `height` consecutive rows, none of them the first or the last, each have two runs or more. A hole that tall
// needs them: each of its rows has its white between two runs, as it reaches neither side of the box.
bool HasGapsInRowsFor(const FragmentRowRange& rows, int height) {
  const int32_t* const rowIndex = rows.Runs()->rowIndex;
  int streak = 0;
  for (int row = 1; row + 1 < rows.RowCount(); ++row) {
    streak = rowIndex[row + 1] - rowIndex[row] >= 2 ? streak + 1 : 0;
    if (streak >= height) return true;
  }
  return false;
}

// Which rows or columns a profile counts, and which of them goes to bin 0.
struct ProfileRange {
  int origin = 0;
  int last = 0;
};

}  // namespace

OCR::Fragment Frag_Describe(const RunSource* source, const ComponentInfo& component, FragmentKind kind) {
  return {.box = BoxOf(component.x, component.y, component.width, component.height),
          .pixelCount = component.pixelCount,
          .runCount = component.runCount,
          .seedX = static_cast<uint16_t>(component.seedX),
          .seedY = static_cast<uint16_t>(component.seedY),
          .kind = kind,
          .source = source};
}

void Frag_SetFields(OCR::Fragment& record, const RunSource* source, const ComponentInfo& component, FragmentKind kind) {
  OCR::Fragment described = Frag_Describe(source, component, kind);
  described.heapOwned = record.heapOwned;
  described.carved = record.carved;
  described.referenceCount = record.referenceCount;
  record = described;
}

void Frag_InitUnowned(OCR::Fragment& record, const RunSource* source, const ComponentInfo& component,
                      FragmentKind kind) {
  record = {};
  Frag_SetFields(record, source, component, kind);
}

void Frag_InitOwned(OCR::Fragment& record, OCR::SmartFragmentPointer& owner, const RunSource* source,
                    const ComponentInfo& component, FragmentKind kind) {
  Frag_InitUnowned(record, source, component, kind);
  record.heapOwned = true;
  owner = OCR::SmartFragmentPointer(&record);
}

OCR::SmartFragmentPointer Frag_New(const RunSource* source, const ComponentInfo& component, FragmentKind kind) {
  OCR::SmartFragmentPointer handle;
  if (auto* record = Pool_New<OCR::Fragment>()) Frag_InitOwned(*record, handle, source, component, kind);
  return handle;
}

void Frag_Destroy(OCR::Fragment& fragment) {
  Frag_DropRunData(fragment);
  Frag_SetBoxEmpty(fragment.box);
}

void Frag_FreeFragmentMemory(OCR::Fragment* fragment) {
  if (fragment && fragment->carved) {
    Frag_FreeCarvedRecord(fragment);
  } else {
    Pool_Free(fragment);
  }
}

void Frag_AssignFragment(OCR::Fragment& destination, const OCR::Fragment& source) {
  if (&destination == &source) return;
  Frag_DropRunData(destination);
  OCR::Fragment copy = source;
  copy.rowShift = destination.rowShift;
  copy.heapOwned = destination.heapOwned;
  copy.carved = destination.carved;
  copy.referenceCount = destination.referenceCount;
  copy.runsInRecord = false;
  copy.runData = source.runData && source.kind != FragmentKind::kLabelled ? Pool_New<RunList>() : nullptr;
  if (copy.runData && Rect_CopyRunList(*source.runData, *copy.runData) != 0) Frag_DropRunData(copy);
  destination = copy;
}

void Frag_CopyFragment(OCR::Fragment& fresh, const OCR::Fragment& source) {
  fresh = {};
  Frag_AssignFragment(fresh, source);
}

OCR::SmartFragmentPointer* Frag_CopyPointerRange(std::span<const OCR::SmartFragmentPointer> handles,
                                                 OCR::SmartFragmentPointer* destination) {
  return std::copy(handles.begin(), handles.end(), destination);
}

void Frag_ReleasePointerRange(std::span<OCR::SmartFragmentPointer> handles) {
  std::fill(handles.begin(), handles.end(), OCR::SmartFragmentPointer());
}

const RunList* Frag_GetRunData(OCR::Fragment& fragment) {
  const bool canBeBuilt = fragment.kind != FragmentKind::kPiece && fragment.runCount <= kMaxRunsPerFragment;
  if (!fragment.runData && fragment.source && canBeBuilt) {
    const RunSource& source = *fragment.source;
    RowCursor cursor;
    Frag_LabelRuns(*source.allocator, Frag_SourceRowsInBox(source, fragment.box, cursor), source.eightConnected,
                   Frag_RunDataSink, &fragment);
  }
  return fragment.runData;
}

void Frag_DropRunData(OCR::Fragment& fragment) {
  if (std::exchange(fragment.runsInRecord, false)) {
    fragment.runData = nullptr;
    return;
  }
  Run_FreeZoneRuns(fragment.runData);
}

int Frag_CountHoles(OCR::Fragment& fragment, bool eightConnected) {
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  // Only a row with two runs has white that does not reach a side of the box.
  if (std::ssize(rows.AllRuns()) <= rows.RowCount()) return 0;
  const int minHeight = fragment.source->allocator->yDpi / 100;
  if (!HasGapsInRowsFor(rows, std::max(minHeight, 1))) return 0;
  // The counter reads a row of runs for every row of the box.
  if (!HoleCounter::Fits(rows, fragment.Height()) || rows.RowCount() != fragment.Height()) {
    return LabelHoles(fragment, rows, eightConnected, minHeight);
  }
  return HoleCounter(rows, fragment.box, eightConnected).Count(fragment.Height(), minHeight);
}

int Frag_HoleCount(OCR::Fragment& fragment) {
  constexpr int kMostHoles = OCR::Fragment::kHolesUnknown - 1;
  if (fragment.holeCount == OCR::Fragment::kHolesUnknown) {
    fragment.holeCount = static_cast<uint8_t>(std::min(Frag_CountHoles(fragment, /*eightConnected=*/true), kMostHoles));
  }
  return fragment.holeCount;
}

BoxDistances Frag_BoxNearestPoint(const Box& box, int x, int y) {
  const int top = Frag_BoxTop(box);
  const int bottom = Frag_BoxBottom(box);
  BoxDistances result{.nearX = std::min<int>(std::max<int>(x, box.left), box.right),
                      .nearY = std::clamp(y, top, bottom),
                      .farX = x > (box.left + box.right) / 2 ? box.left : box.right,
                      .farY = y <= (top + bottom) / 2 ? bottom : top};
  result.nearSquared = Square(x - result.nearX) + Square(y - result.nearY);
  result.farSquared = Square(x - result.farX) + Square(y - result.farY);
  return result;
}

void Frag_RowIteratorFromRange(FragmentRowIterator& iterator, const FragmentRowRange& range) {
  Frag_InitRowIterator(iterator);
  if (const RunList* runs = range.Runs()) iterator = {runs->rowIndex, runs->runs};
}

void Frag_RowRangeBegin(const FragmentRowRange& range, FragmentRowIterator& iterator) {
  Frag_RowIteratorFromRange(iterator, range);
}

void Frag_RowRangeEnd(const FragmentRowRange& range, FragmentRowIterator& iterator) {
  Frag_RowIteratorFromRange(iterator, range);
  if (iterator.rowIndex) iterator.rowIndex += range.RowCount();
}

int64_t Frag_RowDistanceSquared(int x, RowRuns row) {
  int distance = INT_MAX;
  for (const PixelRun& run : row) {
    if (run.end >= x) return Square(std::min(distance, std::max(run.start - x, 0)));
    distance = x - run.end;
  }
  return Square(distance);
}

int64_t Frag_DistanceSquared(OCR::Fragment& fragment, int x, int y, int64_t goodEnough, int64_t limit) {
  const BoxDistances bounds = Frag_BoxNearestPoint(fragment.box, x, y);
  if (bounds.nearSquared > limit) return bounds.nearSquared;
  if (bounds.farSquared <= goodEnough) return bounds.farSquared;

  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  int64_t best = bounds.farSquared;
  const auto tryRow = [&](int row) {
    const int64_t offset = Square(row - y);
    const RowRuns runs = rows.Row(row - fragment.Top());
    if (runs.empty() || offset > std::min(limit, best)) return false;
    best = std::min(best, offset + Frag_RowDistanceSquared(x, runs));
    return true;
  };
  int above = std::min(y, fragment.Bottom());
  int below = std::max(y + 1, fragment.Top());
  for (bool upwards = true, downwards = true; upwards || downwards;) {
    upwards = upwards && tryRow(above--);
    downwards = downwards && tryRow(below++);
  }
  return best;
}

void Frag_AddRowProfile(OCR::Fragment& fragment, Histogram& histogram, int binCount, bool accumulate,
                        const Box* window) {
  ProfileRange range{0, binCount > 0 ? binCount - 1 : fragment.Bottom()};
  if (!accumulate) {
    Hist_Reset(histogram, binCount > 0 ? binCount : fragment.Height());
    range = {fragment.Top(), fragment.Bottom()};
  } else if (window) {
    range = {Frag_BoxTop(*window), Frag_BoxBottom(*window)};
  }
  const FragmentRowRange rows = Frag_GetRowRange(fragment);
  for (int row = std::max(fragment.Top(), range.origin); row <= std::min(fragment.Bottom(), range.last); ++row) {
    for (const PixelRun& run : rows.Row(row - fragment.Top())) histogram.Add(row - range.origin, run.Length());
  }
}

void Frag_AddColumnProfile(OCR::Fragment& fragment, Histogram& histogram, int binCount, bool accumulate,
                           const Box* window) {
  ProfileRange range{0, binCount > 0 ? binCount - 1 : fragment.Right()};
  if (!accumulate) {
    Hist_Reset(histogram, binCount > 0 ? binCount : fragment.Width());
    range = {fragment.Left(), fragment.Left() + histogram.binCount - 1};
  } else if (window) {
    range = {window->left, window->left + Frag_BoxWidth(*window) - 1};
  }
  for (const PixelRun& run : Frag_GetRowRange(fragment).AllRuns()) {
    const int last = std::min<int>(run.end, range.last);
    for (int x = std::max<int>(run.start, range.origin); x <= last; ++x) histogram.Add(x - range.origin);
  }
}

}  // namespace lumorix
