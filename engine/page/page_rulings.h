// Turns every component of the two rule masks into one ruling of the ruling stores. A ruling's centre line and
// thickness are measured on the page itself, on the thin components under the mask.
#pragma once

namespace lumorix {

struct Bitmap;

// Fills both stores anew; a null mask empties its store. The shifts lead from the masks to the page. Returns the
// number of rulings.
int Page_ExtractRulings(const Bitmap& page, const Bitmap* vRules, const Bitmap* hRules, int xShift, int yShift);

}  // namespace lumorix
