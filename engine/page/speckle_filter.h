// Removes specks, components too small to hold the noise element, from the page rows themselves while the page is
// being reduced. The first band decides for the whole page whether there are enough of them to bother.
#pragma once

namespace lumorix {

struct Bitmap;

// The quarter images are those of the same band; they tell where the pictures are. True when the filter is on, so
// that the band must be reduced again.
bool Page_FilterSpeckles(Bitmap& band, const Bitmap& quarterHigh, const Bitmap& quarterLow);

}  // namespace lumorix
