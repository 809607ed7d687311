#include "engine/bitmap/conversions.h"

#include <algorithm>
#include <vector>

#include "engine/bitmap/bitmap_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/image_library.h"
#include "engine/fragments/span.h"
#include "ipshared/src/i_runs.h"

namespace lumorix {
namespace {

// A region of rectangles that would need more runs than this has its remaining rows coarsened to one run each.
constexpr int kMostRunsFromRects = 65535;

// Gathers rows whose number of runs is not known beforehand.
class RunListBuilder {
 public:
  void Add(PixelRun run) { runs_.push_back(run); }
  void EndRow() { rowIndex_.push_back(runCount()); }
  // For a row whose runs came in any order, or overlap.
  void MergeAndEndRow() {
    const int rowStart = rowIndex_.back();
    runs_.resize(rowStart + Rect_SortMergeSpans(std::span(runs_).subspan(rowStart)));
    EndRow();
  }

  int runCount() const { return static_cast<int>(runs_.size()); }

  void StoreIn(RunList& list, int firstRow) const {
    const int rowCount = static_cast<int>(rowIndex_.size()) - 1;
    if (Rect_InitRunListInPool(list, rowCount, runCount(), firstRow) != kOk) return;
    std::ranges::copy(runs_, list.runs);
    std::ranges::copy(rowIndex_, list.rowIndex);
  }

 private:
  std::vector<PixelRun> runs_;
  std::vector<int32_t> rowIndex_ = {0};
};

// Walks down a non-empty rectangle list and gives the columns that it covers in each row.
class RectRowScanner {
 public:
  explicit RectRowScanner(const RectList& list) : waiting_(list.begin(), list.end()) {
    std::ranges::sort(waiting_, std::ranges::greater(), &Rect::top);
    row_ = waiting_.back().top;
    for (const Rect& rect : waiting_) lastRow_ = std::max<int>({lastRow_, rect.top, rect.bottom});
    Admit();
    MergeSpans();
  }

  int row() const { return row_; }
  int rowsLeft() const { return lastRow_ - row_ + 1; }  // The current one included.
  std::span<const PixelRun> spans() const { return spans_; }

  bool NextRow() {
    if (row_ == lastRow_) return false;
    ++row_;
    const bool anyLeft = std::erase_if(active_, [this](const Rect& rect) { return rect.bottom < row_; }) > 0;
    const bool anyJoined = Admit();
    if (anyLeft || anyJoined) MergeSpans();
    return true;
  }

 private:
  bool Admit() {
    const size_t before = active_.size();
    for (; !waiting_.empty() && waiting_.back().top <= row_; waiting_.pop_back()) active_.push_back(waiting_.back());
    return active_.size() != before;
  }

  // Runs cannot lie left of the page.
  void MergeSpans() {
    spans_.clear();
    for (const Rect& rect : active_) {
      const int left = std::max<int>(rect.left, 0);
      if (left <= rect.right) spans_.push_back(PixelRun::FromEnds(left, rect.right));
    }
    spans_.resize(Rect_SortMergeSpans(spans_));
  }

