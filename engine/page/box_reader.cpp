/*
 * Streams a box of the page image through a buffer of one row: opening checks the box and
 * allocates, reading empties the buffer and refills it from the next row, and closing frees both
 * blocks.
 */
#include "engine/page/box_reader.h"

#include <algorithm>

#include "engine/bitmap/raster_ops.h"
#include "engine/core/error_codes.h"
#include "engine/core/pool.h"
#include "engine/page/page_rows.h"

namespace lumorix {

struct BoxReader {
  int left = 0;
  int width = 0;
  int nextRow = 0;
  int lastRow = 0;
  uint8_t* rowBuffer = nullptr;  // Whole words.
  std::span<uint8_t> unread;     // Of the row in the buffer.
};

namespace {

// The buffer is wrapped as a bitmap one row high, so the blit writes straight into it. The end of
// the box and a bitmap that cannot be had both answer false and end the stream.
bool FetchRow(BoxReader& reader) {
  const BitmapPtr page = Page_WrapImage();
  const BitmapPtr row(Bmp_Wrap(reader.width, 1, kNoFrame, reader.rowBuffer));
  if (reader.nextRow > reader.lastRow || !page || !row) return false;
  Bmp_BlitRectOp24(*page, reader.left, reader.nextRow++, reader.width, 1, *row, 0, 0);
  // Only bytes with pixels of the box count: a width of 33 gives 5, though the buffer has 8.
  reader.unread = {reader.rowBuffer, static_cast<size_t>(reader.width + 7) / 8};
  return true;
}

}  // namespace

BoxReader* Page_OpenBoxReader(int top, int bottom, int left, int right) {
  const PageImageState& image = Img_State();
  if (top < 0 || top > bottom || bottom >= image.page.rowsHeld) return nullptr;
  if (left < 0 || left > right || right >= image.page.width) return nullptr;
  const int width = right - left + 1;
  auto* const reader = Pool_New<BoxReader>();
  auto* const rowBuffer = reader != nullptr ? Pool_New<uint8_t>(Page_RoundUp(width, 32) / 8) : nullptr;
  if (rowBuffer == nullptr) {
    Pool_Free(reader);
    return nullptr;
  }
  *reader = {.left = left, .width = width, .nextRow = top, .lastRow = bottom, .rowBuffer = rowBuffer, .unread = {}};
  return reader;
}

int Page_ReadBox(BoxReader& reader, std::span<uint8_t> out) {
  size_t copied = 0;
  // Whatever a call leaves in `unread` serves the next, so a caller may ask for pieces of any
  // size. A new row is fetched only when the old one is used up, as it overwrites the buffer.
  while (copied < out.size() && (!reader.unread.empty() || FetchRow(reader))) {
    const size_t count = std::min(reader.unread.size(), out.size() - copied);
    std::copy_n(reader.unread.data(), count, out.data() + copied);
    reader.unread = reader.unread.subspan(count);
    copied += count;
  }
  return static_cast<int>(copied);
}

int Page_CloseBoxReader(BoxReader* reader) {
  if (reader == nullptr) return kInnerFailure;
  Pool_Free(reader->rowBuffer);
  Pool_Free(reader);
  return kOk;
}

}  // namespace lumorix
