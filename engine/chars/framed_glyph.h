// Short sequences of morphology on a byte image or a rectangle of the page. They run inside a wide white frame, so the
// edges of the image make no difference. The segmentation uses them to mend print that falls apart.
#pragma once

#include <span>

#include "engine/bitmap/box.h"
#include "engine/bitmap/structuring_element.h"

namespace lumorix {

struct Bitmap;
struct ByteBitmap;
struct CutGraph;

enum class GlyphMorphOp { kDilate = 0, kClose = 1, kErode = 2, kOpen = 3 };

struct GlyphMorphStep {
  GlyphMorphOp op;
  FixedSel element;  // One of those that Sel_GetFixed knows.
};

// The result has the size of the input and gets 1 for black; it may be the input itself. These return false, and leave
// it as it was, for an unknown operation or element and without memory.
bool Glyph_MorphBytes(const ByteBitmap& input, ByteBitmap& result, std::span<const GlyphMorphStep> steps);
bool Glyph_MorphPageRect(const Box& rectangle, ByteBitmap& result, std::span<const GlyphMorphStep> steps);
// The same into the pixels of an image that has the rectangle's size already.
bool Glyph_MorphPageRectInto(const Box& rectangle, ByteBitmap& target, std::span<const GlyphMorphStep> steps);
// The same as a bitmap for the caller to free, or null.
Bitmap* Glyph_MorphPageRectToBitmap(const Box& rectangle, std::span<const GlyphMorphStep> steps);

// Whether the step can be made on a copy of the bitmap and, if there is an `expected` result, gives it.
bool Glyph_MorphCompare(const Bitmap& bitmap, const Bitmap* expected, GlyphMorphStep step);

// Copy between a byte image and the place (x, y) of a bitmap, which is white before packing.
void Glyph_PackBytes(const ByteBitmap& bytes, Bitmap& bitmap, int x, int y);
void Glyph_UnpackBits(const Bitmap& bitmap, ByteBitmap& bytes, int x, int y);

// Closes the horizontal cracks in the word image of a line whose characters are often broken, so that no cut runs
// through them. Returns whether it did; the image then no longer tells the fragments apart.
bool Cut_ThickenWordImage(CutGraph& graph);

}  // namespace lumorix
