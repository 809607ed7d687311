// Paints page components that were sorted into text and the rest back into reduced masks, so that the areas that the
// two kinds cover can be compared.
#pragma once

#include "engine/page/chain_fits.h"
#include "engine/page/mask_algebra.h"

namespace lumorix {

// A page pixel lies at (x >> xShift) - dx, (y >> yShift) - dy in the masks.
struct MaskPlacement {
  int xShift = 0;
  int yShift = 0;
  int dx = 0;
  int dy = 0;
};

// Sets the mask pixel under the component's seed, if there is one.
void Ccr_PlotSeed(const CcrRecord& component, const MaskPlacement& placement, Bitmap& mask);

// Both masks are a window of the content: their pixel (0, 0) is the content's (x, y).
struct PaintedSplit {
  morph::Mask text;
  morph::Mask other;  // Without the text and the rules.
  int x = 0;
  int y = 0;
};

// For each list, the parts of `content` that hold its components, cut to their boxes. The window covers the boxes of
// both lists and at least `marginX` columns and `marginY` rows of the content around them, so that an operation that
// reaches no farther sees in it what it would see in the whole content; its corner lies on an even row and a column of
// a whole word. `rules` may be null. A cancel checkpoint.
PaintedSplit Ccr_PaintSeededLists(const ComponentSplit& split, const MaskPlacement& placement, morph::View content,
                                  morph::View rules, int marginX, int marginY);

}  // namespace lumorix
