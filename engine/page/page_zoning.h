// The last stage of the page analysis: zoning the page from its finished masks, and layout analysis over the zones.
#pragma once

#include "engine/zones/auto_zoning.h"

namespace lumorix {

struct Bitmap;
struct PageImageSet;

// `narrowImage` is the working image at a quarter of its width, or null. A page that falls into more zones than the
// region table holds becomes one text zone. Returns 0, kInnerOutOfMemory, kInnerLabelPaintFailure,
// kInnerRegionTableFull when the caller's zones leave no slot even for that one, or kErrInternal when the page could
// not be zoned otherwise; the later passes then still run over whatever zones there are.
[[nodiscard]] int Page_ZoneAutomatically(PageImageSet& images, MasksFound found, Bitmap* narrowImage, bool runLayout);

// Layout analysis over the caller's zones.
void Page_LayOutGivenZones(Bitmap* narrowImage);

}  // namespace lumorix
