// The engine's page image seen as a Bitmap without margins. The views own nothing but their header, and are null when
// even that cannot be had.
#pragma once

#include "engine/bitmap/bitmap.h"
#include "engine/core/page_image.h"

namespace lumorix {

constexpr int Page_RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }

// Whole rows, their padding included.
inline BitmapPtr Page_WrapRows(uint8_t* firstRow, int bytesPerRow, int rowCount) {
  return BitmapPtr(Bmp_Wrap(8 * bytesPerRow, rowCount, kNoFrame, firstRow));
}

inline BitmapPtr Page_WrapWholeRows() {
  const PageImageState& image = Img_State();
  return Page_WrapRows(image.page.data, image.page.bytesPerRow, image.height);
}

// The same, but only as wide as the image.
inline BitmapPtr Page_WrapImage() {
  BitmapPtr page = Page_WrapWholeRows();
  if (page && Img_State().page.width < page->width) page->width = static_cast<uint16_t>(Img_State().page.width);
  return page;
}

// The image rows of a view, which is a page record widened by the white rows above and below.
inline uint8_t* Page_FirstRowOfView(const ImageBlock& view) { return view.data + kImageMarginRows * view.bytesPerRow; }
inline int Page_RowsOfView(const ImageBlock& view) { return view.rowsHeld - 2 * kImageMarginRows; }

}  // namespace lumorix
