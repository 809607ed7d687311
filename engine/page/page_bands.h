// The walk over the page image in bands of 512 rows, by which it is reduced and measured without ever being copied
// whole.
#pragma once

#include <cstdint>
#include <span>

#include "engine/bitmap/bitmap.h"

namespace lumorix {

struct ImageBlock;

struct ImageBand {
  uint8_t* data = nullptr;
  int bytesPerRow = 0;
  int rows = 0;
  int firstRow = 0;  // In the page.
};

// The height of a band of page rows, also of the buffers in which smoothing walks the page.
constexpr int kPageBandRows = 512;

// The rows held by a page record that is widened by its white rows above and below: the page band (pageBand) that
// the driver walks.
ImageBand Page_FillBandFromRecord(const ImageBlock& view);

constexpr int kErrNoLabelMapScale = -9;

// Returns 0 to go on.
using BandCallback = int (*)(const ImageBand& band, void* context);

// Calls back with each band of `page`, after a progress tick. The last band is rounded up, into the white rows below
// the image, to whole rows of the quarter images. Returns the first failure, the image library's want of memory as
// kInnerOutOfMemory.
[[nodiscard]] int Page_RunBands(const ImageBand& page, BandCallback callback, void* context);

// The rows of `reduced` that stand for the band, or null.
BitmapPtr Page_BandOfReduced(const Bitmap* reduced, const ImageBand& band, int yShift);

// The six ways in which a page is brought to its working resolution, named by the reduction shifts of its x and y
// axes: a page of 100 dpi on both axes is already there (kS00), one of 200 by 100 dpi loses half its width (kS10), and
// the pairs that share a shift lose that many halvings on both axes.
enum class ShiftPair { kS00, kS10, kS01, kS11, kS22, kS33 };
// For the resolution classes of the current page.
ShiftPair Page_ShiftPair();

// Halves both sides once for each of the one to four levels. Both bitmaps are in the image library's byte order.
[[nodiscard]] int Page_ReduceByLevels(const Bitmap& source, Bitmap& destination, std::span<const int> levels);

}  // namespace lumorix
