/*
 * Turns run lists, rectangles and outlines into horizontal spans of pixels, inclusive at both ends
 * and clipped to the target, and hands them to a setter, a counter or a callback. Runs and
 * rectangles are scaled, moved and clipped by one AxisMap for columns and one for rows. Outlines
 * go through PolygonScanner in two steps: horizontal edges are painted as they are met, then the
 * other edges are walked down the rows and the space between pairs of them is filled. Its spans
 * reach a bitmap or a label image through a SpanPainter, a function with a context pointer.
 */
#include "engine/bitmap/paint.h"

#include <algorithm>
#include <utility>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/bitmap_internal.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/core/region.h"
#include "engine/core/scope_guard.h"
#include "engine/fragments/fragment.h"
#include "engine/page/component_set.h"
#include "engine/page/label_map.h"

namespace lumorix {
namespace {

// Inclusive pixels along one axis.
struct Extent {
  int low;
  int high;

  // Clipping leaves an interval that misses the image with its ends crossed: 5..9 clipped to a
  // size of 4 becomes 5..3.
  bool IsEmpty() const { return high < low; }
  Extent ClippedTo(int size) const { return {std::max(low, 0), std::min(high, size - 1)}; }
};

// How one axis of runs or rectangles maps onto an image.
struct AxisMap {
  int shift;
  int offset;
  int size;

  // Magnifying turns a pixel into a block, so the high end is the last pixel of its block: with a
  // shift of 2, 3..5 becomes 12..23. Reducing rounds both ends down: with -2, 5..9 becomes 1..2.
  // An offset of 10 and a size of 8 then make 2..7 of 12..23.
  Extent operator()(int low, int high) const {
    const Extent scaled =
        shift >= 0 ? Extent{low << shift, ((high + 1) << shift) - 1} : Extent{low >> -shift, high >> -shift};
    return Extent{scaled.low - offset, scaled.high - offset}.ClippedTo(size);
  }
};

// The runs of one source row, mapped onto image row y and clipped to its columns.
template <typename Visit>
void Bmp_EmitRowRuns(std::span<const PixelRun> runs, const AxisMap& toColumns, uint8_t* imageRow, int y, Visit visit) {
  for (const PixelRun run : runs) {
    const Extent span = toColumns(run.start, run.end);
    if (!span.IsEmpty()) visit(span.low, span.high, imageRow, y);
  }
}

// Rows reduced onto one image row each paint their runs into it; a magnified row paints its whole block of rows.
template <typename Visit>
void ForEachSpan(const RunList* list, const Bitmap& bitmap, int dx, int dy, int xShift, int yShift, Visit visit) {
  if (list == nullptr || list->IsEmpty()) return;
  const AxisMap toColumns{xShift, dx, bitmap.width};
  const AxisMap toRows{yShift, dy, bitmap.height};
  for (int row = 0; row < list->rowCount; ++row) {
    const Extent rows = toRows(list->firstRow + row, list->firstRow + row);
    // Clipping never lowers the low end, so a row below the image still shows here, and the rest
    // of the list lies lower still. A row above the image has a negative high end, and its loop
    // runs zero times.
    if (rows.low >= bitmap.height) return;
    for (int y = rows.low; y <= rows.high; ++y)
      Bmp_EmitRowRuns(list->Row(row), toColumns, bitmap.ImageRow(y), y, visit);
  }
}

auto SpanSetterFor(const Bitmap& bitmap) {
  return bitmap.byteOrder == ByteOrder::kLibrary ? Bmp_SetRowSpanSwapped : Bmp_SetRowSpan;
}

void FillExtents(Bitmap& bitmap, Extent columns, Extent rows) {
  if (columns.IsEmpty()) return;
  if (bitmap.byteOrder == ByteOrder::kEngine) {
    // An empty extent may start below the image, so this is tested before ImageRow is asked for a
    // row.
    if (rows.low <= rows.high) {
      Bmp_SetSpanInRows(columns.low, columns.high, bitmap.ImageRow(rows.low), bitmap.stride, rows.high - rows.low + 1);
    }
    return;
  }
  const auto setSpan = SpanSetterFor(bitmap);
  for (int y = rows.low; y <= rows.high; ++y) setSpan(columns.low, columns.high, bitmap.ImageRow(y));
}

// An edge that is not horizontal, followed down the target's rows. Its x stays in the polygon's own units.
struct PolygonEdge {
  int firstRow = 0;
  int endRow = 0;  // The row of its lower end, in which it is no longer active.
  int x = 0;
  int error = 0;  // The fraction of x, in 1 / yExtent.
  int xStep = 0;
  int xRemainder = 0;
  int yExtent = 0;

