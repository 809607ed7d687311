// Finds the boxes that rulings draw round text and pictures, and takes the text inside them out of the body.
#pragma once

namespace lumorix {

class LAPage;

// Runs once for a page. Also marks the rulings that belong to a frame or a picture, and so separate no text.
void LA_FindFramesAndRulings(LAPage& page);

// With `restoreTypes`, the text of a frame that cannot be merged gets its imported type back.
void LA_TypeFrameText(LAPage& page, bool restoreTypes);

}  // namespace lumorix
