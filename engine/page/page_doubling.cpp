/*
 * Enlarges the page in its own buffer and combines it with masks through short-lived Bitmap views
 * of the page rows. The doubling functions change the shared page record and remake the label map
 * last, once the new dimensions are in place. The masking functions return without drawing when a
 * view cannot be had.
 */
#include "engine/page/page_doubling.h"

#include <cstring>

#include "engine/bitmap/paint.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/region.h"
#include "engine/page/page_rows.h"
#include "engine/zones/zone_label_map.h"

namespace lumorix {
namespace {

uint8_t* PageRow(int y) { return Img_State().page.data + static_cast<ptrdiff_t>(y) * Img_State().page.bytesPerRow; }

}  // namespace

int Page_DoubleRows() {
  PageImageState& image = Img_State();
  // From the bottom up, so that no row is overwritten before it has been copied.
  for (int y = 2 * image.height - 1; y > 0; --y) std::memcpy(PageRow(y), PageRow(y / 2), image.page.bytesPerRow);
  image.height *= 2;
  image.page.rowsHeld = image.height;
  // The row is taken from the height doubled above, so the write position lands just past the last
  // row.
  image.page.write = PageRow(image.height);
  Zone_CreateLabelMap();
  return 1;
}

int Page_DoubleColumns() {
  PageImageState& image = Img_State();
  PoolVector<uint8_t> doubled(image.page.bytesPerRow);
  for (int y = 0; y < image.height; ++y) {
    // bytesPerRow does not change, so the image must fit in the left half of its rows: of 200
    // bytes, the first 100 are spread over all 200.
    Bmp_DoubleRowBits(PageRow(y), doubled.data(), image.page.bytesPerRow / 2);
    std::memcpy(PageRow(y), doubled.data(), doubled.size());
  }
  image.page.width *= 2;
  Zone_CreateLabelMap();
  return 1;
}

void Page_XorExpandedMask(const Bitmap& mask, int xShift, int yShift) {
  const BitmapPtr page = Page_WrapImage();
  if (!page) return;
  Bmp_ExpandCombine(*page, &mask, xShift, yShift, true, Bmp_RowXor);
  // A mask pixel at the right edge may reach into the padding of the rows.
  Bmp_FillMargins(*page, false);
}

void Page_AndExpandedMask(const Bitmap& mask, int xShift, int yShift) {
  // An AND can only clear pixels, so the row padding needs no cleaning afterwards.
  if (const BitmapPtr page = Page_WrapImage()) Bmp_ExpandCombine(*page, &mask, xShift, yShift, false, Bmp_RowAnd);
}

void Page_ClearOutsideRegions(uint8_t* buffer) {
  const BitmapPtr page = Page_WrapImage();
  const BitmapPtr kept = page ? Page_WrapRows(buffer, page->stride, page->height) : nullptr;
  if (!kept) return;
  Rgn_ResetCursor(kEveryList);
  for (const int zone : Rgn_Collect(kReadingOrder)) {
    const Region& region = *Rgn_Find(zone);
    if (region.shapeType == ShapeType::kPolygon) {
      Bmp_FillPolygon(region.shape, *kept, 0, 0, 0, 0);
    } else {
      const RectList rectangles = region.shape.AsRectList();
      Bmp_FillRectList(&rectangles, *kept, 0, 0, 0, 0);
    }
  }
  // Until now the buffer held the zones as solid areas. Without any zone it stays white.
  Bmp_RasterOp(*page, *kept, RasterOp::kAnd);
}

}  // namespace lumorix
