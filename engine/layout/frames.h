// Finds the boxes that rulings draw round text and pictures.
#pragma once

namespace lumorix {

class LAPage;

void LA_FindFramesAndRulings(LAPage& page);

}  // namespace lumorix
