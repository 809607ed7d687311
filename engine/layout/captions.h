// Finds the text that belongs to a picture.
#pragma once

namespace lumorix {

class LAPage;

void LA_FindCaptions(LAPage& page);
void LA_GroupCaptions(LAPage& page);

}  // namespace lumorix
