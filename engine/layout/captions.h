// Finds the text that belongs to a picture. Every picture is offered every region; a region goes to the picture for
// which it scores best.
#pragma once

namespace lumorix {

class LAPage;
struct LAPicRgn;

// False for a picture that fills so much of the page that it is rather a background.
bool LA_IsCaptionPicture(const LAPage& page, const LAPicRgn& picture);

void LA_FindCaptions(LAPage& page);
void LA_FindCaptionsOfPicture(LAPage& page, const LAPicRgn& picture, bool enabled);
void LA_GroupCaptions(LAPage& page);      // Merges those on one side of a picture.
void LA_ExtendCaptionLeft(LAPage& page);  // Widens those under a picture to its left edge.

}  // namespace lumorix
