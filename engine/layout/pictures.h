// Joins the pieces of a picture and widens pictures to their columns.
#pragma once

namespace lumorix {

class LAPage;

void LA_SavePictureBoxes(LAPage& page);
void LA_MergePictures(LAPage& page);
void LA_ExtendPicturesInSections(LAPage& page);

}  // namespace lumorix
