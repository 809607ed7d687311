/*
 * Builds the thumbnail in two stages. Each strip of the page is reduced band by band into one
 * bitmap at a quarter of the working resolution, which the file's state keeps between calls
 * together with the number of rows done. After the last strip that bitmap is averaged block by
 * block into the caller's square and released. Pages with a short side skip the first stage and
 * are averaged straight from the page image. Page_ResetReductionBands has to run between pages, or
 * rows would be added to an unfinished earlier one.
 */
#include "engine/page/page_thumbnail.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/bitmap/bit_row.h"
#include "engine/bitmap/raster_ops.h"
#include "engine/core/engine.h"
#include "engine/core/error_codes.h"
#include "engine/core/interaction.h"
#include "engine/core/pool.h"
#include "engine/core/resolution.h"
#include "engine/core/scope_guard.h"
#include "engine/core/status.h"
#include "engine/page/mask_algebra.h"
#include "engine/page/page_bands.h"
#include "engine/page/page_rows.h"
#include "engine/zones/zone_label_map.h"

namespace lumorix {
namespace {

using namespace morph;

constexpr int kSmallestReducedSide = 256;
// Serves both as full darkness of a grey byte and as eight set bits in the 1-bit background.
constexpr int kBlack = 255;
// In a block of 16 pixels, 5 black ones give 255 * 5 / 16 = 79 and set the bit; 4 give 63 and do
// not.
constexpr int kDarkEnoughForABit = 78;

// The page at a quarter of the working resolution, kept while more strips are awaited.
struct State {
  Bitmap* source = nullptr;
  int rowsDone = 0;
  Bitmap* bandCopy = nullptr;  // A band's page rows with margins, for the reductions; only while bands are walked.
} state;

// --- Reducing ---

// The levels keep text grey: neither lost nor run into black bars. Each reducer brings a band of page rows to a quarter
// of the working resolution.
Mask Page_ThumbBandS00(View band) { return Reduce4(band, 2, 2); }
Mask Page_ThumbBandS10(View band) { return Reduce4(HalveWidth(band, Pair::kEither), 2, 2); }
Mask Page_ThumbBandS01(View band) { return Reduce4(HalveHeight(band, Pair::kEither), 2, 2); }
Mask Page_ThumbBandS11(View band) { return Reduce4(Reduce2(band, 1), 2, 2); }
Mask Page_ThumbBandS22(View band) { return Reduce4(Reduce4(band, 2, 1), 1, 3); }
// The factors 4 * 4 * 2 make 32, which is 2 to the power of shift 3 plus 2. Each reducer has to
// match the shift + 2 by which the source bitmap was sized.
Mask Page_ThumbBandS33(View band) { return Reduce2(Reduce4(Reduce4(band, 2, 2), 1, 1), 3); }

Mask ReduceToQuarter(View band) {
  switch (Page_ShiftPair()) {
    case ShiftPair::kS00: return Page_ThumbBandS00(band);
    case ShiftPair::kS10: return Page_ThumbBandS10(band);
    case ShiftPair::kS01: return Page_ThumbBandS01(band);
    case ShiftPair::kS11: return Page_ThumbBandS11(band);
    case ShiftPair::kS22: return Page_ThumbBandS22(band);
    case ShiftPair::kS33: return Page_ThumbBandS33(band);
  }
  // Reached only for a value outside the six pairs; the caller then reports the null mask as
  // kInnerOutOfMemory.
  return nullptr;
}

void Page_FreeThumbBandBuffers() { Bmp_Free(state.bandCopy); }

int Page_CreateThumbBandBuffers(const ImageBand& band) {
  Page_FreeThumbBandBuffers();
  state.bandCopy = Bmp_Create(8 * band.bytesPerRow, band.rows);
  return state.bandCopy != nullptr ? kOk : kInnerOutOfMemory;
}

int Page_ReduceThumbnailBand(const ImageBand& band, void*) {
  // The copy is reused while bands have the same height; a band of another height, such as a
  // shorter last one, gets a new copy.
  if (state.bandCopy == nullptr || state.bandCopy->height != band.rows) {
    if (const int status = Page_CreateThumbBandBuffers(band); status != kOk) return status;
  }
  const BitmapPtr rows = Page_WrapRows(band.data, band.bytesPerRow, band.rows);
  if (!rows) return kInnerOutOfMemory;
  Bmp_CopyWords(*rows, *state.bandCopy);
  const Mask reduced = ReduceToQuarter(state.bandCopy);
  const BitmapPtr destination = Page_BandOfReduced(state.source, band, Eng_ResolutionClasses().y.shift + 2);
  if (!reduced || !destination) return kInnerOutOfMemory;
  Bmp_CopyWords(*reduced, *destination);
  return kOk;
}

int Page_CreateThumbSource(int bytesPerRow) {
  // The shifts read below are valid only once the resolution classes are set.
  if (const int status = Eng_SetResolutionClasses(); status != kOk) return status;
  const auto& [x, y] = Eng_ResolutionClasses();
  // Sized for the whole page, not just the first strip. Rounding to 32 rows keeps the shift exact
  // up to 5: a height of 3300 becomes 3328, and with shift 1 gives 416 rows.
  state = {.source = Bmp_Create(8 * bytesPerRow >> (x.shift + 2), Page_RoundUp(Img_State().height, 32) >> (y.shift + 2),
                                kNoFrame)};
  return state.source != nullptr ? kOk : kInnerOutOfMemory;
}

// The image rows of this strip, placed below those of the strips before it.
ImageBand Page_FillThumbBand(const ImageBlock& view) {
  ImageBand strip = Page_FillBandFromRecord(view);
  strip.firstRow = state.rowsDone;
  return strip;
}

int Page_RunThumbnailBands(const ImageBlock& view) {
  const ImageBand strip = Page_FillThumbBand(view);
  // Advanced only after the strip has taken the old value as its firstRow: if the first strip has
  // 1024 rows, the second starts at 1024.
  state.rowsDone += strip.rows;
  const ScopeGuard freeBuffers([] { Page_FreeThumbBandBuffers(); });
  return Page_RunBands(strip, Page_ReduceThumbnailBand, nullptr);
}

// --- Resampling ---

// Divides one side of the source, each pixel taken `repeat` times, into equal blocks. What is left over is skipped,
// evenly between them.
struct BlockAxis {
  int length = 0;
  int repeat = 1;
  int blocks = 0;

