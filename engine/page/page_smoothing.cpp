#include "engine/page/page_smoothing.h"

#include <algorithm>

#include "engine/bitmap/raster_ops.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/pool_allocator.h"
#include "engine/core/resolution.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_bands.h"
#include "engine/page/page_rows.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kOverlapRows = 32;  // Each band is trusted up to the middle of its overlap with the next.
constexpr int kShortestBand = 96;

// What one band hands to the next, also across the strips of a page.
struct Carries {
  PoolVector<uint8_t> unsmoothed;  // The rows of the overlap.
  PoolVector<uint8_t> smoothed;    // Its upper half.
} carries;

struct SmoothingElements {
  Element firstDilation;
  Element erosion;
  Element secondDilation;
};

SmoothingElements Page_SelectSmoothingElements() {
  using enum FixedSel;
  const int x = Eng_ResolutionClasses().x.dpiClass;
  const int y = Eng_ResolutionClasses().y.dpiClass;
  if (x == 100 && y == 100) return {kPoint, kPoint, kBox2x2};
  if (x == 200 && y == 200) return {kBox2x2, kBox2x2, kCross3x3};
  if (x == 600 && y == 600) return {kBox5x5, kBox3x3, kRound6x6};
  if (x == y) return {kBox3x3, kBox2x2, kRound4x4};
  if (x == 200 && y == 100) return {kHLine3C, kHLine3C, kCross3x3};
  if (x == 100 && y == 200) return {*SelVLine(3), *SelVLine(3), kCross3x3};
  if (x == 200 && y == 400) return {kBox2x4, kCross3x3, kRound3x4};
  if (x == 400 && y == 200) return {kBox4x2, kCross3x3, kRound4x3};
  return {kPoint, kPoint, kPoint};
}

// The whole page buffer, the white rows above and below the image included: smoothing may reach into them.
ImageBand Page_FillSmoothingBand(const ImageBlock& view) {
  return {.data = view.data, .bytesPerRow = view.bytesPerRow, .rows = view.rowsHeld};
}

// The copy that a band is smoothed from, with the margins that morphology needs. Null without memory.
BitmapPtr Page_CreateSmoothingBand(int width, int rows) { return BitmapPtr(Bmp_Create(width, rows)); }

// Puts the carried rows at the top of the band, then takes as many from the start of the band's last overlap.
void ExchangeCarry(Bitmap& band, PoolVector<uint8_t>& carry, int rowCount) {
  carry.resize(static_cast<size_t>(rowCount) * band.stride);
  std::copy(carry.begin(), carry.end(), band.data);
  std::copy_n(band.BufferRow(band.height - kOverlapRows), carry.size(), carry.begin());
}

// `copy` is a smoothing band of the band's size.
int Page_SmoothBand(Bitmap& band, Bitmap& copy) {
  const SmoothingElements elements = Page_SelectSmoothingElements();
  ExchangeCarry(band, carries.unsmoothed, kOverlapRows);
  Bmp_CopyWords(band, copy);
  const Mask smoothed = Dilate(Erode(Dilate(copy, elements.firstDilation), elements.erosion), elements.secondDilation);
  if (!smoothed) return kInnerOutOfMemory;
  Bmp_CopyWords(*smoothed, band);
  ExchangeCarry(band, carries.smoothed, kOverlapRows / 2);
  return kOk;
}

}  // namespace

void Page_FreeSmoothingCarries() {
  decltype(carries.unsmoothed)().swap(carries.unsmoothed);
  decltype(carries.smoothed)().swap(carries.smoothed);
}

int Page_ResetSmoothing() {
  Page_FreeSmoothingCarries();
  return kOk;
}

int Page_SmoothImage(const ImageBlock& view) {
  constexpr int kAdvance = kPageBandRows - kOverlapRows;
  const ImageBand page = Page_FillSmoothingBand(view);
  int status = Eng_SetResolutionClasses();
  BitmapPtr copy;
  for (int firstRow = 0; status == kOk; firstRow += kAdvance) {
    Eng_Tick();
    const int remaining = page.rows - firstRow;
    const bool isLast = remaining < kAdvance + kShortestBand;
    const int rows = isLast ? remaining : kPageBandRows;
    const BitmapPtr band =
        Page_WrapRows(page.data + static_cast<ptrdiff_t>(firstRow) * page.bytesPerRow, page.bytesPerRow, rows);
    if (!copy || copy->height != rows) copy = Page_CreateSmoothingBand(8 * page.bytesPerRow, rows);
    status = band && copy ? Page_SmoothBand(*band, *copy) : kInnerOutOfMemory;
    if (isLast) break;
  }
  if (!view.moreBlocks) Page_FreeSmoothingCarries();
  return status;
}

}  // namespace lumorix
