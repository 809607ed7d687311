// Finds inverse text: large, nearly solid dark areas whose white parts, seen at page resolution, stand in lines like
// letters. They make up pictureMask, at half the working resolution.
#pragma once

namespace lumorix {

struct Bitmap;
struct PageImageSet;

// ORs the areas into pictureMask and tells whether there were any. `halfInk` is workImage reduced by half; `zones`,
// when not null, limits the search. A cancel checkpoint.
bool Seg_DetectPictureMask(const Bitmap& page, PageImageSet& images, const Bitmap& halfInk, const Bitmap* zones);

}  // namespace lumorix