  // Keeps the error smaller than yExtent, so that no rounding builds up. From x 0 with a change of
  // 7 over 3 rows, the step is 2 and the remainder 1, and x runs 0, 2, 4, 7. For edges running
  // left, step and remainder are both negative or zero.
  void Advance() {
    x += xStep;
    error += xRemainder;
    if (error >= yExtent) {
      ++x;
      error -= yExtent;
    } else if (-error >= yExtent) {
      --x;
      error += yExtent;
    }
  }
};

// Even-odd scan conversion. An edge is active down to the row before its lower end; that last row of a rectilinear
// outline is always a horizontal edge, and those are painted on their own.
class PolygonScanner {
 public:
  PolygonScanner(SpanPainter painter, AxisMap columns, AxisMap rows)
      : painter_(painter), columns_(columns), rows_(rows) {}

  void PaintHorizontal(Vertex from, Vertex to) const {
    Paint(std::min(from.x, to.x), std::max(from.x, to.x), RowOf(from));
  }

  PolygonEdge EdgeOf(Vertex from, Vertex to) const {
    const Vertex upper = from.y < to.y ? from : to;
    const Vertex lower = from.y < to.y ? to : from;
    const int yExtent = lower.y - upper.y;
    // A target row covers 1 << -rows_.shift polygon units, so the change per row grows by that
    // factor. With 4 units to a row, an edge 10 wide and 16 high gives 40 / 16: a step of 2 and a
    // remainder of 8. The division needs ends that differ in y.
    const int xChangePerRow = (lower.x - upper.x) << -rows_.shift;
    return {.firstRow = RowOf(upper),
            .endRow = RowOf(lower),
            .x = upper.x,
            .xStep = xChangePerRow / yExtent,
            .xRemainder = xChangePerRow % yExtent,
            .yExtent = yExtent};
  }

  // `active` has room for all the edges.
  void FillInside(std::span<PolygonEdge> edges, std::span<PolygonEdge> active) const {
    std::ranges::sort(edges, {}, &PolygonEdge::firstRow);
    const int endRow = std::min(std::ranges::max(edges, {}, &PolygonEdge::endRow).endRow, rows_.size);
    size_t activeCount = 0;
    auto next = edges.begin();
    // Rows above the target are walked too, unpainted, so that an edge entering from above keeps its slant into row 0.
    for (int y = next->firstRow; y < endRow; ++y) {
      const auto live = active.first(activeCount);
      // Active edges move on before new ones are admitted, so that a new edge is used at its upper
      // x in its first row.
      for (PolygonEdge& edge : live) edge.Advance();
      for (; next != edges.end() && next->firstRow <= y; ++next) active[activeCount++] = *next;
      // An edge is dropped in the row of its lower end, where the next edge of the outline may
      // start, so that their common vertex is not taken for two crossings. An edge whose ends fall
      // into one reduced row is admitted and dropped at once.
      const auto ended = std::remove_if(active.begin(), active.begin() + static_cast<ptrdiff_t>(activeCount),
                                        [y](const PolygonEdge& edge) { return edge.endRow <= y; });
      activeCount = static_cast<size_t>(ended - active.begin());
      const auto crossing = active.first(activeCount);
      // Slanted edges can change places between rows, so they are ordered anew before pairing:
      // crossings at 10, 30, 50 and 70 paint 10..30 and 50..70.
      std::ranges::sort(crossing, {}, &PolygonEdge::x);
      for (size_t i = 0; i + 1 < crossing.size(); i += 2) Paint(crossing[i].x, crossing[i + 1].x, y);
    }
  }

  // Rounds down and does not clip, so the row may be negative or past the end; Paint tests it. The
  // shift needs a yShift of 0 or more in Bmp_ScanPolygon.
  int RowOf(Vertex vertex) const { return (vertex.y >> -rows_.shift) - rows_.offset; }

 private:
  void Paint(int left, int right, int y) const {
    const Extent span = columns_(left, right);
    if (y >= 0 && y < rows_.size && !span.IsEmpty()) painter_.paint(span.low, span.high, y, painter_.context);
  }