  std::vector<Rect> waiting_;  // The topmost last.
  std::vector<Rect> active_;
  std::vector<PixelRun> spans_;
  int row_ = 0;
  int lastRow_ = INT16_MIN;
};

// A run that repeats exactly from row `top` of a run list down.
struct RunColumn {
  PixelRun run;
  int top = 0;
};

// Calls close(column, its last row) in the order in which the columns end, from left to right within a row.
template <typename Close>
void ForEachRunColumn(const RunList& list, Close close) {
  if (list.IsEmpty()) return;
  std::vector<RunColumn> above;
  std::vector<RunColumn> current;
  for (int row = 0; row < list.rowCount; ++row) {
    const std::span<const PixelRun> runs = list.Row(row);
    auto run = runs.begin();
    current.clear();
    for (const RunColumn& column : above) {
      for (; run != runs.end() && run->start < column.run.start; ++run) current.push_back({*run, row});
      if (run != runs.end() && *run == column.run) {
        current.push_back(column);
        ++run;
      } else {
        close(column, row - 1);
      }
    }
    for (; run != runs.end(); ++run) current.push_back({*run, row});
    above.swap(current);
  }
  for (const RunColumn& column : above) close(column, list.rowCount - 1);
}

uint32_t PixelCount(const RunList& list) {
  uint32_t pixels = 0;
  for (const PixelRun run : std::span(list.runs, list.runCount)) pixels += run.Length();
  return pixels;
}

}  // namespace

void Bmp_ToRunList(const Bitmap& bitmap, RunList& runs) {
  const ByteOrderScope order(bitmap, ByteOrder::kLibrary);
  std::vector<IpRun> found(bitmap.width / 2 + 1);
  RunListBuilder builder;
  for (int y = 0; y < bitmap.height && bitmap.width > 0; ++y) {
    IpRun* end = found.data();
    i_GetAllRuns2(Eng_IpContext(), bitmap.ImageRow(y), bitmap.width - 1, 0, found, 0, end);
    for (const IpRun& run : std::span(found.data(), end)) builder.Add(PixelRun::FromEnds(run.first, run.last));
    builder.EndRow();
  }
  builder.StoreIn(runs, 0);
}

void Rect_RectListToRunList(RunList& runs, const RectList& rects) {
  runs = {};
  if (rects.IsEmpty()) return;
  RectRowScanner scanner(rects);
  const int firstRow = scanner.row();
  RunListBuilder builder;
  bool coarse = false;
  do {
    const std::span<const PixelRun> spans = scanner.spans();
    coarse = coarse || builder.runCount() + std::ssize(spans) + scanner.rowsLeft() > kMostRunsFromRects;
    if (coarse && !spans.empty()) {
      builder.Add({spans.front().start, spans.back().end});
    } else {
      for (const PixelRun span : spans) builder.Add(span);
    }
    builder.EndRow();
  } while (scanner.NextRow());
  builder.StoreIn(runs, firstRow);
}

RunList* Rect_NewRunListFromRectList(const RectList& rects) {
  RunList* runs = Rect_NewRunList();
  if (runs) Rect_RectListToRunList(*runs, rects);
  return runs;
}

void Rect_RunListToRectList(RectList& rects, const RunList& runs, int xShift, int yShift, int dx, int dy) {
  if (Rect_InitRectList(rects, Rect_CountRunRects(runs), true) != kOk) return;
  const int yOffset = runs.firstRow + dy;
  ForEachRunColumn(runs, [&](const RunColumn& column, int bottom) {
    rects.rects[rects.count++] =
        Rect::FromEdges((column.run.start + dx) << xShift, (column.top + yOffset) << yShift,
                        ((column.run.end + dx + 1) << xShift) - 1, ((bottom + yOffset + 1) << yShift) - 1);
  });
}

RectList* Rect_NewRectListFromRunList(const RunList& runs, int xShift, int yShift, int dx, int dy) {
  RectList* rects = Rect_NewEmptyRectList();
  if (rects) Rect_RunListToRectList(*rects, runs, xShift, yShift, dx, dy);
  return rects;
}

int Rect_CountRunRects(const RunList& runs) {
  int count = 0;
  ForEachRunColumn(runs, [&](const RunColumn&, int) { ++count; });
  return count;
}

uint32_t Rect_RunListFromRuns(const SpanFragment& fragment, RunList& runs, int xShift, int yShift) {
  runs = {};
  if (fragment.firstSpan == nullptr) return 0;
  const bool reduces = xShift != 0 || yShift != 0;
  const int firstRow = fragment.firstSpan->row >> yShift;
  RunListBuilder builder;
  const auto endRow = [&] { reduces ? builder.MergeAndEndRow() : builder.EndRow(); };
  int row = firstRow;
  for (const Span& span : fragment.Spans()) {
    for (; row < span.row >> yShift; ++row) endRow();
    builder.Add(PixelRun::FromEnds(span.first >> xShift, span.last >> xShift));
  }
  endRow();
  builder.StoreIn(runs, firstRow);
  return reduces ? PixelCount(runs) : fragment.pixels;
}

}  // namespace lumorix