  int BlockSize() const { return length * repeat / blocks; }
  int Start(int block) const {
    // Spreads the remainder so that the last block ends exactly at the end of the side. For length
    // 413 and 64 blocks the size is 6 and the remainder 29, so block 63 starts at 378 + 29 = 407
    // and ends at 413. The max avoids dividing by zero for a single block.
    return block * BlockSize() + block * (length * repeat % blocks) / std::max(blocks - 1, 1);
  }
};

struct Sampling {
  BlockAxis across;
  BlockAxis down;
};

// Keeps the aspect: the longer side gets `size` blocks.
Sampling PlanSampling(int width, int height, int size) {
  // Rounds size / shorter side up, so that no block is narrower than one repeated pixel. A 20 by
  // 500 image at size 64 gets repeat 4 and 3 by 64 blocks. Neither side may be zero.
  const int repeat = (size - 1) / std::min(width, height) + 1;
  const int longer = std::max(width, height);
  return {{width, repeat, (width * size + longer - 1) / longer},
          {height, repeat, (height * size + longer - 1) / longer}};
}

int MeanDarkness(const Bitmap& image, const Sampling& sampling, int column, int row) {
  const auto& [across, down] = sampling;
  const int left = across.Start(column);
  const int top = down.Start(row);
  int64_t ink = 0;
  for (int y = top; y < top + down.BlockSize(); ++y) {
    for (int x = left; x < left + across.BlockSize(); ++x)
      ink += Bmp_GetPixel(image, x / across.repeat, y / down.repeat);
  }
  // A fully black block gives 255. The 64-bit sum keeps the multiplication from overflowing on
  // large blocks.
  return static_cast<int>(kBlack * ink / (int64_t{across.BlockSize()} * down.BlockSize()));
}

int Page_ResampleToSquare(const Bitmap& image, const ThumbnailFormat& format, uint8_t* out) {
  const bool grey = format.depth == 8;
  // 1-bit rows are padded to 32 bits, so size 48 takes 8 bytes per row and 384 in all; `out` must
  // hold bytesPerRow * size bytes.
  const int bytesPerRow = grey ? format.size : Page_RoundUp(format.size, 32) / 8;
  // Any non-zero fill means all bits set at depth 1. The image is then drawn from the top left
  // corner, and whatever it leaves uncovered keeps this background, which `invert` does not
  // affect.
  std::memset(out, grey || format.fill == 0 ? format.fill : kBlack, static_cast<size_t>(bytesPerRow) * format.size);

  const bool empty = image.width == 0 || image.height == 0;
  // An empty image is planned as 1 by 1, which covers the whole square and avoids a division by
  // zero; it comes out black, or white when inverted.
  const Sampling sampling =
      empty ? PlanSampling(1, 1, format.size) : PlanSampling(image.width, image.height, format.size);
  for (int y = 0; y < sampling.down.blocks; ++y) {
    uint8_t* const row = out + y * bytesPerRow;
    for (int x = 0; x < sampling.across.blocks; ++x) {
      const int darkness = empty ? kBlack : MeanDarkness(image, sampling, x, y);
      if (grey) {
        row[x] = static_cast<uint8_t>(format.invert ? kBlack - darkness : darkness);
      } else {
        Bmp_PutRowBit(row, x, (darkness >= kDarkEnoughForABit) != format.invert);
      }
    }
  }
  return bytesPerRow * format.size;
}

bool IsOffered(const ThumbnailFormat& format) {
  return (format.size == 32 || format.size == 48 || format.size == 64) && (format.depth == 1 || format.depth == 8);
}

}  // namespace

int Page_ResetReductionBands() {
  state = {};
  return kOk;
}

int Page_MakeThumbnail(const ImageBlock& view, const ThumbnailFormat& format, uint8_t* out) {
  if (Zone_GetLabelMap() == nullptr || out == nullptr || !IsOffered(format)) return kInnerFailure;
  if (view.width < kSmallestReducedSide || Img_State().height < kSmallestReducedSide) {
    const BitmapPtr page = Page_WrapImage();
    return page ? Page_ResampleToSquare(*page, format, out) : kInnerOutOfMemory;
  }
  int status = state.source == nullptr ? Page_CreateThumbSource(view.bytesPerRow) : kOk;
  if (status == kOk) status = Page_RunThumbnailBands(view);
  // The source stays in the state for the next strip, and 0 tells the caller that nothing has been
  // written yet.
  if (status == kOk && view.moreBlocks) return 0;
  // Empties the state on success and failure alike, so the next call starts a new source, while
  // BitmapPtr takes over this one.
  const BitmapPtr source(std::exchange(state, {}).source);
  Eng_Tick();
  return status == kOk ? Page_ResampleToSquare(*source, format, out) : status;
}

int D_GetPageThumbnail(int size, int depth, int fill, bool invert, uint8_t* out) {
  if (const int status = Eng_CheckCallState(InterfaceId::kGetPageThumbnail); status != kOk) return status;
  // The source must outlive this call while strips are awaited, so allocation is switched to the
  // permanent level.
  const CurrentPoolScope permanent(PoolLevel::kPermanent);
  const int result = Page_MakeThumbnail(Img_MakeView(), {size, depth, fill, invert}, out);
  return result < 0 ? Eng_MapError(result) : result;
}

}  // namespace lumorix