  SpanPainter painter_;
  AxisMap columns_;
  AxisMap rows_;
};

void Bmp_BitmapSpan(int x0, int x1, int y, void* context) {
  const auto& bitmap = *static_cast<Bitmap*>(context);
  SpanSetterFor(bitmap)(x0, x1, bitmap.ImageRow(y));
}

struct LabelBrush {
  const LabelImage* image = nullptr;
  uint16_t label = 0;
};

void Bmp_LabelSpan(int x0, int x1, int y, void* context) {
  const auto& brush = *static_cast<LabelBrush*>(context);
  std::fill_n(brush.image->Row<uint16_t>(y) + x0, x1 - x0 + 1, brush.label);
}

// Stands in for a null function, so that a painter that was freed or never got its brush can still
// be called.
void PaintNothing(int, int, int, void*) {}

// Moves only the ends that the new interval passes, and no further than the image: with a size of
// 100, 20..60 widened by -5..130 becomes 0..99.
void WidenRange(int16_t& min, int16_t& max, int low, int high, int size) {
  if (low < min) min = static_cast<int16_t>(std::max(low, 0));
  if (high > max) max = static_cast<int16_t>(std::min(high, size - 1));
}

void WidenExtent(LabelExtent& extent, const Rect& box, const LabelMap& map) {
  const int xScale = 1 << map.xShift;
  const int yScale = 1 << map.yShift;
  WidenRange(extent.minX, extent.maxX, box.left / xScale, box.right / xScale, map.image->width);
  WidenRange(extent.minY, extent.maxY, box.top / yScale, box.bottom / yScale, map.image->height);
}

}  // namespace

int Bmp_WalkRunList(const RunList* runs, const Bitmap& bitmap, int dx, int dy, int xShift, int yShift, RowSpanFn visit,
                    void* context) {
  ForEachSpan(runs, bitmap, dx, dy, xShift, yShift,
              [=](int x0, int x1, uint8_t* row, int y) { visit(x0, x1, row, y, context); });
  return runs ? kOk : kInnerFailure;
}

void Bmp_PaintRunList(const RunList* runs, Bitmap& bitmap, int dx, int dy, int xShift, int yShift) {
  const auto setSpan = SpanSetterFor(bitmap);
  ForEachSpan(runs, bitmap, dx, dy, xShift, yShift, [=](int x0, int x1, uint8_t* row, int) { setSpan(x0, x1, row); });
}

// A black pixel counts once for each span that covers it, and reduced runs may share pixels.
int Bmp_CountUnderRunList(const RunList* runs, const Bitmap& bitmap, int dx, int dy, int xShift, int yShift) {
  const auto countSpan = bitmap.byteOrder == ByteOrder::kLibrary ? Bmp_CountRowSpanSwapped : Bmp_CountRowSpan;
  uint32_t black = 0;
  ForEachSpan(runs, bitmap, dx, dy, xShift, yShift,
              [&](int x0, int x1, const uint8_t* row, int) { black += countSpan(x0, x1, row); });
  return static_cast<int>(black);
}

int Bmp_PaintFragment(OCR::Fragment& fragment, Bitmap& bitmap, FragmentPlacement placement, int dx, int dy, int xShift,
                      int yShift) {
  const RunList* runs = Frag_GetRunData(fragment);
  if (runs == nullptr) return kInnerFailure;
  const bool atOrigin = placement == FragmentPlacement::kBoxAtOrigin;
  Bmp_PaintRunList(runs, bitmap, atOrigin ? fragment.Left() : dx, atOrigin ? fragment.Top() : dy, xShift, yShift);
  return kOk;
}

// Null only when the bitmap cannot be made: a fragment without run data still gives one, with
// nothing painted into it.
Bitmap* Bmp_FromFragment(OCR::Fragment& fragment) {
  Bitmap* bitmap = Bmp_CreateForBox(fragment.box);
  if (bitmap) Bmp_PaintFragment(fragment, *bitmap, FragmentPlacement::kBoxAtOrigin, 0, 0, 0, 0);
  return bitmap;
}

void Bmp_FillRectList(const RectList* rects, Bitmap& bitmap, int dx, int dy, int xShift, int yShift) {
  if (rects == nullptr) return;
  const AxisMap toColumns{xShift, dx, bitmap.width};
  const AxisMap toRows{yShift, dy, bitmap.height};
  for (const Rect& rect : *rects) FillExtents(bitmap, toColumns(rect.left, rect.right), toRows(rect.top, rect.bottom));
}

void Bmp_FillRectPtrs(std::span<CcrRecord* const> records, Bitmap& bitmap, int dx, int dy, int xShift, int yShift) {
  const AxisMap toColumns{xShift, dx, bitmap.width};
  const AxisMap toRows{yShift, dy, bitmap.height};
  for (const CcrRecord* record : records) {
    if (record) FillExtents(bitmap, toColumns(record->x, record->Right()), toRows(record->y, record->Bottom()));
  }
}

bool Bmp_NewBitmapPainter(SpanPainter& painter, Bitmap& bitmap) {
  painter = {Bmp_BitmapSpan, &bitmap};
  return true;
}

bool Bmp_NewLabelPainter(SpanPainter& painter, const LabelImage& image, int label) {
  auto* brush = Pool_New<LabelBrush>();
  if (brush == nullptr) {
    painter = {PaintNothing, nullptr};
    return false;
  }
  *brush = {&image, static_cast<uint16_t>(label)};
  painter = {Bmp_LabelSpan, brush};
  return true;
}

// The function tells who owns the context: a label brush came from the pool, while a bitmap
// belongs to the caller. A second call finds PaintNothing and frees nothing.
void Bmp_FreePainter(SpanPainter& painter) {
  if (painter.paint == Bmp_LabelSpan) Pool_Free(painter.context);
  painter = {PaintNothing, nullptr};
}

int Bmp_ScanPolygon(std::span<const Vertex> vertices, SpanPainter painter, int xShift, int yShift, int dx, int dy,
                    int width, int height) {
  if (vertices.empty()) return kOk;
  const PolygonScanner scanner(painter, {-xShift, dx, width}, {-yShift, dy, height});
  int slantedCount = 0;
  int lowestRow = -1;
  Vertex previous = vertices.back();
  for (const Vertex vertex : vertices) {
    // Starting from the last vertex brings in the closing edge. Two equal vertices in a row also
    // count as a horizontal edge and paint a single point.
    if (const Vertex from = std::exchange(previous, vertex); from.y == vertex.y) {
      scanner.PaintHorizontal(from, vertex);
    } else {
      ++slantedCount;
    }
    lowestRow = std::max(lowestRow, scanner.RowOf(vertex));
  }
  // FillInside needs at least one edge, and an outline wholly above the target has nothing to
  // fill.
  if (slantedCount == 0 || lowestRow < 0) return kOk;

  auto* const edges = Pool_New<PolygonEdge>(slantedCount);
  auto* const active = Pool_New<PolygonEdge>(slantedCount);
  // Set up before the test for null, so that when only one of the two allocations succeeds it is
  // still given back.
  const ScopeGuard freeEdges([&] {
    Pool_Free(edges);
    Pool_Free(active);
  });
  if (edges == nullptr || active == nullptr) return kScanOutOfMemory;
  int edgeCount = 0;
  // The first walk left `previous` at the last vertex again, so this one meets the same edges and
  // fills exactly the slots that were counted.
  for (const Vertex vertex : vertices) {
    if (const Vertex from = std::exchange(previous, vertex); from.y != vertex.y) {
      edges[edgeCount++] = scanner.EdgeOf(from, vertex);
    }
  }
  scanner.FillInside({edges, static_cast<size_t>(edgeCount)}, {active, static_cast<size_t>(edgeCount)});
  return kOk;
}

void Bmp_FillPolygon(const Polygon& polygon, Bitmap& bitmap, int xShift, int yShift, int dx, int dy) {
  // Without memory for the slanted edges, the outline's horizontal edges are all that can be painted.
  static_cast<void>(Bmp_ScanPolygon(polygon.Vertices(), {Bmp_BitmapSpan, &bitmap}, xShift, yShift, dx, dy, bitmap.width,
                                    bitmap.height));
}

int Bmp_PaintZoneLabel(const Polygon& polygon, LabelMap& map, int label, int zoneSet) {
  if (map.image == nullptr) return kOk;
  // Secondary zones widen neither extent, text zones both, and other sets only the zone extent.
  // This happens before the scan, so the extents are widened even when the scan runs out of
  // memory.
  if (zoneSet != kSecondaryZones) WidenExtent(map.zoneExtent, polygon.box, map);
  if (zoneSet == kTextZones) WidenExtent(map.textExtent, polygon.box, map);
  LabelBrush brush{map.image, static_cast<uint16_t>(label)};
  return Bmp_ScanPolygon(polygon.Vertices(), {Bmp_LabelSpan, &brush}, map.xShift, map.yShift, 0, 0, map.image->width,
                         map.image->height);
}

}  // namespace lumorix
