// Cuts the page into the horizontal bands that are read one after another.
#pragma once

namespace lumorix {

class LAPage;

void LA_FindSections(LAPage& page);

}  // namespace lumorix
