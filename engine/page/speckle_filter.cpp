#include "engine/page/speckle_filter.h"

#include "engine/bitmap/raster_ops.h"
#include "engine/bitmap/scaling.h"
#include "engine/core/page_processing.h"
#include "engine/core/resolution.h"
#include "engine/page/graphics_mask.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/segmentation_parameters.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int64_t kPixelsPerSpeck = 2000;  // On a page that is just speckled enough.

// At half the working resolution; null when there are none.
Mask FindPictures(const Bitmap& quarterHigh, const Bitmap& quarterLow) {
  Mask pictures(Bmp_Create(2 * quarterHigh.width, 2 * quarterHigh.height));
  bool found = false;
  if (pictures) Seg_DetectGraphicsOnQuarters(Copy(quarterHigh).get(), Copy(quarterLow).get(), *pictures, found, true);
  return found ? std::move(pictures) : nullptr;
}

}  // namespace

bool Page_FilterSpeckles(Bitmap& band, const Bitmap& quarterHigh, const Bitmap& quarterLow) {
  SegmentationParameters& parameters = Seg_Parameters();
  if (parameters.noiseElement == nullptr) return false;
  if (!parameters.noiseFilterPending && !parameters.noiseFilterOn) return false;

  // A copy with white margins of its own: the band's neighbouring rows must not count as its specks.
  const Mask ink = Copy(band);
  const Mask specks = ink - Reconstruct(Erode(ink, *parameters.noiseElement), ink, FillMode::kEightConnected, 1);
  if (!specks) return false;

  const int xShift = Eng_ResolutionClasses().x.shift + 1;
  const int yShift = Eng_ResolutionClasses().y.shift + 1;
  const Mask pictures = FindPictures(quarterHigh, quarterLow);
  if (Eng_IsSparingPictures()) Bmp_ExpandCombine(*specks, pictures.get(), xShift, yShift, true, Bmp_RowAndNot);

  if (!parameters.noiseFilterOn) {
    const int64_t textArea = int64_t{band.width} * band.height - (int64_t{CountInk(pictures)} << (xShift + yShift));
    parameters.noiseFilterOn = CountInk(specks) * kPixelsPerSpeck >= textArea;
  }
  parameters.noiseFilterPending = false;
  if (parameters.noiseFilterOn) Bmp_AndNotWords(*specks, band);
  return parameters.noiseFilterOn;
}

}  // namespace lumorix
