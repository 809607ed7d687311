// Joins the pieces of a picture and widens pictures to their columns. The zones of pictures only ever grow.
#pragma once

namespace lumorix {

class LAPage;

// Keeps the boxes as they are before merging: it is from these that the zones are extended.
void LA_SavePictureBoxes(LAPage& page);
void LA_MergePictures(LAPage& page);
void LA_ExtendPicturesInSections(LAPage& page);  // Needs the column records. Widens the captions too.

}  // namespace lumorix
