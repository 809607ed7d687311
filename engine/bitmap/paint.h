// Painting run lists, rectangles, fragments and polygons into a bitmap's image, scaled, moved and clipped.
//
// Coordinates are first scaled, then (dx, dy) is subtracted: it is where the image's origin lies. Beware the shifts:
// for runs and rectangles a positive shift magnifies and a negative one reduces; for polygons a positive one reduces.
#pragma once

#include <cstdint>
#include <span>

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/polygon.h"
#include "engine/bitmap/run_list.h"

namespace lumorix {

struct CcrRecord;
struct LabelImage;
struct LabelMap;
namespace OCR {
struct Fragment;
}

using RowSpanFn = void (*)(int x0, int x1, uint8_t* imageRow, int y, void* context);

// Calls `visit` for each span that the runs cover in the image; -1 for a null list.
int Bmp_WalkRunList(const RunList* runs, const Bitmap& bitmap, int dx, int dy, int xShift, int yShift, RowSpanFn visit,
                    void* context);
// Either byte order; a null list covers nothing.
void Bmp_PaintRunList(const RunList* runs, Bitmap& bitmap, int dx, int dy, int xShift, int yShift);
int Bmp_CountUnderRunList(const RunList* runs, const Bitmap& bitmap, int dx, int dy, int xShift, int yShift);

enum class FragmentPlacement {
  kByOffsets = 0,
  kBoxAtOrigin = 1,  // dx and dy are the fragment's left and top, whatever is passed.
};

// -1 when the fragment has no run data.
int Bmp_PaintFragment(OCR::Fragment& fragment, Bitmap& bitmap, FragmentPlacement placement, int dx, int dy, int xShift,
                      int yShift);
// A new bitmap the size of the fragment's box, or null.
Bitmap* Bmp_FromFragment(OCR::Fragment& fragment);

// A null list and null records are skipped.
void Bmp_FillRectList(const RectList* rects, Bitmap& bitmap, int dx, int dy, int xShift, int yShift);
void Bmp_FillRectPtrs(std::span<CcrRecord* const> records, Bitmap& bitmap, int dx, int dy, int xShift, int yShift);

struct SpanPainter {
  void (*paint)(int x0, int x1, int y, void* context) = nullptr;
  void* context = nullptr;
};

// Painters for callers that scan several outlines with one of them; each must be freed with Bmp_FreePainter.
// False without memory, and the painter then paints nothing.
bool Bmp_NewBitmapPainter(SpanPainter& painter, Bitmap& bitmap);
// Writes 16-bit labels into the image inside its border.
bool Bmp_NewLabelPainter(SpanPainter& painter, const LabelImage& image, int label);
void Bmp_FreePainter(SpanPainter& painter);

// The scan converter's status when it has no memory for the slanted edges; the horizontal ones are painted already.
constexpr int kScanOutOfMemory = 3;

// Hands the painter the spans that the outline and its inside cover in a width x height target. 0 or
// kScanOutOfMemory.
[[nodiscard]] int Bmp_ScanPolygon(std::span<const Vertex> vertices, SpanPainter painter, int xShift, int yShift, int dx,
                                  int dy, int width, int height);
void Bmp_FillPolygon(const Polygon& polygon, Bitmap& bitmap, int xShift, int yShift, int dx, int dy);
// Paints a zone's outline into the label map and widens the map's boxes as the zone's set demands. The scan
// converter's status.
[[nodiscard]] int Bmp_PaintZoneLabel(const Polygon& polygon, LabelMap& map, int label, int zoneSet);

}  // namespace lumorix
