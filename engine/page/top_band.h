// The header line that a fax machine prints at the very top of a page, apart from the rest. Its thin strokes are
// thickened in the page image, the word stages are told where it ends, and it later becomes a zone of its own.
#pragma once

#include <span>

#include "engine/core/pool_allocator.h"

namespace lumorix {

struct Bitmap;

// Why the page is searched, which decides how much a band must prove.
enum class TopBandSearch {
  kCoarsePage = 1,
  kDoubtfulPage = 2,  // A band that is found makes the page count as one of low resolution.
  kFaxPage = 3,
  kLowResolutionPage = 4,
};

void Seg_FindTopBand(const Bitmap& workImage, TopBandSearch search);
// Nothing happens when no band was found. 0 or kInnerOutOfMemory.
int Seg_DefineTopBandZone();
// After automatic zoning, layout analysis merges flows and the page format is no longer plain.
void Seg_ClearBandEngineParams();

// Inclusive rows.
struct WhiteBand {
  int first = 0;
  int last = 0;
};

// The stretches of rows whose longest white run reaches the threshold, narrowed to their whitest part.
PoolVector<WhiteBand> Seg_FindWhiteBands(std::span<const int> longestWhiteRuns, int threshold);
// Those of an image's rows top..bottom that are white over four fifths of its width, counted from `top`.
PoolVector<WhiteBand> Seg_WhiteBandsOfBitmap(const Bitmap& image, int top, int bottom);

}  // namespace lumorix
