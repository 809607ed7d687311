// Bitmaps that the page analysis leaves for recognition, held at the permanent pool level until the page ends. The
// page mask, of the label map's size, covers the parts whose text is inverse or lies in a picture. The two zone
// images, at half that resolution, cover the page's content areas and its graphics.
#pragma once

namespace lumorix {

struct Bitmap;
struct SpanFragment;

// Replaces the mask by a white one. Returns 0.
int Zone_CreatePageMask();
Bitmap* Zone_GetPageMask();  // Null when there is none.
void Zone_FreePageMask();
void Zone_ForgetPageMask();  // Without freeing it.

// Both take bitmaps of the label map's size and answer -1 without a page mask, else 0.
int Zone_AddMaskedTextToPageMask(Bitmap& halfImage);
int Zone_AddErodedToPageMask(Bitmap& pictureMask);

bool Zone_IsFragmentOffPageMask(const SpanFragment& fragment);

// kZoneDataPresent (zone_label_map.h) when the pointer is not null, else 0.
int Zone_FlagIfPresent(const void* pointer);

// Images A (region 2502) and B (region 2503), built on first use; either may be null. Returns 0.
int Zone_GetZoneImages(Bitmap*& content, Bitmap*& graphics);
void Zone_FreeZoneImages();
void Zone_ForgetZoneImages();  // Without freeing them.

}  // namespace lumorix
