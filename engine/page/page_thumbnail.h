// A small square picture of the page, grey or 1-bit, behind D_GetPageThumbnail.
#pragma once

#include <cstdint>

namespace lumorix {

struct ImageBlock;

struct ThumbnailFormat {
  int size = 64;  // Of a side: 32, 48 or 64.
  int depth = 8;  // 1 or 8.
  int fill = 0;   // The background beside a page that is not square.
  bool invert = false;
};

// Page (re)start. Returns 0.
int Page_ResetReductionBands();
// `view` is the page record widened by its 32 white rows above and below. Returns the bytes written to `out`, 0 while
// more strips are awaited, or an inner code.
[[nodiscard]] int Page_MakeThumbnail(const ImageBlock& view, const ThumbnailFormat& format, uint8_t* out);

}  // namespace lumorix
