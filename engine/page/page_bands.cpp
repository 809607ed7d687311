#include "engine/page/page_bands.h"

#include "engine/bitmap/scaling.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/resolution.h"
#include "engine/page/label_map.h"
#include "engine/page/page_rows.h"
#include "engine/zones/zone_label_map.h"
#include "ipshared/src/i_utils.h"

namespace lumorix {

ImageBand Page_FillBandFromRecord(const ImageBlock& view) {
  return {.data = Page_FirstRowOfView(view), .bytesPerRow = view.bytesPerRow, .rows = Page_RowsOfView(view)};
}

int Page_RunBands(const ImageBand& page, BandCallback callback, void* context) {
  const LabelMap* const map = Zone_GetLabelMap();
  if (map == nullptr || map->yShift < 1) return kErrNoLabelMapScale;
  const int rowsPerQuarterRow = 2 << map->yShift;

  for (int done = 0; done < page.rows;) {
    Eng_Tick();
    const int remaining = page.rows - done;
    const bool takesTheRest = remaining < kPageBandRows + rowsPerQuarterRow;
    const ImageBand band = {.data = page.data + static_cast<ptrdiff_t>(done) * page.bytesPerRow,
                            .bytesPerRow = page.bytesPerRow,
                            .rows = takesTheRest ? Page_RoundUp(remaining, rowsPerQuarterRow) : kPageBandRows,
                            .firstRow = page.firstRow + done};
    // The image library's reducers and counters answer in its own codes, of which want of memory is the engine's too.
    if (const int status = callback(band, context); status != kOk)
      return status == kIpOutOfMemory ? kInnerOutOfMemory : status;
    done += band.rows;
  }
  return kOk;
}

BitmapPtr Page_BandOfReduced(const Bitmap* reduced, const ImageBand& band, int yShift) {
  if (reduced == nullptr) return nullptr;
  return BitmapPtr(Bmp_BandView(reduced, reduced->frame.topMargin + (band.firstRow >> yShift), band.rows >> yShift));
}

ShiftPair Page_ShiftPair() {
  const auto& [x, y] = Eng_ResolutionClasses();
  if (x.shift > y.shift) return ShiftPair::kS10;
  if (y.shift > x.shift) return ShiftPair::kS01;
  switch (x.shift) {
    case 0: return ShiftPair::kS00;
    case 1: return ShiftPair::kS11;
    case 2: return ShiftPair::kS22;
    default: return ShiftPair::kS33;
  }
}

int Page_ReduceByLevels(const Bitmap& source, Bitmap& destination, std::span<const int> levels) {
  constexpr bool kSwap = false;
  switch (levels.size()) {
    case 1: return Bmp_Reduce2x(source, destination, levels[0], kSwap);
    case 2: return Bmp_Reduce4x(source, destination, levels[0], levels[1], kSwap);
    case 3: return Bmp_Reduce8x(source, destination, levels[0], levels[1], levels[2], kSwap);
    default: return Bmp_Reduce16x(source, destination, levels[0], levels[1], levels[2], levels[3], kSwap);
  }
}

}  // namespace lumorix
