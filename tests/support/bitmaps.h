// Between the Picture that a test draws and the engine's bitmaps and run lists. The engine's pools must be running.
#pragma once

#include "engine/bitmap/bitmap.h"
#include "engine/bitmap/run_list.h"
#include "tests/support/picture.h"

namespace lumorix::test {

inline BitmapPtr ToBitmap(const Picture& picture, BitmapFrame frame = kStandardFrame) {
  BitmapPtr bitmap(Bmp_Create(picture.width, picture.height, frame));
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y)) bitmap->ImageRow(y)[x / 8] |= 0x80 >> (x % 8);
    }
  }
  return bitmap;
}

// The image without its margins, in whichever byte order the bitmap says it is.
inline Picture ToPicture(const Bitmap& bitmap) {
  Picture picture(bitmap.width, bitmap.height);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const bool inLibraryOrder = bitmap.byteOrder == ByteOrder::kLibrary;
      picture.Set(x, y,
                  inLibraryOrder ? (bitmap.ImageWords(y)[x / 32] >> (31 - x % 32)) & 1 : Bmp_GetPixel(bitmap, x, y));
    }
  }
  return picture;
}

// The runs where they lie on a page of that size.
inline Picture ToPicture(const RunList& runs, int width, int height) {
  Picture picture(width, height);
  for (int row = 0; !runs.IsEmpty() && row < runs.rowCount; ++row) {
    for (const PixelRun run : runs.Row(row)) picture.Fill(run.start, runs.firstRow + row, run.Length(), 1);
  }
  return picture;
}

inline Picture ToPicture(const RectList& rects, int width, int height) {
  Picture picture(width, height);
  for (const Rect& rect : rects) picture.Fill(rect.left, rect.top, rect.Width(), rect.Height());
  return picture;
}

}  // namespace lumorix::test
